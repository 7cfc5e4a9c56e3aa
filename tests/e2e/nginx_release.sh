#!/usr/bin/env bash
# End to end with Debian's nginx as the servers: publishes the sample release,
# serves it from an nginx that this script configures and starts on loopback,
# and checks that a client sees exactly the release.
#
#   nginx_release.sh PREFLIGHT_BINARY EXAMPLES_DIR
#
# Two published trees are served, each on its own port:
#   direct/      the area list names nginx as the only mirror
#   first-down/  the area list names a port with nothing behind it first, then nginx
# Exit 0 when every check passes, 1 on the first failure, 77 (skipped) without
# nginx, curl or perl.
set -euo pipefail

preflight=$(realpath "$1")
examples=$(realpath "$2")
release="$examples/release"
nginx=/usr/sbin/nginx
appversion=0.0.1
resversion=1.1.0
locale=en_US
bundle=com.example.vantrel

for tool in "$nginx" curl perl; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

tmp=$(mktemp -d)
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$tmp/logs/error.log" ]; then
    echo "--- nginx error log" >&2
    cat "$tmp/logs/error.log" >&2
  fi
  exit 1
}

# A port on which nothing listens: bash's /dev/tcp fails to connect to it.
free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# The save path of a manifest path: every "/xx-YY/" becomes "/", left to right,
# without overlaps (the same rule the updater applies).
locale_free() { sed -E 's#/[a-z]{2}-[A-Z]{2}/#/#g' <<<"$1"; }

is_compressed_kind() {
  case "$1" in *.lua | *.txt | *.plist) return 0 ;; *) return 1 ;; esac
}

inflate() { perl -MIO::Uncompress::Inflate=inflate,\$InflateError -e 'inflate("-" => "-") or die "$InflateError\n"'; }

write_nginx_conf() {
  local port_direct=$1 port_first_down=$2 user_line=""
  # As root, nginx hands the requests to worker processes of another user; keep
  # them as the current user, who can read the temporary folder.
  if [ "$(id -u)" -eq 0 ]; then user_line="user $(id -un) $(id -gn);"; fi
  mkdir -p "$tmp/logs" "$tmp/temp"
  cat >"$tmp/nginx.conf" <<EOF
$user_line
daemon off;
worker_processes 1;
pid $tmp/nginx.pid;
error_log $tmp/logs/error.log warn;
events { worker_connections 64; }
http {
  access_log $tmp/logs/access.log;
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
  }
  server {
    listen 127.0.0.1:$port_first_down;
    root $tmp/www/first-down;
  }
}
EOF
}

# Starts nginx in the background and waits (bounded) until it answers.
start_nginx() {
  "$nginx" -p "$tmp" -c "$tmp/nginx.conf" -e "$tmp/logs/error.log" &
  nginx_pid=$!
  for _ in $(seq 1 100); do
    if curl -s -o /dev/null "http://127.0.0.1:$port_direct/robots.txt"; then return 0; fi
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
  "$preflight" publish --from "$release" --out "$out" --appversion "$appversion" --resversion "$resversion" \
    --locale "$locale" --bundle-id "$bundle" "$@" >/dev/null || fail "preflight publish into $out"
}

# Ports can be taken between the probe and nginx's bind: try a few.
started=
for _ in 1 2 3 4 5; do
  port_direct=$(free_port) && port_first_down=$(free_port) && port_down=$(free_port) || fail "no free ports"
  rm -rf "$tmp/www"
  publish "$tmp/www/direct" --mirror "http://127.0.0.1:$port_direct"
  publish "$tmp/www/first-down" --mirror "http://127.0.0.1:$port_down" --mirror "http://127.0.0.1:$port_first_down"
  write_nginx_conf "$port_direct" "$port_first_down"
  if start_nginx; then
    started=1
    break
  fi
done
[ -n "$started" ] || fail "nginx did not start"

area_list_path="serverlist/arealist_${bundle}_${appversion}.xml"
manifest_name="md5${locale}.zip"

# The area list as the launcher asks for it (with the time query) and the mirror
# list it announces.
check_area_list() {
  local port=$1 mirrors=$2 doc
  doc=$(curl -sf "http://127.0.0.1:$port/$area_list_path?_t=1700000000") || fail "area list on port $port"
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
  manifest=$(curl -sf "$base/$resversion/$manifest_name" | inflate) || fail "manifest from $base"
  [ -n "$manifest" ] || fail "empty manifest from $base"
  while IFS= read -r -d $'\r' record || [ -n "$record" ]; do
    [ -n "$record" ] || continue
    path=${record%%@*}
    value=${record#*@}
    body="$view/.body"
    curl -sf -o "$body" "$base/$resversion/$path" || fail "$path from $base"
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
curl -s -o /dev/null "http://127.0.0.1:$port_down/" && fail "the down mirror answers"
download_release "http://127.0.0.1:$port_first_down" "$tmp/view-first-down"
expect_root_matches_release "$tmp/view-first-down"

# TODO(launch not wired): `preflight run` joins here once runLaunch is wired.
# For each tree (direct, then first-down), with WRITABLE a fresh folder and a
# settings file whose HOSTS is ["http://127.0.0.1:<port>/serverlist"] and whose
# REPORTURL points at the same port:
#   1. `preflight run --package "$examples/app" --writable WRITABLE --settings FILE`
#      exits 0 and prints "Sample game 1.1 started";
#   2. expect_root_matches_release "WRITABLE/0.0.1cached_res" md5.txt config/config.txt
#      (locale segments removed, compressed kinds inflated);
#   3. md5.txt there lists every release path (split at carriage returns), with
#      the same value under its locale-free path;
#   4. the store in WRITABLE holds "resversion" = "0.0.1_1.1.0";
#   5. a second run exits 0, prints the game's line, and the access log
#      ($tmp/logs/access.log) gains no request below /1.1.0/.

echo "e2e nginx release: all checks passed (ports $port_direct, $port_first_down)"
