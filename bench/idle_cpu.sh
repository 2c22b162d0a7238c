#!/usr/bin/env bash
# CPU of an idle `rostavia serve` (with its default pool and network threads): after a little
# traffic, the user and system time of the server and its workers over IDLE_SECONDS (60), read
# from /proc/PID/stat, as a share of one core, and the wake-ups (context switches) per second of
# its busiest thread.
# Usage: bench/idle_cpu.sh [build dir] [mode: workers|threads]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mode=${2:-workers}
port=${IDLE_PORT:-18591}
seconds=${IDLE_SECONDS:-60}
source bench/wrk_common.sh
need curl
start_rostavia "$work/rostavia.log" "http://127.0.0.1:$port/hello.xyz?hello" \
  --home "$work/home" --port "$port" --mode "$mode" --sample-members 100
for _ in $(seq 20); do
  curl -fsS -o /dev/null "http://127.0.0.1:$port/hello.xyz?hello"
  curl -fsS -o /dev/null "http://127.0.0.1:$port/QueryMembers.drav"
done
sleep 2

processes() { echo "$rostavia_pid" $(cat /proc/"$rostavia_pid"/task/*/children 2>/dev/null); }
# Clock ticks of user and system time of every process given.
ticks() { for p in "$@"; do awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null; done | awk '{s += $1} END {print s + 0}'; }
switches() {
  for p in "$@"; do
    for t in /proc/"$p"/task/*; do
      echo "$p/${t##*/} $(awk '/ctxt_switches/ {s += $2} END {print s}' "$t/status" 2>/dev/null)"
    done
  done | sort
}
procs=$(processes)
before=$(ticks $procs)
switches $procs >"$work/switches.before"
sleep "$seconds"
after=$(ticks $procs)
switches $procs >"$work/switches.after"
hz=$(getconf CLK_TCK)
busiest=$(join "$work/switches.before" "$work/switches.after" | awk -v s="$seconds" \
  '{d = ($3 - $2) / s; if (d > m) m = d} END {printf "%.2f", m}')
awk -v a="$after" -v b="$before" -v hz="$hz" -v s="$seconds" -v n="$(echo $procs | wc -w)" \
  -v busiest="$busiest" -v cores="$(nproc)" -v load="$(cut -d' ' -f1 /proc/loadavg)" -v mode="$mode" \
  'BEGIN {printf "cores=%s load=%s mode=%s processes=%d seconds=%d cpu_ticks=%d cpu_pct_of_core=%.3f busiest_thread_wakeups_per_s=%s\n",
          cores, load, mode, n, s, a - b, 100 * (a - b) / hz / s, busiest}'
