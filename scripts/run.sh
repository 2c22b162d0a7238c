#!/usr/bin/env bash
# The run command: installs what is missing, builds the program, and serves RostaviaApp on
# http://127.0.0.1:8080/ (start directory: ./rostavia-home unless ROSTAVIA_HOME says otherwise).
# Arguments go to `rostavia serve` (for example --port 8081); the program prints the address it
# really serves.
set -uo pipefail
cd "$(dirname "$0")/.."
step() { echo "==> $1"; }
fail() { echo "FAILED at step: $1" >&2; exit 1; }

step "install packages"
scripts/install-deps.sh || fail "install packages"
step "build rostavia"
scripts/build.sh rostavia || fail "build rostavia"
build_dir=${VARNEX_BUILD_DIR:-build}
home=${ROSTAVIA_HOME:-$PWD/rostavia-home}
step "serve RostaviaApp from $home (Ctrl-C stops it)"
exec "$build_dir/programs/rostavia" serve --home "$home" "$@"
