#!/usr/bin/env bash
# RostaviaApp behind nginx over FastCGI (`rostavia fcgi`) beside the same start directory served
# by `rostavia serve`, and, when PEERS_DIR names the peer stack (nginx + PHP-FPM + SQLite; needs
# root and installs its packages), beside its members.php and hello.php, in one run: wrk on the
# member list (QueryMembers.drav POST with a logged-in DRAV cookie and its form token) and the
# minimal page (an unhandled-request page), the pairs interleaved in every round. nginx runs as
# nobody when the script runs as root.
# Usage: bench/fcgi_wrk.sh [build dir] [pool size: serve workers and fcgi responders]
# Env: FCGI_WRK_PORT (18571), FCGI_WRK_MEMBERS (1000), FCGI_WRK_THREADS (4), FCGI_WRK_CONNS (64),
#      FCGI_WRK_SECONDS (10), FCGI_WRK_REPS (1), PEERS_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pool=${2:-$(nproc)}
port=${FCGI_WRK_PORT:-18571}
nginx_port=$((port + 1))
peer_port=$((port + 2))
members=${FCGI_WRK_MEMBERS:-1000}
threads=${FCGI_WRK_THREADS:-4}
conns=${FCGI_WRK_CONNS:-64}
seconds=${FCGI_WRK_SECONDS:-10}
reps=${FCGI_WRK_REPS:-1}
source bench/wrk_common.sh
need wrk curl nginx
peer_started=0
wrk_before_cleanup() {
  [[ -f $work/nginx/nginx.pid ]] && kill -QUIT "$(cat "$work/nginx/nginx.pid")" 2>/dev/null
  [[ $peer_started == 1 ]] && PORT=$peer_port "$work/peers/stop.sh" >/dev/null 2>&1
  return 0
}
chmod 755 "$work"  # nginx's account reaches its own folder below it

start_rostavia "$work/rostavia.log" "http://127.0.0.1:$port/QueryMembers.drav" \
  --home "$work/home" --port "$port" --mode workers --workers "$pool" --sample-members "$members"
password=$(sed -n 's/.*with the password \([^ ]*\) .*/\1/p' "$work/rostavia.log")
[[ -n $password ]] || { echo "fcgi_wrk: no sample password in the server's output" >&2; exit 1; }

# The same start directory over FastCGI on a Unix socket (as the PHP peer's), behind nginx.
mkdir -p "$work/fcgi"
chmod 755 "$work/fcgi"
socket=$work/fcgi/rostavia.sock
"$build/programs/rostavia" fcgi --socket "$socket" --home "$work/home" --workers "$pool" \
  >>"$work/fcgi.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S $socket ]] && break; sleep 0.1; done
[[ -S $socket ]] || { echo "fcgi_wrk: rostavia fcgi did not start" >&2; cat "$work/fcgi.log" >&2; exit 1; }
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  fastcgi_temp_path $work/nginx/fastcgi;
  proxy_temp_path $work/nginx/proxy;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    server_name 127.0.0.1;
    location / {
      include /etc/nginx/fastcgi_params;
      fastcgi_param HTTP_HOST \$http_host;
      fastcgi_pass unix:$socket;
    }
  }
}
CONF
nginx_cmd=(nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf")
if [[ $(id -u) == 0 ]]; then
  chown -R nobody:nogroup "$work/nginx"
  chgrp nogroup "$socket"  # the socket is 0660: nginx's group may connect
  nginx_cmd=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${nginx_cmd[@]}")
fi
"${nginx_cmd[@]}" &
pids+=($!)
fcgi_base="http://127.0.0.1:$nginx_port"
for _ in $(seq 300); do
  [[ $(curl -s -o /dev/null -w '%{http_code}' "$fcgi_base/QueryMembers.drav") == 200 ]] && break
  sleep 0.1
done

# One log-in serves both: the session table is the start directory's.
base="http://127.0.0.1:$port"
curl -fsS -c "$work/jar" -o "$work/login.html" --data "txtuserid=DEMO&txtpwd=$password" "$base/QueryMembers.drav"
cookie=$(awk '$6 == "DRAV" {print $7}' "$work/jar")
token=$(sed -n 's/.*name="vxFormToken" value="\([A-Za-z0-9]*\)".*/\1/p' "$work/login.html" | head -1)
body="m_lname=S&cboOutput=HTML&vxFormToken=$token"
for b in "$base" "$fcgi_base"; do
  curl -fsS -b "DRAV=$cookie" --data "$body" "$b/QueryMembers.drav" >"$work/list.html"
  rows=$(grep -c ">Edit</a>" "$work/list.html" || true)
  [[ $rows -gt 0 ]] || { echo "fcgi_wrk: no member rows from $b" >&2; cat "$work/fcgi.log" >&2; exit 1; }
done
cat >"$work/list.lua" <<LUA
request = function()
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded",
                                  ["Cookie"] = "DRAV=$cookie"}, "$body")
end
LUA

if [[ -n ${PEERS_DIR:-} ]]; then
  start_php_peer "S"
fi

# Prints "req/s p99_ms" of one wrk run; the full output goes to standard error.
run() {
  wrk -t"$threads" -c"$conns" -d"${seconds}s" --latency "$@" | tee "$work/wrk.out" >&2
  wrk_summary "$work/wrk.out"
}

serve_list=() fcgi_list=() php_list=() serve_hello=() fcgi_hello=() php_hello=()
loads=()
for rep in $(seq "$reps"); do
  loads+=("$(cut -d' ' -f1 /proc/loadavg)")
  echo "== $rep: member list, rostavia serve (workers $pool)" >&2
  serve_list+=("$(run -s "$work/list.lua" "$base/QueryMembers.drav")")
  echo "== $rep: member list, nginx + rostavia fcgi ($pool responders)" >&2
  fcgi_list+=("$(run -s "$work/list.lua" "$fcgi_base/QueryMembers.drav")")
  if [[ $peer_started == 1 ]]; then
    echo "== $rep: PHP-FPM members.php?last=S, $peer_rows rows" >&2
    php_list+=("$(run -H "Cookie: DRAV=$peer_cookie" "http://127.0.0.1:$peer_port/members.php?last=S")")
  fi
  echo "== $rep: minimal page, rostavia serve" >&2
  serve_hello+=("$(run "$base/hello.xyz?hello")")
  echo "== $rep: minimal page, nginx + rostavia fcgi" >&2
  fcgi_hello+=("$(run "$fcgi_base/hello.xyz?hello")")
  if [[ $peer_started == 1 ]]; then
    echo "== $rep: PHP-FPM hello.php" >&2
    php_hello+=("$(run "http://127.0.0.1:$peer_port/hello.php")")
  fi
done

rps() { printf '%s\n' "$@" | awk '{print $1}' | median; }
p99() { printf '%s\n' "$@" | awk '{print $2}' | median; }
line="cores=$(nproc) load=${loads[*]} pool=$pool reps=$reps rows=$rows"
line+=" serve_list_rps=$(rps "${serve_list[@]}") serve_list_p99_ms=$(p99 "${serve_list[@]}")"
line+=" fcgi_list_rps=$(rps "${fcgi_list[@]}") fcgi_list_p99_ms=$(p99 "${fcgi_list[@]}")"
line+=" serve_hello_rps=$(rps "${serve_hello[@]}") fcgi_hello_rps=$(rps "${fcgi_hello[@]}")"
if [[ $peer_started == 1 ]]; then
  line+=" php_list_rps=$(rps "${php_list[@]}") php_list_p99_ms=$(p99 "${php_list[@]}") php_rows=$peer_rows"
  line+=" php_hello_rps=$(rps "${php_hello[@]}")"
fi
echo "$line"
runs="runs (req/s p99_ms): serve list ${serve_list[*]} | fcgi list ${fcgi_list[*]} | serve hello ${serve_hello[*]} | fcgi hello ${fcgi_hello[*]}"
[[ $peer_started == 1 ]] && runs+=" | php list ${php_list[*]} | php hello ${php_hello[*]}"
printf '%s\n' "$runs" >&2
