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
