#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/install-deps.sh [--test]   (--test adds what tests and benchmarks use)
set -euo pipefail

build_pkgs=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libmicrohttpd-dev libcurl4-openssl-dev libpugixml-dev libsimpleini-dev
  libpq-dev libcairo2-dev libpango1.0-dev libgd-dev libgsf-1-dev libcrypt-dev
  libfmt-dev libcli11-dev libfltk1.3-dev libfcgi-dev
  ghostscript poppler-utils
)
test_pkgs=(
  postgresql chromium chromium-driver clang clang-format libclang-rt-14-dev
  python3-xlrd python3-aiosmtpd sqlite3 lua5.4 wrk nginx curl nodejs php8.2-cli php8.2-soap openssl
  xvfb prometheus goaccess
)

want=("${build_pkgs[@]}")
if [[ "${1:-}" == "--test" ]]; then want+=("${test_pkgs[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# ccache speeds rebuilds when the machine offers it; its absence is no failure.
if ! command -v ccache >/dev/null 2>&1; then missing+=(ccache); fi

install_browser_packages() {
  # The browser tests drive Debian's Chromium through playwright-core from the npm registry.
  if [[ "${1:-}" == "--test" && ! -d tests/browser/node_modules/playwright-core ]]; then
    echo "install: npm packages for the browser tests"
    (cd tests/browser && npm install --no-audit --no-fund --no-package-lock --loglevel=error)
  fi
}
cd "$(dirname "$0")/.."

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "install: all packages present"
  install_browser_packages "${1:-}"
  exit 0
fi

echo "install: missing packages: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
install_browser_packages "${1:-}"
echo "install: done"
