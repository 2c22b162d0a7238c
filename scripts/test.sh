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

# The parsers that take outside input are fuzzed for 30 seconds each (clang's libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer); docs/testing.md gives the long runs.
if command -v clang++ >/dev/null 2>&1 && [[ "${VARNEX_SKIP_FUZZ:-}" != 1 ]]; then
  step "fuzz the input parsers, 30 seconds each"
  fuzz_dir=${VARNEX_FUZZ_BUILD_DIR:-build-fuzz}
  if [[ ! -f "$fuzz_dir/build.ninja" ]]; then
    CC=clang CXX=clang++ cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVARNEX_FUZZ=ON -DVARNEX_SANITIZE=ON -DVARNEX_BENCH=OFF >/dev/null || fail "configure the fuzz build"
  fi
  targets=$(ninja -C "$fuzz_dir" -t targets all | sed -n 's/^\([a-z_]*_fuzz\): .*/\1/p' | grep -v '^cmake_' | sort -u)
  [[ -n "$targets" ]] || fail "find the fuzz targets"
  # shellcheck disable=SC2086
  cmake --build "$fuzz_dir" --target $targets || fail "build the fuzz targets"
  ctest --test-dir "$fuzz_dir" -R '_fuzz_30s$' --output-on-failure -j "$(nproc)" || fail "fuzz the input parsers"
fi
echo "==> all tests passed"
