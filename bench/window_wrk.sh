#!/usr/bin/env bash
# Load test on loopback: wrk (64 connections, 10 s) against `rostavia serve` in workers mode for
# a minimal dynamic page, each worker with its server window shown on a private X server (every
# request updates the window) and without, in alternating runs.
# Usage: bench/window_wrk.sh [build dir] [pool size] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pool=${2:-4}
rounds=${3:-3}
port=${WINDOW_WRK_PORT:-18491}
source bench/wrk_common.sh
need wrk curl Xvfb

# The private display: Xvfb picks a free display number and writes it on a descriptor.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
pids+=("$xvfb_pid")
read -r -t 10 -u "$display_fd" display_number
display=":$display_number"

# CPU time (clock ticks) of the processes given.
cpu_ticks() {
  local total=0 pid
  for pid in "$@"; do
    [[ -r /proc/$pid/stat ]] || continue
    total=$((total + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
  done
  echo "$total"
}
# Milliseconds of CPU per 1000 requests.
per_thousand() {
  awk -v t="$1" -v n="$2" -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.1f", t * 1000 / hz / n * 1000}'
}

run() {
  local shown=$1 home="$work/home-$1"
  mkdir -p "$home"
  printf '[Main]\nlShowServerForm = %s\nlShowStatus = ${WINDOW_WRK_STATUS:-true}\n' "$shown" >"$home/RostaviaApp.ini"
  if [[ "$shown" == true ]]; then export DISPLAY=$display; else unset DISPLAY; fi
  start_rostavia "$work/rostavia-$shown.log" "http://127.0.0.1:$port/hello.xyz?hello" \
    --home "$home" --port "$port" --mode workers --workers "$pool"
  unset DISPLAY
  local load out rate requests workers before after xbefore xafter
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  workers=$(pgrep -P "$rostavia_pid" | tr '\n' ' ')
  # shellcheck disable=SC2086
  before=$(cpu_ticks $workers)
  xbefore=$(cpu_ticks "$xvfb_pid")
  out=$(wrk -t4 -c64 -d"${WINDOW_WRK_SECONDS:-10}"s "http://127.0.0.1:$port/hello.xyz?hello")
  # shellcheck disable=SC2086
  after=$(cpu_ticks $workers)
  xafter=$(cpu_ticks "$xvfb_pid")
  rate=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  requests=$(awk '/requests in/ {print $1}' <<<"$out")
  # CPU per 1000 requests of the workers and of the X server: what the window costs, whatever
  # the load of the machine leaves the server.
  printf '%-13s %10s req/s  workers %5s ms, X server %5s ms CPU/1000 req  load %s\n' \
    "window=$shown" "$rate" "$(per_thousand $((after - before)) "$requests")" \
    "$(per_thousand $((xafter - xbefore)) "$requests")" "$load"
  stop_rostavia
}

for _ in $(seq "$rounds"); do
  run false
  run true
done
