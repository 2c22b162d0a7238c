#!/usr/bin/env bash
# The member list through nginx, in one run: to one `rostavia serve` node on the SQLite default,
# to one node on PostgreSQL, and to three nodes on the same PostgreSQL database, each node with
# its own start directory and W workers; the runs interleaved, REPS times. The database server
# and nginx run as an unprivileged user (nobody when run as root), on loopback ports.
# The request: GET QueryMembers.drav?m_lname=PREFIX with a logged-in cookie (the list's page
# links: session check and touch, the search, the table page, the request log).
# Usage: bench/scale_wrk.sh [build dir]
# Env: SCALE_WRK_MEMBERS (1000), SCALE_WRK_PREFIX (S), SCALE_WRK_WORKERS (4), SCALE_WRK_THREADS (4),
#      SCALE_WRK_CONNS (64), SCALE_WRK_SECONDS (10), SCALE_WRK_REPS (3), SCALE_WRK_SESSIONS (32).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
members=${SCALE_WRK_MEMBERS:-1000}
prefix=${SCALE_WRK_PREFIX:-S}
workers=${SCALE_WRK_WORKERS:-4}
threads=${SCALE_WRK_THREADS:-4}
conns=${SCALE_WRK_CONNS:-64}
seconds=${SCALE_WRK_SECONDS:-10}
reps=${SCALE_WRK_REPS:-3}
sessions=${SCALE_WRK_SESSIONS:-32}
source bench/wrk_common.sh
need wrk curl nginx psql
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort | tail -1)
[[ -x $pgbin/initdb ]] || { echo "scale_wrk: no PostgreSQL server under /usr/lib/postgresql" >&2; exit 1; }
as_user=()
[[ $(id -u) == 0 ]] && as_user=(runuser -u nobody --)
chmod 755 "$work"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# PostgreSQL in $work/pg.
mkdir -p "$work/pg"
[[ ${#as_user[@]} -gt 0 ]] && chown nobody "$work/pg"
"${as_user[@]}" "$pgbin/initdb" -D "$work/pg/data" -A trust -U postgres --no-sync >/dev/null
pg_port=$(free_port)
"${as_user[@]}" "$pgbin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w \
  -o "-p $pg_port -k $work/pg -c listen_addresses=127.0.0.1 -c max_connections=200" start >/dev/null
wrk_before_cleanup() {
  for n in "$work"/nginx-*; do
    [[ -f $n/nginx.pid ]] && kill "$(cat "$n/nginx.pid")" 2>/dev/null
  done
  "${as_user[@]}" "$pgbin/pg_ctl" -D "$work/pg/data" -m immediate -w stop >/dev/null 2>&1
  return 0
}
connect="host=127.0.0.1 port=$pg_port dbname=postgres user=postgres"

# The SQLite node's start directory with its sample members, copied into the database for the
# others (the same members on both back ends).
node_ports=()
start_node() {  # start_node HOME [SERVE-ARGS...]
  local port home=$1
  shift
  port=$(free_port)
  start_rostavia "$work/nodes.log" "http://127.0.0.1:$port/_health" \
    --home "$home" --host 127.0.0.1 --port "$port" --workers "$workers" "$@"
  node_ports+=("$port")
}
# Behind a balancer every connection comes from its address: the per-client limit goes up.
behind_balancer() { mkdir -p "$1" && printf '[qxcgi]\nMaxConnectionsPerClient = 1024\n' >"$1/vx.ini"; }
behind_balancer "$work/sqlite"
start_node "$work/sqlite" --sample-members "$members"
password=$(sed -n 's/.*with the password \([^ ]*\) .*/\1/p' "$work/nodes.log")
[[ -n $password ]] || { echo "scale_wrk: no sample password in the server's output" >&2; exit 1; }
"$build/programs/rostavia" sql-copy --home "$work/sqlite" --connect "$connect" >/dev/null
for n in 1 2 3; do
  behind_balancer "$work/pg-node-$n"
  printf '[Main]\ncSQLConnectString = %s\n' "$connect" >"$work/pg-node-$n/RostaviaApp.ini"
  start_node "$work/pg-node-$n"
done

# One nginx per set of nodes, as docs/scale.md has it.
start_nginx() {  # start_nginx NAME PORT...; its port in nginx_port
  local name=$1 dir="$work/nginx-$1" servers=""
  shift
  for p in "$@"; do servers+="    server 127.0.0.1:$p max_fails=3 fail_timeout=10s;"$'\n'; done
  mkdir -p "$dir"
  [[ ${#as_user[@]} -gt 0 ]] && chown nobody "$dir"
  nginx_port=$(free_port)
  cat >"$dir/nginx.conf" <<CONF
worker_processes 4;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 1000; }
http {
  access_log off;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  upstream rostavia {
$servers    keepalive 64;
  }
  server {
    listen 127.0.0.1:$nginx_port;
    location / {
      proxy_pass http://rostavia;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host \$http_host;
      proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
      proxy_next_upstream error timeout http_502 http_503 http_504;
      proxy_next_upstream_tries 2;
    }
  }
}
CONF
  "${as_user[@]}" nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log"
  for _ in $(seq 100); do
    curl -fsS -o /dev/null "http://127.0.0.1:$nginx_port/_health" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "scale_wrk: nginx $name did not answer" >&2
  cat "$dir/error.log" >&2
  exit 1
}
start_nginx sqlite1 "${node_ports[0]}"
sqlite1=$nginx_port
start_nginx pg1 "${node_ports[1]}"
pg1=$nginx_port
start_nginx pg3 "${node_ports[1]}" "${node_ports[2]}" "${node_ports[3]}"
pg3=$nginx_port

# A logged-in cookie through each front (sessions on the database hold on every node).
log_in() {  # log_in PORT: prints the DRAV cookie
  rm -f "$work/jar"
  curl -fsS -c "$work/jar" -o /dev/null "http://127.0.0.1:$1/QueryMembers.drav"
  curl -fsS -b "$work/jar" -c "$work/jar" -o "$work/login.html" -H "Origin: http://127.0.0.1:$1" \
    --data-urlencode "txtuserid=DEMO" --data-urlencode "txtpwd=$password" "http://127.0.0.1:$1/QueryMembers.drav"
  awk '$6 == "DRAV" {print $7}' "$work/jar"
}
# The replies' statuses, counted by each wrk thread and summed at the end.
cat >"$work/statuses.lua" <<'LUA'
local threads = {}
function setup(thread) table.insert(threads, thread) end
local n = 0
function init(args) statuses = {} end
function request()
  n = n % #cookies + 1
  return wrk.format("GET", nil, {["Cookie"] = cookies[n]})
end
function response(status, headers, body) statuses[status] = (statuses[status] or 0) + 1 end
function done(summary, latency, requests)
  local total = {}
  for _, t in ipairs(threads) do
    for k, v in pairs(t:get("statuses")) do total[k] = (total[k] or 0) + v end
  end
  for k, v in pairs(total) do io.write(string.format("status %d: %d\n", k, v)) end
end
LUA

# Requests spread over SESSIONS log-ins, as many people's would be: one session's row is
# touched by each of its requests, and on the database those touches of one row queue.
declare -A rows
for front in sqlite1 pg1 pg3; do
  port=${!front}
  {
    echo 'cookies = {'
    for _ in $(seq "$sessions"); do echo "  \"DRAV=$(log_in "$port")\","; done
    echo '}'
  } >"$work/$front.lua"
  first=$(sed -n '2s/.*"DRAV=\([^"]*\)".*/\1/p' "$work/$front.lua")
  curl -fsS -b "DRAV=$first" -o "$work/list.html" "http://127.0.0.1:$port/QueryMembers.drav?m_lname=$prefix"
  rows[$front]=$(grep -c ">Edit</a>" "$work/list.html" || true)
  [[ ${rows[$front]} -gt 0 ]] || { echo "scale_wrk: $front lists no members; the log-in failed?" >&2; exit 1; }
  cat "$work/statuses.lua" >>"$work/$front.lua"
done

# Prints "req/s p99_ms" of one wrk run; the full output goes to standard error.
run() {
  wrk -t"$threads" -c"$conns" -d"${seconds}s" --latency "$@" | tee "$work/wrk.out" >&2
  awk '/Requests\/sec/ {r = $2}
       $1 == "99%" {v = $2; u = v; sub(/[a-z]+$/, "", v); sub(/^[0-9.]+/, "", u);
                    p = (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : v}
       /^status [^2]/ {bad = bad " " $2 $3}
       END {printf "%s %.2f%s\n", r, p, bad ? " statuses" bad : ""}' "$work/wrk.out"
}

echo "cores: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg); $members members, ${rows[pg1]} listed;" \
  "$workers workers a node; $sessions sessions; wrk -t$threads -c$conns -d${seconds}s"
declare -A results
for rep in $(seq "$reps"); do
  for front in sqlite1 pg1 pg3; do
    echo "== $rep: $front" >&2
    r=$(run -s "$work/$front.lua" "http://127.0.0.1:${!front}/QueryMembers.drav?m_lname=$prefix")
    results[$front]+="$r"$'\n'
    echo "$rep $front: $r req/s p99 ms (load $(cut -d' ' -f1 /proc/loadavg))"
  done
done
for front in sqlite1 pg1 pg3; do
  rps=$(printf '%s' "${results[$front]}" | awk '{print $1}' | median)
  p99=$(printf '%s' "${results[$front]}" | awk '{print $2}' | median)
  echo "median $front: $rps req/s, p99 $p99 ms"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
# What the nodes said (errors, the database's complaints), for the record.
echo "node log lines: $(wc -l <"$work/nodes.log")" >&2
sort "$work/nodes.log" | uniq -c | sort -rn | head -5 >&2
for n in "$work"/nginx-*; do
  [[ -s $n/error.log ]] && { echo "${n##*/}:" >&2; cut -c1-300 "$n/error.log" | sort | uniq -c | sort -rn | head -3 >&2; }
done
for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null || echo "node pid $p is gone" >&2; done
