#!/usr/bin/env bash
# End to end with Debian's nginx as the servers: publishes the sample release
# from its release file (examples/release.json, with the mirrors put in place,
# and a few files added whose names need percent-encoding in an address),
# serves it from an nginx that this script configures and starts on loopback,
# checks that a client sees exactly the release and that `preflight verify`
# passes it, then runs `preflight run` headless against it and checks what the
# launch leaves on the device, with `verify --device` too. Last, an upgrade
# announcement in the area list makes the app of the old version ask to upgrade.
#
#   nginx_release.sh PREFLIGHT_BINARY EXAMPLES_DIR
#
# Two published trees are served, each on its own port:
#   direct/      the area list names nginx as the only mirror
#   first-down/  the area list names a port with nothing behind it first, then nginx
# Launches: one per tree into a fresh writable folder, then a second one into the
# same folder; one whose first area-list host is that dead port; and two that
# answer an upgrade dialog (optional, then forced) with --answer.
# Exit 0 when every check passes, 1 on the first failure, 77 (skipped) when a
# tool below is missing (scripts/install-deps installs them all).
set -euo pipefail

preflight=$(realpath "$1")
examples=$(realpath "$2")
nginx=/usr/sbin/nginx
appversion=0.0.1
resversion=1.1.0
locale=en_US
bundle=com.example.vantrel
tag="${appversion}_${resversion}"
game_line="Sample game 1.1 started"
# Bounds every launch; a sanitizer build launches in a few seconds.
run_seconds=60
# nginx stops itself a little before ctest's 300 s even when the trap never
# runs (a SIGKILL), so it never outlives the test for long.
nginx_seconds=290

for tool in "$nginx" curl perl sqlite3 setsid timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

tmp=$(mktemp -d)
# The sample release, plus files whose names need encoding in an address.
release="$tmp/release"
cp -r "$examples/release" "$release"
cp "$examples/release.json" "$tmp/release.json"
for name in "image/a b.png" "image/what?.png" "image/hash#1.png" "image/100%.png" "image/c++.png" \
  $'image/\xe4\xb8\xad.png' "text/odd name+1.txt"; do
  printf 'the file named %s\n' "$name" >"$release/$name"
done
nginx_pid=
last_run=
cleanup() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
# A signal ends the script through exit, so the EXIT trap stops nginx.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Shows part of FILE under a heading: PART is head (a sanitizer report starts
# with what matters) or tail.
show_part() {
  if [ -s "$2" ]; then
    echo "--- $1" >&2
    "$3" -n 40 "$2" >&2
  fi
}

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$last_run" ]; then
    show_part "preflight run ($last_run), stdout" "$tmp/runs/$last_run.out" tail
    show_part "preflight run ($last_run), stderr" "$tmp/runs/$last_run.err" head
  fi
  show_part "nginx access log" "$tmp/logs/access.log" tail
  show_part "nginx error log" "$tmp/logs/error.log" tail
  exit 1
}

. "$(dirname "$0")/../../scripts/free-port.sh"

# The save path of a manifest path: every "/xx-YY/" becomes "/", left to right,
# without overlaps (the same rule the updater applies).
locale_free() { sed -E 's#/[a-z]{2}-[A-Z]{2}/#/#g' <<<"$1"; }

is_compressed_kind() {
  case "$1" in *.lua | *.txt | *.plist) return 0 ;; *) return 1 ;; esac
}

# Every request of the script is bounded too.
http() { curl -s --max-time 10 "$@"; }

# A manifest path as it goes into an address: every byte but unreserved ones
# and "/" percent-encoded.
url_path() { LC_ALL=C perl -e 'my $p = shift; $p =~ s{([^A-Za-z0-9\-._~/])}{sprintf("%%%02X", ord($1))}ge; print $p' "$1"; }

inflate() { perl -MIO::Uncompress::Inflate=inflate,\$InflateError -e 'inflate("-" => "-") or die "$InflateError\n"'; }

# One process (no workers), so the timeout around it and the trap stop all of
# nginx. The access log gives the port of each request, for checks per tree.
write_nginx_conf() {
  local port_direct=$1 port_first_down=$2 user_line=""
  # As root, nginx would switch to another user; keep the current one, who can
  # read the temporary folder.
  if [ "$(id -u)" -eq 0 ]; then user_line="user $(id -un) $(id -gn);"; fi
  mkdir -p "$tmp/logs" "$tmp/temp"
  cat >"$tmp/nginx.conf" <<EOF
$user_line
daemon off;
master_process off;
pid $tmp/nginx.pid;
error_log $tmp/logs/error.log warn;
events { worker_connections 64; }
http {
  log_format e2e '\$server_port \$request_method \$request_uri \$status';
  access_log $tmp/logs/access.log e2e;
  client_body_temp_path $tmp/temp/body;
  proxy_temp_path $tmp/temp/proxy;
  fastcgi_temp_path $tmp/temp/fastcgi;
  uwsgi_temp_path $tmp/temp/uwsgi;
  scgi_temp_path $tmp/temp/scgi;
  log_not_found off;
  default_type application/octet-stream;
  types { application/xml xml; application/zip zip; image/png png; text/plain txt; }
  server {
    listen 127.0.0.1:$port_direct;
    root $tmp/www/direct;
    location /gamereport/ { return 204; }
  }
  server {
    listen 127.0.0.1:$port_first_down;
    root $tmp/www/first-down;
    location /gamereport/ { return 204; }
  }
}
EOF
}

area_list_path="serverlist/arealist_${bundle}_${appversion}.xml"
manifest_name="md5${locale}.zip"

# Starts nginx in the background and waits (bounded) until it serves both trees.
# Asking for the area list, not just for any answer, tells nginx apart from
# another program that took one of the ports after the probe.
start_nginx() {
  timeout -k 5 "$nginx_seconds" "$nginx" -p "$tmp" -c "$tmp/nginx.conf" -e "$tmp/logs/error.log" &
  nginx_pid=$!
  for _ in $(seq 1 100); do
    if http -f -o /dev/null "http://127.0.0.1:$port_direct/$area_list_path" &&
      http -f -o /dev/null "http://127.0.0.1:$port_first_down/$area_list_path"; then return 0; fi
    if ! kill -0 "$nginx_pid" 2>/dev/null; then
      wait "$nginx_pid" 2>/dev/null || true
      nginx_pid=
      return 1
    fi
    sleep 0.05
  done
  return 1
}

publish() {
  local out=$1
  shift
  "$preflight" publish --release "$tmp/release.json" --out "$out" "$@" >/dev/null ||
    fail "preflight publish into $out"
}

# Ports can be taken between the probe and nginx's bind: try a few.
started=
for _ in 1 2 3 4 5; do
  port_direct=$(free_port) && port_first_down=$(free_port) && port_down=$(free_port) || fail "no free ports"
  if [ "$port_direct" = "$port_first_down" ] || [ "$port_down" = "$port_direct" ] ||
    [ "$port_down" = "$port_first_down" ]; then continue; fi
  rm -rf "$tmp/www"
  publish "$tmp/www/direct" --mirror "http://127.0.0.1:$port_direct"
  publish "$tmp/www/first-down" --mirror "http://127.0.0.1:$port_down" --mirror "http://127.0.0.1:$port_first_down"
  write_nginx_conf "$port_direct" "$port_first_down"
  if start_nginx; then
    started=1
    break
  fi
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=
  fi
done
[ -n "$started" ] || fail "nginx did not start"

# The area list as the launcher asks for it (with the time query) and the mirror
# list it announces.
check_area_list() {
  local port=$1 mirrors=$2 doc
  doc=$(http -f "http://127.0.0.1:$port/$area_list_path?_t=1700000000") || fail "area list on port $port"
  grep -q "<areas>" <<<"$doc" || fail "area list on port $port has no areas"
  grep -qF "<resources resversion=\"$resversion\" appversion=\"$appversion\">$mirrors</resources>" <<<"$doc" ||
    fail "area list on port $port announces other mirrors: $doc"
}
check_area_list "$port_direct" "http://127.0.0.1:$port_direct"
check_area_list "$port_first_down" "http://127.0.0.1:$port_down,http://127.0.0.1:$port_first_down"

# What a client downloads: every manifest record fetched from nginx, inflated
# where the kind says so, checked against its checksum and size, and saved under
# its locale-free path below VIEW.
download_release() {
  local base=$1 view=$2 manifest record path value body md5 size
  mkdir -p "$view"
  manifest=$(http -f "$base/$resversion/$manifest_name" | inflate) || fail "manifest from $base"
  [ -n "$manifest" ] || fail "empty manifest from $base"
  while IFS= read -r -d $'\r' record || [ -n "$record" ]; do
    [ -n "$record" ] || continue
    path=${record%%@*}
    value=${record#*@}
    body="$view/.body"
    http -f -o "$body" "$base/$resversion/$(url_path "$path")" || fail "$path from $base"
    if is_compressed_kind "$path"; then
      inflate <"$body" >"$body.plain" || fail "$path does not inflate"
      mv "$body.plain" "$body"
    fi
    md5=$(md5sum "$body" | cut -d' ' -f1)
    size=$(stat -c %s "$body")
    [ "$value" = "${md5}_${size}" ] || fail "$path: manifest says $value, content is ${md5}_${size}"
    mkdir -p "$(dirname "$view/$(locale_free "$path")")"
    mv "$body" "$view/$(locale_free "$path")"
    echo "$path" >>"$view/.listed"
  done < <(printf '%s' "$manifest")
}

# ROOT holds exactly the release: each file byte-identical under its locale-free
# path, nothing else but the IGNORED names (relative paths, one per argument).
expect_root_matches_release() {
  local root=$1 f rel expected="$tmp/expected.list"
  shift
  : >"$expected"
  while IFS= read -r -d '' f; do
    rel=$(locale_free "${f#"$release"/}")
    echo "$rel" >>"$expected"
    cmp -s "$f" "$root/$rel" || fail "${f#"$release"/} differs or is missing in $root (as $rel)"
  done < <(find "$release" -type f -print0)
  while IFS= read -r -d '' f; do
    rel=${f#"$root"/}
    case " $* " in *" $rel "*) continue ;; esac
    grep -qxF "$rel" "$expected" || fail "$rel in $root is not part of the release"
  done < <(find "$root" -type f ! -name '.listed' -print0)
}

# The manifest names every file of the release.
expect_manifest_lists_release() {
  local listed=$1 f
  while IFS= read -r -d '' f; do
    grep -qxF "${f#"$release"/}" "$listed" || fail "the manifest does not list ${f#"$release"/}"
  done < <(find "$release" -type f -print0)
}

download_release "http://127.0.0.1:$port_direct" "$tmp/view-direct"
expect_manifest_lists_release "$tmp/view-direct/.listed"
expect_root_matches_release "$tmp/view-direct"

# The first mirror of the second tree is down: a client that rotates to the next
# mirror gets the same files from it.
http -o /dev/null "http://127.0.0.1:$port_down/" && fail "the down mirror answers"
download_release "http://127.0.0.1:$port_first_down" "$tmp/view-first-down"
expect_root_matches_release "$tmp/view-first-down"

# --- verify: the release as nginx serves it.

verify_dir="$tmp/verify"
mkdir -p "$verify_dir"
# verify NAME ARGS...: runs preflight verify, bounded; its exit code goes to verify_rc.
verify() {
  local name=$1
  shift
  verify_rc=0
  timeout -k 5 "$run_seconds" "$preflight" verify "$@" >"$verify_dir/$name.out" 2>"$verify_dir/$name.err" ||
    verify_rc=$?
}
show_verify() { cat "$verify_dir/$1.out" "$verify_dir/$1.err"; }

verify direct "http://127.0.0.1:$port_direct" --release "$examples/release.json"
[ "$verify_rc" -eq 0 ] || fail "verify of the release on nginx exited $verify_rc: $(show_verify direct)"
grep -qF "checked http://127.0.0.1:$port_direct" "$verify_dir/direct.out" ||
  fail "verify did not check the mirror: $(show_verify direct)"

# The second tree names a mirror with nothing behind it: verify says so and fails.
verify first-down "http://127.0.0.1:$port_first_down" --release "$examples/release.json" --json
[ "$verify_rc" -eq 1 ] || fail "verify of a tree with a down mirror exited $verify_rc: $(show_verify first-down)"
grep -qF "\"where\": \"http://127.0.0.1:$port_down\"" "$verify_dir/first-down.out" ||
  fail "verify did not name the down mirror: $(show_verify first-down)"
grep -qF "\"where\": \"http://127.0.0.1:$port_first_down\"" "$verify_dir/first-down.out" &&
  fail "verify found a problem on the mirror that serves the release: $(show_verify first-down)"

# --- The launcher against nginx.

mkdir -p "$tmp/runs"
access_log="$tmp/logs/access.log"

# A settings file for `preflight run`: REPORTURL, then the HOSTS entries in order.
write_settings() {
  local file=$1 report=$2 hosts="" host
  shift 2
  for host in "$@"; do hosts+="${hosts:+, }\"$host\""; done
  cat >"$file" <<EOF
{
  "HOSTS": [$hosts],
  "REPORTURL": "$report",
  "LOCALETYPE": "$locale",
  "SPLASHIMAGES": [],
  "LOGLEVEL": 1
}
EOF
}

# Makes a request of our own and waits (bounded) until nginx has logged it, so
# every request made before it is in the log; sets log_lines to the log's length.
sync_access_log() {
  local mark
  mark="/e2e-mark-$(date +%s%N)"
  http -o /dev/null "http://127.0.0.1:$port_direct$mark" || fail "nginx does not answer on port $port_direct"
  for _ in $(seq 1 100); do
    if grep -qF " $mark " "$access_log" 2>/dev/null; then
      log_lines=$(wc -l <"$access_log")
      return 0
    fi
    sleep 0.05
  done
  fail "nginx did not log $mark"
}

# The requests logged after line FROM ("PORT METHOD URI STATUS"), on PORT ("" for
# any port), whose URI starts with PREFIX.
logged_requests() {
  tail -n +"$(($1 + 1))" "$access_log" | awk -v port="$2" -v prefix="$3" \
    '(port == "" || $1 == port) && index($3, prefix) == 1'
}

# Whether such a request was answered with 200. (awk reads its whole input: an
# early exit like grep -q's would fail the pipeline under pipefail.)
served() { logged_requests "$@" | awk '$4 == 200 { ok = 1 } END { exit !ok }'; }

# One launch of the sample app package, headless: setsid leaves it without a
# controlling terminal and stdin is empty, so a dialog that nobody expected ends
# the run with exit 4 instead of waiting for a key press.
launch() {
  local name=$1 writable=$2 settings=$3 rc=0
  last_run=$name
  timeout -k 5 "$run_seconds" setsid -w "$preflight" run --package "$examples/app" --writable "$writable" \
    --settings "$settings" --network wifi ${launch_platform:+--platform "$launch_platform"} </dev/null >"$tmp/runs/$name.out" 2>"$tmp/runs/$name.err" || rc=$?
  case $rc in
    0) ;;
    124 | 137) fail "$name: preflight run did not end within ${run_seconds}s" ;;
    3) fail "$name: a dialog ended preflight run (exit 3)" ;;
    4) fail "$name: preflight run stopped at a dialog it had no answer for (exit 4)" ;;
    *) fail "$name: preflight run exited with $rc" ;;
  esac
  grep -qF "$game_line" "$tmp/runs/$name.out" || fail "$name: preflight run did not print \"$game_line\""
}

# md5.txt in ROOT records every release file with the release's value (checksum
# "_" size), under its manifest path and under its locale-free path.
expect_local_manifest() {
  local root=$1 records="$tmp/records" f rel value path
  [ -f "$root/md5.txt" ] || fail "no md5.txt in $root"
  tr '\r' '\n' <"$root/md5.txt" >"$records"
  while IFS= read -r -d '' f; do
    rel=${f#"$release"/}
    value="$(md5sum "$f" | cut -d' ' -f1)_$(stat -c %s "$f")"
    for path in "$rel" "$(locale_free "$rel")"; do
      grep -qxF "$path@$value" "$records" ||
        fail "md5.txt in $root does not record $path@$value: $(grep -F "$path@" "$records" || echo 'no record')"
    done
  done < <(find "$release" -type f -print0)
}

expect_stored_resversion() {
  local db=$1/preflight.sqlite got
  [ -f "$db" ] || fail "no key-value store at $db"
  got=$(sqlite3 -readonly "$db" "SELECT CAST(value AS TEXT) FROM kv WHERE key = 'resversion'") ||
    fail "cannot read the key-value store $db"
  [ "$got" = "$tag" ] || fail "the store $db holds resversion \"$got\", expected \"$tag\""
}

# What a finished launch leaves in WRITABLE: the release in the download root, the
# package's configuration beside it, the local manifest and the version tag.
expect_device_has_release() {
  local name=$1 writable=$2 root=$2/${appversion}cached_res
  [ -d "$root" ] || fail "$name: no download root $root"
  expect_root_matches_release "$root" md5.txt config/config.txt
  cmp -s "$examples/app/res/config/config.txt" "$root/config/config.txt" ||
    fail "$name: config/config.txt in $root is not the package's"
  expect_local_manifest "$root"
  expect_stored_resversion "$writable"
}

# A launch into a fresh WRITABLE whose area list comes from PORT: the release is
# downloaded from nginx on PORT and the game of the release starts.
first_launch() {
  local name=$1 port=$2 writable=$3 settings=$4 before
  [ ! -e "$writable" ] || fail "$name: $writable is not fresh"
  sync_access_log
  before=$log_lines
  launch "$name" "$writable" "$settings"
  sync_access_log
  served "$before" "$port" "/$area_list_path?_t=" || fail "$name: no area list served on port $port"
  served "$before" "$port" "/$resversion/$manifest_name" || fail "$name: no manifest served on port $port"
  expect_device_has_release "$name" "$writable"
}

# A launch into a WRITABLE that holds the release already: it still asks for the
# area list on PORT, but downloads nothing, and the device keeps the release.
second_launch() {
  local name=$1 port=$2 writable=$3 settings=$4 before fetched
  sync_access_log
  before=$log_lines
  launch "$name" "$writable" "$settings"
  sync_access_log
  served "$before" "$port" "/$area_list_path?_t=" || fail "$name: no area list served on port $port"
  fetched=$(logged_requests "$before" "" "/$resversion/")
  [ -z "$fetched" ] || fail "$name: requested below /$resversion/ again: $fetched"
  expect_device_has_release "$name" "$writable"
}

for tree in direct first-down; do
  if [ "$tree" = direct ]; then port=$port_direct; else port=$port_first_down; fi
  write_settings "$tmp/settings-$tree.json" "http://127.0.0.1:$port/gamereport/client/" \
    "http://127.0.0.1:$port/serverlist"
  first_launch "$tree" "$port" "$tmp/device-$tree" "$tmp/settings-$tree.json"
  second_launch "$tree-again" "$port" "$tmp/device-$tree" "$tmp/settings-$tree.json"
done

# The first area-list host is down (and so is the report server): the launch
# goes on with the second host.
write_settings "$tmp/settings-host-down.json" "http://127.0.0.1:$port_down/gamereport/client/" \
  "http://127.0.0.1:$port_down/serverlist" "http://127.0.0.1:$port_direct/serverlist"
first_launch host-down "$port_direct" "$tmp/device-host-down" "$tmp/settings-host-down.json"

# A 64-bit iPhone asks for every path holding "script" with "script64" in its
# place; publish put a copy of each such file there.
sync_access_log
before_iphone=$log_lines
launch_platform=iphone first_launch iphone "$port_direct" "$tmp/device-iphone" "$tmp/settings-direct.json"
served "$before_iphone" "$port_direct" "/$resversion/script64/events.lua" ||
  fail "iphone: script64/events.lua was not served: $(logged_requests "$before_iphone" "" "/$resversion/script")"
last_run=

# --- verify --device: the device the launches updated holds the release.

verify device "http://127.0.0.1:$port_direct" --release "$examples/release.json" \
  --device "$tmp/device-direct/${appversion}cached_res"
[ "$verify_rc" -eq 0 ] || fail "verify of a device the launch updated exited $verify_rc: $(show_verify device)"
grep -qF ", and the device: all good." "$verify_dir/device.out" ||
  fail "verify did not check the device: $(show_verify device)"

# --- An upgrade announcement: app 0.0.1's area list announces 0.0.2, and an
# app of 0.0.1 asks its user to upgrade. The dialog's button opens the upgrade
# page through the system's opener, here a script that notes the address.

next_appversion=0.0.2
upgrade_url="https://updates.example.com/get/$next_appversion"
mkdir -p "$tmp/bin"
cat >"$tmp/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$tmp/opened"
EOF
chmod +x "$tmp/bin/xdg-open"

# announce ARGS...: republishes the direct tree's release with an upgrade
# announcement; the version folder stays as it was, only the area list changes.
announce() {
  local manifest="$tmp/www/direct/$resversion/$manifest_name" before
  before=$(stat -c '%i %y' "$manifest")
  publish "$tmp/www/direct" --mirror "http://127.0.0.1:$port_direct" --announce "$next_appversion" \
    --upgrade-url "$upgrade_url" "$@"
  [ "$(stat -c '%i %y' "$manifest")" = "$before" ] || fail "announcing an upgrade rewrote the version folder"
}

# launch_answering NAME EXPECTED_RC ANSWER: a launch on the updated device that
# presses ANSWER in the first dialog.
launch_answering() {
  local name=$1 expected=$2 answer=$3 rc=0
  last_run=$name
  rm -f "$tmp/opened"
  PATH="$tmp/bin:$PATH" timeout -k 5 "$run_seconds" setsid -w "$preflight" run --package "$examples/app" \
    --writable "$tmp/device-direct" --settings "$tmp/settings-direct.json" --network wifi --answer "$answer" \
    </dev/null >"$tmp/runs/$name.out" 2>"$tmp/runs/$name.err" || rc=$?
  [ "$rc" -eq "$expected" ] || fail "$name: preflight run exited $rc, expected $expected"
  grep -qF "dialog \"Update\": pressed \"$answer\" (unattended)" "$tmp/runs/$name.err" ||
    fail "$name: no upgrade dialog answered with \"$answer\""
}

announce
verify optional "http://127.0.0.1:$port_direct" --release "$examples/release.json" --announce "$next_appversion"
[ "$verify_rc" -eq 0 ] || fail "verify of an optional upgrade exited $verify_rc: $(show_verify optional)"
grep -qF "asked to upgrade to $next_appversion (optional)" "$verify_dir/optional.out" ||
  fail "verify does not tell of the optional upgrade: $(show_verify optional)"
# Ignored, the launch goes on to the game with the resources it holds.
launch_answering optional-upgrade 0 Ignore
grep -qF "$game_line" "$tmp/runs/optional-upgrade.out" || fail "optional-upgrade: the game did not start"
[ ! -e "$tmp/opened" ] || fail "optional-upgrade: \"Ignore\" opened $(cat "$tmp/opened")"

announce --forced-upgrade
# Forced, the only button opens the upgrade page and ends the launch (exit 3).
launch_answering forced-upgrade 3 Download
grep -qF "$game_line" "$tmp/runs/forced-upgrade.out" && fail "forced-upgrade: the game started"
[ "$(cat "$tmp/opened" 2>/dev/null)" = "$upgrade_url" ] ||
  fail "forced-upgrade: opened \"$(cat "$tmp/opened" 2>/dev/null)\", not $upgrade_url"
last_run=

echo "e2e nginx release: all checks passed (nginx on ports $port_direct, $port_first_down; $port_down down)"
