#!/usr/bin/env bash
# Formats the tracked C++ files under src, tests, bench, tools and fuzz with clang-format 14
# and the repository's .clang-format. With --check nothing is changed: the files that are not
# formatted are listed and the exit status is 1.
#   tools/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
format=clang-format-14  # another version formats some lines otherwise
if ! command -v "$format" >/dev/null; then
  echo "format.sh: $format is missing (tools/install-deps.sh test installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
case "${1:-}" in
  --check)
    unformatted=()
    for f in "${files[@]}"; do
      if ! "$format" --style=file "$f" | cmp -s - "$f"; then unformatted+=("$f"); fi
    done
    if [ "${#unformatted[@]}" -gt 0 ]; then
      echo "format.sh: not formatted (run tools/format.sh):"
      printf '  %s\n' "${unformatted[@]}"
      exit 1
    fi
    ;;
  "")
    "$format" --style=file -i "${files[@]}"
    ;;
  *)
    echo "usage: tools/format.sh [--check]" >&2
    exit 2
    ;;
esac
