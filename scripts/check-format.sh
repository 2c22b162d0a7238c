#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it under the tree's
# .clang-format. Another major version of clang-format formats some constructs differently, so
# the check runs only with the version the tree is kept in.
set -uo pipefail
cd "$(dirname "$0")/.."
kept_in=14
if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format: clang-format is not installed (scripts/install-deps.sh --test installs it)" >&2
  exit 1
fi
have=$(clang-format --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [[ $have != "$kept_in" ]]; then
  echo "check-format: clang-format $have here, the tree is kept in $kept_in: not checked"
  exit 0
fi
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
if [[ ${#files[@]} -eq 0 ]]; then
  echo "check-format: no source files (is this a git checkout?)" >&2
  exit 1
fi
if ! out=$(clang-format --dry-run -Werror "${files[@]}" 2>&1); then
  printf '%s\n' "$out" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u |
    sed 's/^/check-format: not formatted: /'
  echo "check-format: run clang-format -i on the files above" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files as clang-format $kept_in writes them"
