#!/usr/bin/env bash
# The layer check itself, on small trees of its own: a clean tree passes; each deliberate
# fault (an include of a row above, an include of another folder of the same row, two units
# that include each other, a folder no row names) fails with its own message.
#   layers_check_test.sh PATH/TO/layers_check.sh
set -euo pipefail
check=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The clean tree: three rows, the middle one of two folders, the top one including down.
clean() {
  local root=$1
  mkdir -p "$root/src/top" "$root/src/left" "$root/src/right" "$root/src/ground/sub"
  printf '# top first\ntop\nleft right  # one row\nground\n' >"$root/rows.txt"
  printf '#pragma once\n#include "left/a.h"\n#include "right/b.h"\n' >"$root/src/top/app.h"
  printf '#include "top/app.h"\n' >"$root/src/main.cpp"
  printf '#pragma once\n#include "ground/g.h"\n' >"$root/src/left/a.h"
  printf '#include "left/a.h"\n#include "left/a2.h"\n' >"$root/src/left/a.cpp"
  printf '#pragma once\n#include "ground/g.h"\n' >"$root/src/left/a2.h"
  printf '#pragma once\n#include "ground/sub/s.h"\n' >"$root/src/right/b.h"
  printf '#pragma once\n' >"$root/src/ground/g.h"
  printf '#pragma once\n#include "ground/g.h"\n' >"$root/src/ground/sub/s.h"
  mkdir -p "$root/src/stray"
  printf '#pragma once\n' >"$root/src/stray/x.h"  # included only by the case that names it
  printf '#include "top/written_by_the_build.h"\n' >>"$root/src/ground/g.h"  # not in src/
}

failures=0
# name | file to add | its text (empty: the clean tree) | what the check must say
while IFS='|' read -r name file text expected; do
  root="$work/$name"
  clean "$root"
  if [ -n "$file" ]; then printf '%b' "$text" >>"$root/src/$file"; fi
  if output=$("$check" "$root" "$root/rows.txt" 2>&1); then
    result=pass
  else
    result=fail
  fi
  if [ -z "$expected" ]; then
    if [ $result != pass ]; then
      echo "layers_check_test: $name: the check failed on a clean tree:" >&2
      echo "$output" >&2
      failures=$((failures + 1))
    fi
  elif [ $result != fail ] || ! grep -qF "$expected" <<<"$output"; then
    echo "layers_check_test: $name: expected a failure saying \"$expected\", got $result:" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
done <<'CASES'
clean|||
ground includes the top|ground/g.h|#include "top/app.h"\n|a unit includes a row above its own
a row includes the row above|left/a.cpp|#include "top/app.h"\n|a unit includes a row above its own
an include within a row|left/a.cpp|#include "right/b.h"\n|a unit includes another folder of its own row
a subfolder includes up|ground/sub/s.cpp|#include "right/b.h"\n|a unit includes a row above its own
two units of a folder in a cycle|ground/g.h|#include "ground/sub/s.h"\n|units that include each other
a folder no row names|left/a.cpp|#include "stray/x.h"\n|a folder that no row names
CASES

# The rows come from the file: with left and right in rows of their own, the same include is
# an include downward and passes.
root="$work/rows-read"
clean "$root"
printf '#include "right/b.h"\n' >>"$root/src/left/a.cpp"
printf 'top\nleft\nright\nground\n' >"$root/rows.txt"
if ! output=$("$check" "$root" "$root/rows.txt" 2>&1); then
  echo "layers_check_test: the rows file's order is not what the check used:" >&2
  echo "$output" >&2
  failures=$((failures + 1))
fi

if [ $failures -gt 0 ]; then
  echo "layers_check_test: $failures case(s) failed" >&2
  exit 1
fi
echo "layers_check_test: all cases as expected"
