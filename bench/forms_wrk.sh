#!/usr/bin/env bash
# Load test of the member form's post-back on loopback: wrk against `rostavia serve`, POSTs to
# MemberForm.drav with a logged-in DRAV cookie (session check, the form class made, posted values
# applied, the Click run, the page rendered in JavaScript). Next (reads only) and Save (writes the
# member table) are measured in turn.
# Usage: bench/forms_wrk.sh [build dir] [mode: workers|threads] [pool size]
# Env: FORMS_WRK_PORT (18571), FORMS_WRK_THREADS (4), FORMS_WRK_CONNS (16), FORMS_WRK_SECONDS (5).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mode=${2:-workers}
pool=${3:-4}
port=${FORMS_WRK_PORT:-18571}
threads=${FORMS_WRK_THREADS:-4}
conns=${FORMS_WRK_CONNS:-16}
seconds=${FORMS_WRK_SECONDS:-5}
source bench/wrk_common.sh
need wrk curl
start_rostavia "$work/rostavia.log" "http://127.0.0.1:$port/QueryMembers.drav" \
  --home "$work/home" --port "$port" --mode "$mode" --workers "$pool" --sample-members 100
password=$(sed -n 's/.*with the password \([^ ]*\) .*/\1/p' "$work/rostavia.log")
[[ -n $password ]] || { echo "forms_wrk: no sample password in the server's output" >&2; exit 1; }
base="http://127.0.0.1:$port"
curl -fsS -c "$work/jar" -o /dev/null "$base/QueryMembers.drav"
curl -fsS -b "$work/jar" -o /dev/null --data "txtuserid=DEMO&txtpwd=$password" "$base/QueryMembers.drav"
cookie=$(awk '$6 == "DRAV" {print $7}' "$work/jar")

measure() {
  local event=$1 body
  body="txtEventAction=$event&pgfMain_Page1_txtFName=Bench&pgfMain_Page2_txtCity=Loadtown&pgfMain_ActivePage=2"
  curl -fsS -b "DRAV=$cookie" --data "$body" "$base/MemberForm.drav?ID=12" >"$work/page.html"
  grep -q 'ID="CMDSAVE"' "$work/page.html" || { echo "forms_wrk: no member form in the reply" >&2; exit 1; }
  cat >"$work/post.lua" <<LUA
request = function()
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded",
                                  ["Cookie"] = "DRAV=$cookie"}, "$body")
end
LUA
  wrk -t"$threads" -c"$conns" -d"${seconds}s" --latency -s "$work/post.lua" "$base/MemberForm.drav?ID=12" \
    >"$work/wrk.out"
  awk -v e="$event" '/Requests\/sec/ {r = $2} $1 == "99%" {p = $2} /Non-2xx/ {bad = $4}
       END {printf "%s rps=%s p99=%s%s\n", e, r, p, bad ? " non2xx=" bad : ""}' "$work/wrk.out"
}
echo "cores=$(nproc) load=$(cut -d' ' -f1 /proc/loadavg) mode=$mode pool=$pool"
measure CMDNEXT_CLICK
measure CMDSAVE_CLICK
stop_rostavia
