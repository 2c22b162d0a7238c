#!/usr/bin/env bash
# Load test of RostaviaApp's member list on loopback: wrk against `rostavia serve` for the
# member list (QueryMembers.drav POST with a logged-in DRAV cookie: session check and save,
# query, table page, request log) and the minimal page, and, when PEERS_DIR names the peer
# stack (nginx + PHP-FPM + SQLite; needs root and installs its packages), its members.php page
# in the same run; when GO_PEER_DIR names the Go peer (net/http + SQLite, the same page byte for
# byte; its build.sh installs Go), its /members page too. Each run prints every figure and the
# ratios of the member list to each peer.
# The same work on every side: the peers list all 57 of their 1,000 members whose last name
# starts with S on one page; rostavia gets 1,140 sample members, of which 57 match S (its twenty
# last names take turns), and shows the whole list on one page (nMembersPerPage = 0). The run
# prints the rows of each page and warns when they differ.
# Usage: bench/app_wrk.sh [build dir] [mode: workers|threads] [pool size]
# Env: APP_WRK_PORT (18561), APP_WRK_MEMBERS (1140), APP_WRK_PER_PAGE (0: one page),
#      APP_WRK_PREFIX (S), APP_WRK_THREADS (4),
#      APP_WRK_CONNS (64), APP_WRK_SECONDS (10), APP_WRK_REPS (1), PEERS_DIR, GO_PEER_DIR.
# Diagnostics: APP_WRK_LOG=0 measures without the request log; APP_WRK_SESSIONS=N logs in N times
# and spreads the requests over those sessions (by default every request uses one session, as
# the PHP page's run does).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mode=${2:-workers}
pool=${3:-$(nproc)}
port=${APP_WRK_PORT:-18561}
peer_port=$((port + 1))
go_port=$((port + 2))
members=${APP_WRK_MEMBERS:-1140}
per_page=${APP_WRK_PER_PAGE:-0}
prefix=${APP_WRK_PREFIX:-S}
threads=${APP_WRK_THREADS:-4}
conns=${APP_WRK_CONNS:-64}
seconds=${APP_WRK_SECONDS:-10}
reps=${APP_WRK_REPS:-1}
source bench/wrk_common.sh
need wrk curl
peer_started=0 go_started=0
wrk_before_cleanup() {
  [[ $peer_started == 1 ]] && PORT=$peer_port "$work/peers/stop.sh" >/dev/null 2>&1
  [[ $go_started == 1 ]] && RUN_DIR="$work/go-run" "$work/peers-go/stop.sh" >/dev/null 2>&1
  return 0
}

mkdir -p "$work/home"
{
  if [[ "${APP_WRK_LOG:-1}" == 0 ]]; then printf '[Main]\nlLogToFile = false\n'; fi
  printf '[RVProcess]\nnMembersPerPage = %s\n' "$per_page"
} >"$work/home/RostaviaApp.ini"
start_rostavia "$work/rostavia.log" "http://127.0.0.1:$port/QueryMembers.drav" \
  --home "$work/home" --port "$port" --mode "$mode" --workers "$pool" --sample-members "$members"
password=$(sed -n 's/.*with the password \([^ ]*\) .*/\1/p' "$work/rostavia.log")
[[ -n $password ]] || { echo "app_wrk: no sample password in the server's output" >&2; exit 1; }

# Log in: the posted credentials open a session, whose id and form token come with the reply.
base="http://127.0.0.1:$port"
cookies=()
tokens=()
for n in $(seq "${APP_WRK_SESSIONS:-1}"); do
  rm -f "$work/jar"
  curl -fsS -c "$work/jar" -o "$work/login.html" --data "txtuserid=DEMO&txtpwd=$password" "$base/QueryMembers.drav"
  cookies+=("$(awk '$6 == "DRAV" {print $7}' "$work/jar")")
  tokens+=("$(sed -n 's/.*name="vxFormToken" value="\([A-Za-z0-9]*\)".*/\1/p' "$work/login.html" | head -1)")
done
cookie=${cookies[0]}
body="m_lname=$prefix&cboOutput=HTML"
curl -fsS -b "DRAV=$cookie" --data "$body&vxFormToken=${tokens[0]}" "$base/QueryMembers.drav" >"$work/list.html"
rows=$(grep -c ">Edit</a>" "$work/list.html" || true)
[[ $rows -gt 0 ]] || { echo "app_wrk: the member list shows no rows; the log-in failed?" >&2; exit 1; }

{
  echo 'local cookies = {'
  printf '  "DRAV=%s",\n' "${cookies[@]}"
  echo '}'
  echo 'local tokens = {'
  printf '  "%s",\n' "${tokens[@]}"
  echo '}'
  cat <<LUA
local n = 0
request = function()
  n = n % #cookies + 1
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded",
                                  ["Cookie"] = cookies[n]}, "$body&vxFormToken=" .. tokens[n])
end
LUA
} >"$work/list.lua"

if [[ -n ${PEERS_DIR:-} ]]; then
  start_php_peer "$prefix"
fi

if [[ -n ${GO_PEER_DIR:-} ]]; then
  # A copy with the PHP peer's database set-up beside it, as the Go peer expects.
  cp -r "$GO_PEER_DIR" "$work/peers-go"
  rm -rf "$work/peers-go/run" "$work/peers-go/bin" "$work/peers-go/results"
  setup_php=${PEERS_DIR:-$GO_PEER_DIR/../peers}/setup_db.php
  [[ -f $setup_php ]] || { echo "app_wrk: no setup_db.php beside the Go peer; set PEERS_DIR" >&2; exit 1; }
  need php
  (cd "$work/peers-go" && ./build.sh) >&2
  mkdir -p "$work/go-data"
  php "$setup_php" "$work/go-data" >&2
  RUN_DIR="$work/go-run" "$work/peers-go/start.sh" "$go_port" "$work/go-data" >&2
  go_started=1
  go_cookie=$(cat "$work/go-data/cookie.txt")
  curl -fsS -b "DRAV=$go_cookie" "http://127.0.0.1:$go_port/members?last=$prefix" >"$work/go.html"
  go_rows=$(grep -c ">Edit</a>" "$work/go.html" || true)
fi

# Prints "req/s p99_ms" of one wrk run; the full output goes to standard error.
run() {
  wrk -t"$threads" -c"$conns" -d"${seconds}s" --latency "$@" | tee "$work/wrk.out" >&2
  [[ $* == *"$port/"* ]] && awk '/requests in/ {print $1}' "$work/wrk.out" >>"$work/sent"
  wrk_summary "$work/wrk.out"
}

list=() hello=() php=() go=()
for rep in $(seq "$reps"); do
  echo "== $rep: rostavia serve ($mode, pool $pool): member list, $rows rows of $members" >&2
  list+=("$(run -s "$work/list.lua" "$base/QueryMembers.drav")")
  echo "== $rep: rostavia serve: minimal page" >&2
  hello+=("$(run "$base/hello.xyz?hello")")
  if [[ -n ${PEERS_DIR:-} ]]; then
    echo "== $rep: PHP-FPM members.php?last=$prefix, $peer_rows rows" >&2
    php+=("$(run -H "Cookie: DRAV=$peer_cookie" "http://127.0.0.1:$peer_port/members.php?last=$prefix")")
  fi
  if [[ -n ${GO_PEER_DIR:-} ]]; then
    echo "== $rep: Go /members?last=$prefix, $go_rows rows" >&2
    go+=("$(run -H "Cookie: DRAV=$go_cookie" "http://127.0.0.1:$go_port/members?last=$prefix")")
  fi
done

# Every answered request has its log record once the server has stopped (and flushed its log).
stop_rostavia
sent=$(awk '{n += $1} END {print n}' "$work/sent")
logged=$(sqlite3 "$work/home/qxRequestLog.db" "SELECT count(*) FROM data" 2>/dev/null || echo "?")
summary() { printf '%s\n' "$@" | awk '{print $1}' | median; }
p99() { printf '%s\n' "$@" | awk '{print $2}' | median; }
line="cores=$(nproc) load=$(cut -d' ' -f1 /proc/loadavg) mode=$mode pool=$pool reps=$reps log=${APP_WRK_LOG:-1} sessions=${APP_WRK_SESSIONS:-1}"
line+=" list_rps=$(summary "${list[@]}") list_p99_ms=$(p99 "${list[@]}") list_rows=$rows"
line+=" hello_rps=$(summary "${hello[@]}") hello_p99_ms=$(p99 "${hello[@]}") answered=$sent logged=$logged"
ratio() { awk -v a="$(summary "${list[@]}")" -v b="$1" 'BEGIN { printf "%.2f", a / b }'; }
if [[ ${#php[@]} -gt 0 ]]; then
  pr=$(summary "${php[@]}")
  line+=" php_rps=$pr php_p99_ms=$(p99 "${php[@]}") php_rows=$peer_rows ratio=$(ratio "$pr")"
fi
if [[ ${#go[@]} -gt 0 ]]; then
  gr=$(summary "${go[@]}")
  line+=" go_rps=$gr go_p99_ms=$(p99 "${go[@]}") go_rows=$go_rows ratio_go=$(ratio "$gr")"
fi
echo "$line"
for other in ${peer_rows:-} ${go_rows:-}; do
  [[ $other == "$rows" ]] || echo "app_wrk: the pages differ: rostavia lists $rows rows, a peer $other" >&2
done
runs="runs (req/s p99_ms): list ${list[*]} | hello ${hello[*]}"
[[ ${#php[@]} -gt 0 ]] && runs+=" | php ${php[*]}"
[[ ${#go[@]} -gt 0 ]] && runs+=" | go ${go[*]}"
printf '%s\n' "$runs" >&2
