#!/usr/bin/env bash
# Load test on loopback: wrk (64 connections, 10 s) against `rostavia serve` for TestWebService
# (a SOAP request envelope posted to MemberService.qxsoap, answered by the default web service's
# own method) and for a service-script operation (CountMembers of the sample MemberService),
# each beside the minimal dynamic page in the same server run.
# Usage: bench/soap_wrk.sh [build dir] [mode: workers|threads] [pool size]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mode=${2:-workers}
pool=${3:-$(nproc)}
port=${SOAP_WRK_PORT:-18591}
threads=${SOAP_WRK_THREADS:-4}
source bench/wrk_common.sh
need wrk curl

envelope() {  # method, parameter element
  printf '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" xmlns:xsi="http://www.w3.org/1999/XMLSchema-instance" xmlns:xsd="http://www.w3.org/1999/XMLSchema"><SOAP-ENV:Body><m:%s xmlns:m="urn:rostavia:members">%s</m:%s></SOAP-ENV:Body></SOAP-ENV:Envelope>' "$1" "$2" "$1"
}

post_script() {  # file, body
  cat >"$1" <<LUA
wrk.method = "POST"
wrk.body = [[$2]]
wrk.headers["Content-Type"] = "text/xml; charset=utf-8"
wrk.headers["SOAPAction"] = "urn:rostavia:members"
LUA
}

run() {
  # Connections of the previous run may still count against the front's limit for a moment.
  sleep 2
  wrk -t"$threads" -c64 -d10s --latency "$@" | tee "$work/wrk.out" >&2
  echo "$(awk '/Requests\/sec/ {print $2}' "$work/wrk.out") $(awk '$1 == "99%" {print $2}' "$work/wrk.out")"
}

mkdir -p "$work/home"
start_rostavia "$work/rostavia.log" "http://127.0.0.1:$port/hello.xyz?hello" \
  --home "$work/home" --port "$port" --mode "$mode" --workers "$pool"
url="http://127.0.0.1:$port/MemberService.qxsoap"
test_body=$(envelope TestWebService '<name xsi:type="xsd:string">wrk</name>')
count_body=$(envelope CountMembers '<lastNamePrefix>S</lastNamePrefix>')
post_script "$work/test.lua" "$test_body"
post_script "$work/count.lua" "$count_body"
for body in "$test_body" "$count_body"; do
  answer=$(curl -fsS -H 'Content-Type: text/xml' --data-binary "$body" "$url")
  [[ "$answer" == *"Response>"* ]] || { echo "soap_wrk: no response envelope: $answer" >&2; exit 1; }
done

echo "== minimal dynamic page" >&2
read -r minimal minimal_p99 < <(run "http://127.0.0.1:$port/hello.xyz?hello")
echo "== TestWebService" >&2
read -r test_rps test_p99 < <(run -s "$work/test.lua" "$url")
echo "== CountMembers (service script)" >&2
read -r count_rps count_p99 < <(run -s "$work/count.lua" "$url")
stop_rostavia
echo "cores=$(nproc) load=\"$(cut -d' ' -f1-3 /proc/loadavg)\" mode=$mode pool=$pool" \
  "minimal=$minimal/$minimal_p99 TestWebService=$test_rps/$test_p99 CountMembers=$count_rps/$count_p99"
