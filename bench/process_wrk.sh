#!/usr/bin/env bash
# Load test on loopback: wrk (64 connections, 10 s) against `rostavia serve` for the member list
# (QueryMembers.drav, last names beginning with "S") with one session cookie on every request,
# so every request validates and saves the same session record.
# Usage: bench/process_wrk.sh [build dir] [mode: workers|threads] [pool size]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mode=${2:-threads}
pool=${3:-$(nproc)}
port=${PROCESS_WRK_PORT:-18571}
threads=${PROCESS_WRK_THREADS:-4}
connections=${PROCESS_WRK_CONNECTIONS:-64}
source bench/wrk_common.sh
need wrk curl

mkdir -p "$work/home"
password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
echo "$password" | "$build/programs/rostavia" passwd DEMO --home "$work/home" >/dev/null 2>&1
start_rostavia "$work/rostavia.log" "http://127.0.0.1:$port/hello.xyz?hello" \
  --home "$work/home" --port "$port" --mode "$mode" --workers "$pool"

# The log-in's reply names the session it starts and carries the list's form token.
curl -fsS -c "$work/jar" -o "$work/login.html" --data "txtuserid=DEMO&txtpwd=$password" \
  "http://127.0.0.1:$port/Login.drav"
cookie=$(awk '$6 == "DRAV" {print $7}' "$work/jar")
token=$(sed -n 's/.*name="vxFormToken" value="\([A-Za-z0-9]*\)".*/\1/p' "$work/login.html" | head -1)
body="m_lname=S&vxFormToken=$token"
rows=$(curl -fsS -b "DRAV=$cookie" --data "$body" "http://127.0.0.1:$port/QueryMembers.drav" |
       grep -c ">Edit</a>" || true)
[[ "$rows" -gt 0 ]] || { echo "process_wrk: the member list shows no rows; the log-in failed?" >&2; exit 1; }

cat >"$work/post.lua" <<LUA
wrk.method = "POST"
wrk.body = "$body"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.headers["Cookie"] = "DRAV=$cookie"
LUA
echo "== rostavia serve ($mode, pool $pool): member list, $rows rows, one session cookie" >&2
wrk -t"$threads" -c"$connections" -d10s --latency -s "$work/post.lua" \
  "http://127.0.0.1:$port/QueryMembers.drav" | tee "$work/wrk.out" >&2
rps=$(awk '/Requests\/sec/ {print $2}' "$work/wrk.out")
p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.out")
# Every request counts one hit of the session (its touches are written in batches), so the stored
# count is the number of requests answered, plus the log-in's.
hits=$(command -v sqlite3 >/dev/null &&
       sqlite3 "$(find "$work/home" -iname qxsession.db | head -1)" \
         "SELECT hits FROM data WHERE sessionid = '$cookie' AND _deleted = 0" 2>/dev/null || true)
echo "cores=$(nproc) mode=$mode pool=$pool connections=$connections rps=$rps p99=$p99 session_hits=${hits:-?}"
