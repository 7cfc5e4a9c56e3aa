# Sourced by the scripts that start servers on loopback (tests/e2e, bench).
# free_port prints a port on which nothing listens: bash's /dev/tcp fails to
# connect to it. Another program may still take it before the caller binds,
# so callers retry a few times.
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
