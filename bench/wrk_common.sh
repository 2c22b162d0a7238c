# Shared by the bench/*_wrk.sh load tests; sourced after `set -euo pipefail`, the cd to the
# tree's top and build=... . Gives $work (removed on exit) and $pids (stopped on exit), need,
# start_rostavia and stop_rostavia. A script with more to stop on exit defines wrk_before_cleanup.
bench_name=$(basename "$0" .sh)
work=$(mktemp -d)
pids=()
wrk_cleanup() {
  if declare -F wrk_before_cleanup >/dev/null; then wrk_before_cleanup || true; fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap wrk_cleanup EXIT

# need TOOL...: ends the script when one is not installed.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$bench_name: $tool is not installed" >&2; exit 1; }
  done
}

# start_rostavia LOG URL SERVE-ARGS...: `rostavia serve SERVE-ARGS` in the background (its
# output appended to LOG) until URL answers; its pid in rostavia_pid and pids. Ends the script,
# showing the log, when the server exits first or does not answer within 30 s.
start_rostavia() {
  local log=$1 url=$2
  shift 2
  "$build/programs/rostavia" serve "$@" >>"$log" 2>&1 &
  rostavia_pid=$!
  pids+=("$rostavia_pid")
  for _ in $(seq 300); do
    kill -0 "$rostavia_pid" 2>/dev/null || break
    curl -fsS -o /dev/null "$url" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "$bench_name: rostavia did not answer $url" >&2
  cat "$log" >&2
  exit 1
}

# Stops the server started last and waits for it, so that its request log is written out.
stop_rostavia() {
  kill "$rostavia_pid" 2>/dev/null || true
  wait "$rostavia_pid" 2>/dev/null || true
}

# wrk_summary FILE: "req/s p99_ms" of a `wrk --latency` output, with " non2xx=N" when some
# answers were not 2xx.
wrk_summary() {
  awk '/Requests\/sec/ {r = $2}
       $1 == "99%" {v = $2; u = v; sub(/[a-z]+$/, "", v); sub(/^[0-9.]+/, "", u);
                    p = (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : v}
       /Non-2xx/ {bad = $4}
       END {printf "%s %.2f%s\n", r, p, bad ? " non2xx=" bad : ""}' "$1"
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# start_php_peer PREFIX: a copy of the PHP-FPM peer in $PEERS_DIR on port $peer_port, with its
# own run directory; sets peer_started, peer_cookie and peer_rows (the rows of its list of last
# names beginning with PREFIX). The caller stops it ($work/peers/stop.sh with PORT).
start_php_peer() {
  cp -r "$PEERS_DIR" "$work/peers"
  rm -rf "$work/peers/run" "$work/peers/results"
  chmod 755 "$work"
  bash "$work/peers/install.sh" >&2
  mkdir -p "$work/peers/run/data"
  php "$work/peers/setup_db.php" "$work/peers/run/data" >&2
  PORT=$peer_port "$work/peers/start.sh" >&2
  peer_started=1
  peer_cookie=$(cat "$work/peers/run/data/cookie.txt")
  curl -fsS -b "DRAV=$peer_cookie" "http://127.0.0.1:$peer_port/members.php?last=$1" >"$work/peer.html"
  peer_rows=$(grep -c ">Edit</a>" "$work/peer.html" || true)
}
