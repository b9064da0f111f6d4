#!/usr/bin/env bash
# The layers of the program as its includes show them: the top (src/app/, entered from
# src/main.cpp) sits above every subsystem and no subsystem includes it; the ground services
# (src/core/) and the stand-in machine (src/platform/) include nothing above them; and no unit
# (a header with its source) reaches itself again through the includes of other units.
#   layers_check.sh SOURCE_DIR
set -euo pipefail
cd "$1/src"

# "file included" for every include of the system's own headers.
edges=$(grep -r --include='*.h' --include='*.cpp' -o '^#include "[^"]*"' . |
  sed -e 's|^\./||' -e 's|:#include "| |' -e 's|"$||')
status=0

top=$(awk '$2 ~ /^app\// && $1 !~ /^app\// && $1 != "main.cpp"' <<<"$edges")
if [ -n "$top" ]; then
  echo "layers_check: a subsystem includes the top (src/app/):" >&2
  echo "$top" >&2
  status=1
fi

ground=$(awk '$1 ~ /^(core|platform)\// && $2 !~ /^(core|platform)\//' <<<"$edges")
if [ -n "$ground" ]; then
  echo "layers_check: a ground service or the machine includes a layer above it:" >&2
  echo "$ground" >&2
  status=1
fi

# Unit include cycles, found by tsort. Known and left as it is: glyph_define and
# glyph_set_release invalidate the accent cache that is built from the glyph set.
units=$(sed -e 's|\.[a-z]*\( \)|\1|' -e 's|\.[a-z]*$||' <<<"$edges" | awk '$1 != $2' |
  grep -vx 'text/glyph_set text/accent' || true)
if ! loops=$(tsort <<<"$units" 2>&1 >/dev/null) || [ -n "$loops" ]; then
  echo "layers_check: units that include each other:" >&2
  echo "$loops" >&2
  status=1
fi
exit $status
