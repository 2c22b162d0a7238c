#!/usr/bin/env bash
# Load test on loopback: wrk (64 connections, 10 s) against `rostavia serve` for a minimal
# dynamic page, beside nginx answering `return 200` in the same run.
# Usage: bench/spine_wrk.sh [build dir] [mode: workers|threads] [pool size]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mode=${2:-workers}
pool=${3:-$(nproc)}
port_rostavia=${SPINE_WRK_PORT:-18471}
port_nginx=$((port_rostavia + 1))
threads=${SPINE_WRK_THREADS:-4}
source bench/wrk_common.sh
need wrk nginx curl

# SPINE_WRK_LOG=0 measures without the request log (every request is logged by default).
if [[ "${SPINE_WRK_LOG:-1}" == 0 ]]; then
  mkdir -p "$work/home"
  printf '[Main]\nlLogToFile = false\n' >"$work/home/RostaviaApp.ini"
fi
# SPINE_WRK_NET=N runs the HTTP side on N threads (vx.ini NetworkThreads; default one per core,
# one per two in workers mode); SPINE_WRK_RECYCLE=N replaces a worker after N requests.
if [[ -n "${SPINE_WRK_NET:-}${SPINE_WRK_RECYCLE:-}" ]]; then
  mkdir -p "$work/home"
  {
    echo '[qxcgi]'
    [[ -n "${SPINE_WRK_NET:-}" ]] && echo "NetworkThreads = $SPINE_WRK_NET"
    [[ -n "${SPINE_WRK_RECYCLE:-}" ]] && echo "RecycleAfter = $SPINE_WRK_RECYCLE"
  } >"$work/home/vx.ini"
fi
# SPINE_WRK_LOG_RECORDS=N starts with a request log of N records (as after a long time serving),
# which every new worker opens.
if [[ -n "${SPINE_WRK_LOG_RECORDS:-}" ]]; then
  need sqlite3
  # A first start makes the start directory and its empty log.
  start_rostavia "$work/prepare.log" "http://127.0.0.1:$port_rostavia/hello.xyz?hello" \
    --home "$work/home" --port "$port_rostavia" --mode threads --workers 1
  stop_rostavia
  sqlite3 "$work/home/qxRequestLog.db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n
    WHERE i < $SPINE_WRK_LOG_RECORDS) INSERT INTO data (_deleted, \"TIME\", \"QUERYSTR\", \"SCRIPT\",
    \"REMOTEADDR\", \"DURATION\", \"MEMUSED\", \"ERROR\") SELECT 0, '2026-12-22 06:30:00',
    printf('hello&n=%090d', i), 'vx.dll', '127.0.0.1', 0.01, '1234', 0 FROM n"
fi
start_rostavia "$work/rostavia.log" "http://127.0.0.1:$port_rostavia/hello.xyz?hello" \
  --home "$work/home" --port "$port_rostavia" --mode "$mode" --workers "$pool"

mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  server {
    listen 127.0.0.1:$port_nginx;
    location / { return 200 "Hello\n"; }
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)

for _ in $(seq 100); do
  curl -fsS -o /dev/null "http://127.0.0.1:$port_nginx/" 2>/dev/null && break
  sleep 0.1
done

# SPINE_WRK_LATENCY=1 adds wrk's latency distribution and prints p50/p90/p99 of both.
latency=()
[[ "${SPINE_WRK_LATENCY:-0}" == 1 ]] && latency=(--latency)
run() {
  wrk -t"$threads" -c64 -d10s "${latency[@]}" "$1" | tee "$work/wrk.out" >&2
  awk '/Requests\/sec/ {r = $2} / (50|90|99)%/ {p = p " p" $1 "=" $2} END {print r p}' "$work/wrk.out" |
    sed 's/%=/=/g'
}
echo "== rostavia serve ($mode, pool $pool): minimal dynamic page" >&2
read -r r rlat <<<"$(run "http://127.0.0.1:$port_rostavia/hello.xyz?hello")"
echo "== nginx return 200" >&2
read -r n nlat <<<"$(run "http://127.0.0.1:$port_nginx/")"
ratio=$(awk -v r="$r" -v n="$n" 'BEGIN { printf "%.0f", 100 * r / n }')
extra=""
[[ -n "${rlat:-}" ]] && extra=" rostavia_latency=[${rlat# }] nginx_latency=[${nlat# }]"
[[ -n "${SPINE_WRK_RECYCLE:-}" ]] && extra+=" recycle=$SPINE_WRK_RECYCLE"
[[ -n "${SPINE_WRK_LOG_RECORDS:-}" ]] && extra+=" log_records=$SPINE_WRK_LOG_RECORDS"
echo "cores=$(nproc) load=$(cut -d' ' -f1 /proc/loadavg) mode=$mode pool=$pool net=${SPINE_WRK_NET:-default} log=${SPINE_WRK_LOG:-1} rostavia_rps=$r nginx_rps=$n ratio=${ratio}%$extra"
