#!/usr/bin/env bash
# Load test on loopback: wrk (64 connections, 10 s) against `rostavia serve` for a script page
# in script mode 3 (converted in memory and interpreted on every request) and mode 2 (the page
# compiled beforehand), each beside the minimal dynamic page in the same server run.
# Requests carry the cookies of 64 live sessions in turn, as returning visitors would; a request
# without a cookie would start a new session each time.
# Usage: bench/script_wrk.sh [build dir] [mode: workers|threads] [pool size]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mode=${2:-workers}
pool=${3:-$(nproc)}
port=${SCRIPT_WRK_PORT:-18481}
threads=${SCRIPT_WRK_THREADS:-4}
source bench/wrk_common.sh
need wrk curl

home="$work/home"
mkdir -p "$home/wwwroot"
cat >"$home/wwwroot/bench.vxs" <<'PAGE'
<html><head><title>Script page</title></head><body>
<h1>Rows for <%= request.GetServerName() %></h1>
<% FOR lnRow = 1 TO 10 %>
<p>Row <%= lnRow %> of 10, session <%= session.cSessionId %></p>
<% ENDFOR %>
</body></html>
PAGE

settings() {
  printf '[Main]\nnScriptMode = %s\n' "$1" >"$home/RostaviaApp.ini"
  # SCRIPT_WRK_LOG=0 measures without the request log (every request is logged by default).
  if [[ "${SCRIPT_WRK_LOG:-1}" == 0 ]]; then printf 'lLogToFile = false\n' >>"$home/RostaviaApp.ini"; fi
}

# 64 sessions, one cookie each, used in turn by the requests of every wrk thread.
make_sessions() {
  local ids=()
  for _ in $(seq 64); do
    ids+=("$(curl -fsS -o /dev/null -D - "http://127.0.0.1:$port/bench.vxs" |
      sed -n 's/^Set-Cookie: QXSESSIONID=\([A-Za-z0-9]*\).*/\1/p')")
  done
  {
    printf 'local ids = {'
    printf '"%s",' "${ids[@]}"
    printf '}\nlocal n = 0\n'
    printf 'request = function()\n  n = n + 1\n'
    printf '  return wrk.format(nil, nil, {Cookie = "QXSESSIONID=" .. ids[n %% #ids + 1]})\nend\n'
  } >"$work/cookies.lua"
}

run() {
  # Connections of the previous run may still count against the front's limit for a moment.
  sleep 2
  wrk -t"$threads" -c64 -d10s "$@" | tee "$work/wrk.out" >&2
  awk '/Requests\/sec/ {print $2}' "$work/wrk.out"
}

check_page() {
  local body
  body=$(curl -fsS "http://127.0.0.1:$port/bench.vxs")
  [[ "$body" == *"Row 10 of 10"* ]] || { echo "script_wrk: the page did not run: $body" >&2; exit 1; }
}

declare -A rps
for script_mode in 3 2; do
  settings "$script_mode"
  if [[ "$script_mode" == 2 ]]; then
    "$build/programs/varnex" compile "$home/wwwroot/bench.vxs" >&2
  fi
  start_rostavia "$work/rostavia.log" "http://127.0.0.1:$port/hello.xyz?hello" \
    --home "$home" --port "$port" --mode "$mode" --workers "$pool"
  check_page
  make_sessions
  echo "== mode $script_mode: minimal dynamic page" >&2
  rps[minimal$script_mode]=$(run "http://127.0.0.1:$port/hello.xyz?hello")
  echo "== mode $script_mode: script page bench.vxs" >&2
  rps[page$script_mode]=$(run -s "$work/cookies.lua" "http://127.0.0.1:$port/bench.vxs")
  stop_rostavia
done
echo "cores=$(nproc) load=\"$(cut -d' ' -f1-3 /proc/loadavg)\" mode=$mode pool=$pool log=${SCRIPT_WRK_LOG:-1}" \
  "mode3_page_rps=${rps[page3]} mode3_minimal_rps=${rps[minimal3]}" \
  "mode2_page_rps=${rps[page2]} mode2_minimal_rps=${rps[minimal2]}"
