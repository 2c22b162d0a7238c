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
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for tool in wrk nginx; do
  command -v "$tool" >/dev/null || { echo "spine_wrk: $tool is not installed" >&2; exit 1; }
done

# SPINE_WRK_LOG=0 measures without the request log (every request is logged by default).
if [[ "${SPINE_WRK_LOG:-1}" == 0 ]]; then
  mkdir -p "$work/home"
  printf '[Main]\nlLogToFile = false\n' >"$work/home/RostaviaApp.ini"
fi
# SPINE_WRK_NET=N runs the HTTP side on N threads (vx.ini NetworkThreads; default one per core).
if [[ -n "${SPINE_WRK_NET:-}" ]]; then
  mkdir -p "$work/home"
  printf '[qxcgi]\nNetworkThreads = %s\n' "$SPINE_WRK_NET" >"$work/home/vx.ini"
fi
"$build/app/rostavia" serve --home "$work/home" --port "$port_rostavia" --mode "$mode" --workers "$pool" \
  >"$work/rostavia.log" 2>&1 &
pids+=($!)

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
  if curl -fsS -o /dev/null "http://127.0.0.1:$port_rostavia/hello.xyz?hello" 2>/dev/null &&
     curl -fsS -o /dev/null "http://127.0.0.1:$port_nginx/" 2>/dev/null; then break; fi
  sleep 0.1
done

run() {
  wrk -t"$threads" -c64 -d10s "$1" | tee "$work/wrk.out" >&2
  awk '/Requests\/sec/ {print $2}' "$work/wrk.out"
}
echo "== rostavia serve ($mode, pool $pool): minimal dynamic page" >&2
r=$(run "http://127.0.0.1:$port_rostavia/hello.xyz?hello")
echo "== nginx return 200" >&2
n=$(run "http://127.0.0.1:$port_nginx/")
ratio=$(awk -v r="$r" -v n="$n" 'BEGIN { printf "%.0f", 100 * r / n }')
echo "cores=$(nproc) load=$(cut -d' ' -f1 /proc/loadavg) mode=$mode pool=$pool net=${SPINE_WRK_NET:-cores} log=${SPINE_WRK_LOG:-1} rostavia_rps=$r nginx_rps=$n ratio=${ratio}%"
