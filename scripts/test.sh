#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test.
set -uo pipefail
cd "$(dirname "$0")/.."
step() { echo "==> $1"; }
fail() { echo "FAILED at step: $1" >&2; exit 1; }

step "install packages"
scripts/install-deps.sh --test || fail "install packages"
step "build"
scripts/build.sh || fail "build"
step "run tests"
build_dir=${VARNEX_BUILD_DIR:-build}
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" || fail "run tests"
echo "==> all tests passed"
