#!/usr/bin/env bash
# The layers of the program as its includes show them, against the rows of
# tests/layers/rows.txt (top row first): no unit includes a row above its own, no unit includes
# a unit of another folder of its own row, and no unit (a header with its source) reaches
# itself again through the includes of other units.
#   layers_check.sh SOURCE_DIR [ROWS_FILE]
# The rows file defaults to SOURCE_DIR/tests/layers/rows.txt; the includes are read from
# SOURCE_DIR/src.
set -euo pipefail
rows_file=$(realpath "${2:-$1/tests/layers/rows.txt}")
cd "$1/src"

# "file included" for every include of the system's own headers (those in src/: a header the
# build writes, such as build_date.h, is no unit of a layer).
files=$(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||')
edges=$(grep -r --include='*.h' --include='*.cpp' -o '^#include "[^"]*"' . |
  sed -e 's|^\./||' -e 's|:#include "| |' -e 's|"$||' |
  awk 'NR == FNR { have[$1]; next } $2 in have' <(echo "$files") - || true)
status=0

# Each include's two ends placed in their rows: "row_from folder_from row_to folder_to file to".
# A file's folder is the longest folder named in the rows that holds it; main.cpp and the other
# files of src/ itself are the folder ".".
placed=$(awk -v rows="$rows_file" '
  BEGIN {
    n = 0
    while ((getline line < rows) > 0) {
      sub(/#.*/, "", line)
      k = split(line, f, /[ \t]+/)
      named = 0
      for (i = 1; i <= k; ++i) {
        if (f[i] == "") continue
        named = 1
        if (f[i] != "main.cpp") row_of[f[i]] = n
      }
      if (named) ++n
    }
    if (n == 0) { print "layers_check: no rows in " rows > "/dev/stderr"; exit 2 }
  }
  function folder(path,   d) {
    d = path
    while (d ~ /\//) {
      sub(/\/[^\/]*$/, "", d)
      if (d in row_of) return d
    }
    return (path ~ /\//) ? "?" : "."
  }
  {
    a = folder($1); b = folder($2)
    if (a == "?" || b == "?") { print "unplaced", $1, $2; next }
    print row_of[a], a, row_of[b], b, $1, $2
  }' <<<"$edges")

unplaced=$(awk '$1 == "unplaced" { print $2, $3 }' <<<"$placed")
if [ -n "$unplaced" ]; then
  echo "layers_check: a folder that no row names:" >&2
  echo "$unplaced" >&2
  status=1
fi

upward=$(awk '$1 != "unplaced" && $3 < $1 { print $5, $6 }' <<<"$placed")
if [ -n "$upward" ]; then
  echo "layers_check: a unit includes a row above its own:" >&2
  echo "$upward" >&2
  status=1
fi

within=$(awk '$1 != "unplaced" && $3 == $1 && $2 != $4 { print $5, $6 }' <<<"$placed")
if [ -n "$within" ]; then
  echo "layers_check: a unit includes another folder of its own row:" >&2
  echo "$within" >&2
  status=1
fi

# Unit include cycles, found by tsort. Known and left as it is: glyph_define and
# glyph_set_release invalidate the accent cache that is built from the glyph set.
units=$(sed -e 's|\.[a-z]*\( \)|\1|' -e 's|\.[a-z]*$||' <<<"$edges" | awk 'NF == 2 && $1 != $2' |
  grep -vx 'text/glyph_set text/accent' || true)
if ! loops=$(tsort <<<"$units" 2>&1 >/dev/null) || [ -n "$loops" ]; then
  echo "layers_check: units that include each other:" >&2
  echo "$loops" >&2
  status=1
fi
exit $status
