#!/usr/bin/env bash
# The update benchmark: what a whole `preflight run` costs against nginx on
# loopback, beside curl fetching the same files and beside the pacing floor
# that the download slots' rules allow; plus the cost of starting up.
#
#   update_bench.sh BUILD_DIR SOURCE_DIR
#
# BUILD_DIR is a release build (preflight and bench/pf-measure in it). For each
# release shape (2,000 x 4 KiB, 8 x 128 MiB) it publishes a synthetic release,
# serves it with nginx and runs, interleaved, BENCH_ROUNDS times (default 3):
#   preflight run          a headless launch into a fresh writable folder
#   curl                   curl --parallel --parallel-max 5 for the same files
#   curl + sync            the same, followed by sync (the files made durable)
# and prints the medians: wall, CPU and peak RSS, and the ratios.
#
# The floor of an update is its pacing: slot i of n starts 1 + i/n s after the
# downloads are set off, every file costs its slot a 1/60 s step before its
# request starts, and success comes 1/15 s after the last file is in. The floor
# below takes zero time for every transfer and for every save. Preflight's own
# timeline comes from its log (--verbose): "updater: downloadStart" is the
# moment the manifest is read (the downloads are set off one frame later) and
# "updater: success" the end of the update.
#
# A benchmark reports; it never fails the build. Exit 0 also when a tool is
# missing (it says so).
set -uo pipefail

build=$(realpath "$1")
source=$(realpath "$2")
preflight=$build/preflight
measure=$build/bench/pf-measure
nginx=/usr/sbin/nginx
rounds=${BENCH_ROUNDS:-3}
appversion=0.0.1
resversion=9.0.0
locale=en_US
bundle=com.example.vantrel

for tool in "$preflight" "$measure" "$nginx" curl awk; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "update benchmark skipped: $tool is missing (scripts/install-deps, make bench)"
    exit 0
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/preflight-bench.XXXXXX")
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null
    wait "$nginx_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

note() { echo "update benchmark: $*" >&2; }

# Outputs of many small files are moved aside, not removed, until the end.
# On a file system without a journal (ext4 without one, as on some CI disks)
# the kernel passes over inodes freed in the last half minute when it makes a
# new file, so every file created after thousands were removed costs a scan of
# them; a run that starts within the same second as the removal escapes it.
# Removing one tool's files just before the next tool's run would charge that
# to whichever tool starts later, so none is removed before the end.
kept=0
discard() {
  local dir
  for dir in "$@"; do
    [ -e "$dir" ] || continue
    if [ "${many_files:-0}" = 1 ]; then
      kept=$((kept + 1))
      mkdir -p "$work/kept"
      mv "$dir" "$work/kept/$kept"
    else
      rm -rf "$dir"
    fi
  done
}

. "$source/scripts/free-port.sh"

# nginx as the mirror and the area-list host: one process, sendfile.
start_nginx() {
  local user_line=""
  if [ "$(id -u)" -eq 0 ]; then user_line="user $(id -un) $(id -gn);"; fi
  mkdir -p "$work/logs" "$work/temp"
  cat >"$work/nginx.conf" <<EOF
$user_line
daemon off;
master_process off;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    location /gamereport/ { return 204; }
  }
}
EOF
  "$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/logs/error.log" &
  nginx_pid=$!
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0
    kill -0 "$nginx_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

port=
for _ in 1 2 3 4 5; do
  port=$(free_port) || continue
  mkdir -p "$work/www"
  if start_nginx; then break; fi
  nginx_pid=
  port=
done
if [ -z "$port" ]; then
  note "nginx did not start; skipped"
  exit 0
fi

# The sample app package without its opening video, so the update is what
# is measured (the hand-over would otherwise wait for the video's end).
app=$work/app
cp -r "$source/examples/app" "$app"
rm -f "$app/res/open.mp4"
# FILE [EXTRA]: the run's settings, with the JSON members EXTRA added.
write_settings() {
  cat >"$1" <<EOF
{
  ${2:+$2,}
  "HOSTS": ["http://127.0.0.1:$port/serverlist"],
  "REPORTURL": "http://127.0.0.1:$port/gamereport/client/",
  "LOCALETYPE": "$locale",
  "SPLASHIMAGES": [],
  "LOGLEVEL": 1
}
EOF
}
write_settings "$work/settings.json"
write_settings "$work/settings-16.json" '"DOWNLOADSLOTS": 16, "DOWNLOADSTEP": 0'
settings=$work/settings.json

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/.*$1=\\([^ ]*\\).*/\\1/p"; }

# The floor of the downloads of COUNT files, from the moment they are set off:
# every transfer and save takes no time, so each slot's steps fall at
# 1 + i/n + k/60 s, files go to the earliest step, and success follows the
# last file's request by 1/15 s.
# SLOTS (default 5) and STEP (default 1/60 s) are DOWNLOADSLOTS and DOWNLOADSTEP.
pacing_floor() {
  awk -v count="$1" -v slots="${2:-5}" -v step="${3:-0.0166666667}" 'BEGIN {
    n = count < slots ? count : slots
    if (n <= 0) { print 0; exit }
    for (i = 1; i <= n; ++i) next_step[i] = 1 + i / n
    for (f = 1; f <= count; ++f) {
      best = 1
      for (i = 2; i <= n; ++i) if (next_step[i] < next_step[best]) best = i
      last = next_step[best] + step     # the request starts after the step
      next_step[best] = last            # and is in at once
    }
    printf "%.4f\n", last + 1 / 15
  }'
}

# A synthetic release of COUNT files of SIZE bytes, published under www/.
make_release() {
  local count=$1 size=$2 dir=$work/release i
  discard "$dir" "$work/www/$resversion" "$work/www/serverlist"
  for ((i = 0; i < count; ++i)); do
    mkdir -p "$dir/data/d$((i % 40))"
    head -c "$size" /dev/urandom >"$dir/data/d$((i % 40))/f$i.bin"
  done
  "$preflight" publish --from "$dir" --out "$work/www" --appversion "$appversion" --resversion "$resversion" \
    --locale "$locale" --bundle-id "$bundle" --mirror "http://127.0.0.1:$port" >/dev/null || return 1
  # curl's list of the same files.
  : >"$work/curl.list"
  (cd "$dir" && find data -type f) | while read -r f; do
    printf 'url = "http://127.0.0.1:%s/%s/%s"\noutput = "%s"\n' "$port" "$resversion" "$f" "$f" >>"$work/curl.list"
  done
  discard "$dir"
}

run_preflight() {
  local out=$work/runs/preflight.$1 lines=$work/lines.$1
  discard "$work/writable"
  "$measure" --lines "$lines" -- "$preflight" run --package "$app" --writable "$work/writable" \
    --settings "$settings" --network wifi --verbose </dev/null >"$out" || return 1
  local start success
  start=$(awk '$2 == "err" && $4 == "downloadStart" { print $1; exit }' "$lines")
  success=$(awk '$2 == "err" && $4 == "success" { print $1; exit }' "$lines")
  echo "start=${start:-nan} success=${success:-nan}" >>"$out"
  discard "$work/writable"
}

run_curl() {
  local out=$work/runs/$1 with_sync=$2
  discard "$work/curl-out"
  mkdir -p "$work/curl-out"
  if [ "$with_sync" = sync ]; then
    (cd "$work/curl-out" && "$measure" -- bash -c 'curl -sS --fail --create-dirs --parallel --parallel-max 5 \
      --config "$1" && sync' bench "$work/curl.list") >"$out" 2>"$out.err"
  else
    (cd "$work/curl-out" && "$measure" -- curl -sS --fail --create-dirs --parallel --parallel-max 5 \
      --config "$work/curl.list") >"$out" 2>"$out.err"
  fi
  # curl draws a progress meter for parallel transfers even when silent.
  grep -v -e '^DL%' -e 'Xfers' "$out.err" | tr '\r' '\n' | grep -a 'curl:' >&2
  discard "$work/curl-out"
}

fmt_mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "n/a" }'; }

# Medians of FIELD over the files matching GLOB.
med() { cat $2 | field "$1" | median; }

# KIND says which figure the shape is judged by: "pacing" (small files: the
# update against its pacing floor) or "throughput" (large files: against the
# time before the first request may start plus curl's durable download).
# SLOTS and STEP, when given, are the run's DOWNLOADSLOTS and DOWNLOADSTEP,
# and the release is the one published last.
bench_shape() {
  local label=$1 count=$2 size=$3 kind=$4 slots=${5:-5} step=${6:-} r floor n first
  many_files=$((count >= 100 ? 1 : 0))
  if [ -n "$step" ]; then
    settings=$work/settings-16.json
  else
    settings=$work/settings.json
    note "publishing $label"
    make_release "$count" "$size" || {
      note "publish failed for $label"
      return
    }
  fi
  mkdir -p "$work/runs"
  rm -f "$work/runs/"*
  sync
  for ((r = 1; r <= rounds; ++r)); do
    note "$label: round $r of $rounds"
    run_preflight "$r" || note "preflight run failed in round $r"
    run_curl "curl.$r" nosync
    run_curl "curlsync.$r" sync
  done
  floor=$(pacing_floor "$count" "$slots" "${step:-0.0166666667}")
  n=$((count < slots ? count : slots))
  local p_wall p_cpu p_rss p_start p_success c_wall c_cpu c_rss s_wall phase rc
  p_wall=$(med wall "$work/runs/preflight.*")
  p_cpu=$(med cpu "$work/runs/preflight.*")
  p_rss=$(med rss_kib "$work/runs/preflight.*")
  p_start=$(med start "$work/runs/preflight.*")
  p_success=$(med success "$work/runs/preflight.*")
  phase=$(for f in "$work"/runs/preflight.*; do
    awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] } }
         END { if (v["success"] != "nan" && v["start"] != "nan") print v["success"] - v["start"] }' "$f"
  done | median)
  rc=$(cat "$work"/runs/preflight.* | field rc | sort -u | tr '\n' ' ')
  c_wall=$(med wall "$work/runs/curl.*")
  c_cpu=$(med cpu "$work/runs/curl.*")
  c_rss=$(med rss_kib "$work/runs/curl.*")
  s_wall=$(med wall "$work/runs/curlsync.*")
  # The downloads are set off one frame (1/30 s) after the manifest is read.
  local phase_floor
  phase_floor=$(awk -v f="$floor" 'BEGIN { printf "%.4f", f + 1 / 30 }')
  first=$(awk -v s="$p_start" -v n="$n" -v step="${step:-0.0166666667}" \
    'BEGIN { printf "%.4f", s + 1 / 30 + 1 + 1 / n + step }')
  echo
  echo "== $label (median of $rounds rounds; preflight exit codes: $rc)"
  printf '  %-34s wall %7.3f s  cpu %6.3f s  peak rss %s\n' "preflight run (whole launch)" "$p_wall" "$p_cpu" \
    "$(fmt_mib "$p_rss")"
  printf '  %-34s manifest read at %.3f s, success at %.3f s: %.3f s\n' "  its update" "$p_start" "$p_success" \
    "$phase"
  printf '  %-34s wall %7.3f s  cpu %6.3f s  peak rss %s\n' "curl --parallel --parallel-max 5" "$c_wall" \
    "$c_cpu" "$(fmt_mib "$c_rss")"
  printf '  %-34s wall %7.3f s\n' "curl ... && sync" "$s_wall"
  printf '  %-34s %7.3f s from the manifest read (slots 1 + i/%d s, %s s a file, success + 1/15 s)\n' \
    "pacing floor" "$phase_floor" "$n" "${step:-1/60}"
  echo "  ratios:"
  if [ "$kind" = pacing ]; then
    printf '    update / pacing floor                       %s\n' "$(ratio "$phase" "$phase_floor")"
    printf '    whole launch / (manifest read + floor)      %s\n' \
      "$(ratio "$p_wall" "$(awk -v a="$p_start" -v b="$phase_floor" 'BEGIN { print a + b }')")"
  else
    printf '    success / (first request may start + curl && sync + 1/15 s)  %s   (first request may start at %.3f s)\n' \
      "$(ratio "$p_success" "$(awk -v a="$first" -v b="$s_wall" 'BEGIN { print a + b + 1 / 15 }')")" "$first"
  fi
  printf '    preflight cpu / curl cpu                    %s\n' "$(ratio "$p_cpu" "$c_cpu")"
  printf '    preflight peak rss / curl peak rss          %s\n' "$(ratio "$p_rss" "$c_rss")"
}

# Start-up: `--help`, and a headless run up to its first frame (the first
# line of the loading screen on stdout), with the release already on the device
# so nothing but start-up is in it.
bench_startup() {
  local i
  mkdir -p "$work/runs"
  rm -f "$work/runs/"*
  for i in $(seq 1 15); do
    "$measure" -- "$preflight" --help >"$work/runs/help.$i"
    rm -rf "$work/writable"
    "$measure" --stop-at-first-line -- "$preflight" run --package "$app" --writable "$work/writable" \
      --settings "$work/settings.json" --network wifi </dev/null >"$work/runs/frame.$i"
  done
  echo
  echo "== start-up (median of 15)"
  printf '  %-34s wall %7.1f ms  peak rss %s\n' "preflight --help" \
    "$(med wall "$work/runs/help.*" | awk '{ print $1 * 1000 }')" "$(fmt_mib "$(med rss_kib "$work/runs/help.*")")"
  printf '  %-34s wall %7.1f ms  rss %s\n' "headless run to its first frame" \
    "$(med wall "$work/runs/frame.*" | awk '{ print $1 * 1000 }')" "$(fmt_mib "$(med rss_kib "$work/runs/frame.*")")"
  printf '  %-34s %d\n' "shared objects mapped at start" \
    "$(LD_TRACE_LOADED_OBJECTS=1 "$preflight" 2>/dev/null | wc -l)"
}

echo "Update benchmark: release build, nginx on 127.0.0.1:$port, $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
bench_startup
bench_shape "2,000 x 4 KiB" 2000 4096 pacing
bench_shape "2,000 x 4 KiB, 16 slots, no step" 2000 4096 pacing 16 0
bench_shape "8 x 128 MiB" 8 $((128 * 1024 * 1024)) throughput
exit 0
