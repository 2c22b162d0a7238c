#!/usr/bin/env bash
# Fails when a source file includes a header of a folder below its own in the layer table of
# docs/architecture.md, or lives in a folder the table does not list.
set -uo pipefail
cd "$(dirname "$0")/.."

layers=$(sed -n 's/^| `\([a-z/]*\)` | .*/\1/p' docs/architecture.md)
if [[ -z $layers ]]; then
  echo "check-layering: no layer table in docs/architecture.md" >&2
  exit 1
fi

mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.cc' '*.hpp')
if [[ ${#files[@]} -eq 0 ]]; then
  echo "check-layering: no source files (is this a git checkout?)" >&2
  exit 1
fi
# One line per file ("FILE") and per include of a rooted header ("FILE HEADER").
{
  printf '%s\n' "${files[@]}"
  grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/[^"]*"' "${files[@]}" |
    sed 's/^\([^:]*\):[^"]*"\([^"]*\)".*/\1 \2/'
} | awk -v layers="$layers" '
  BEGIN { n = split(layers, order, "\n"); for (i = 1; i <= n; i++) rank[order[i]] = i }
  # The layer of a path: the longest listed folder it lies in.
  function layer(path,   best, i) {
    best = 0
    for (i = 1; i <= n; i++)
      if (index(path, order[i] "/") == 1 && (best == 0 || length(order[i]) > length(order[best]))) best = i
    return best
  }
  NF == 1 {
    if (layer($1) == 0) { print "check-layering: " $1 " is in a folder the layer table does not list"; bad++ }
    next
  }
  {
    own = layer($1); theirs = layer($2)
    if (own > 0 && theirs > own) {
      print "check-layering: " $1 " (" order[own] ") includes " $2 " (" order[theirs] ", further down)"
      bad++
    }
  }
  END {
    if (bad) { print "check-layering: " bad " include(s) or file(s) against the layer table" > "/dev/stderr"; exit 1 }
    print "check-layering: " n " layers, no include against them"
  }'
