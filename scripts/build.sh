#!/usr/bin/env bash
# Configures and builds the project into build/ (or $VARNEX_BUILD_DIR).
# Usage: scripts/build.sh [TARGET...]   (no target: everything, tests and benchmarks too)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VARNEX_BUILD_DIR:-build}
jobs=${VARNEX_JOBS:-$(nproc)}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build_dir" -j "$jobs" "${targets[@]}"
