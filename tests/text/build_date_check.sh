#!/usr/bin/env bash
# The build date's header as cmake/build_date_write.cmake writes it: for each SOURCE_DATE_EPOCH
# of a table, the date and time in UTC that GNU date gives for it, "DD/MM/YYYY - HH:MM"; the
# header is left untouched when its text would not change, and rewritten when the date does.
#   build_date_check.sh SOURCE_DIR
set -euo pipefail
script=$(realpath "$1")/cmake/build_date_write.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
header=$work/build_date.h
failures=0

written() { sed -n 's/^#define CORVANDEL_BUILD_DATE_TEXT "\(.*\)"$/\1/p' "$header"; }

# A single-digit day and month, the last minute of a year and the first of the next, a leap
# day, and the seconds dropped (not rounded).
for epoch in 1799119946 1798761599 1798761600 1835395199 1709208059 0; do
  SOURCE_DATE_EPOCH=$epoch cmake -DOUTPUT="$header" -P "$script"
  expected=$(date -u -d "@$epoch" '+%d/%m/%Y - %H:%M')
  if [ "$(written)" != "$expected" ]; then
    echo "build_date_check: SOURCE_DATE_EPOCH=$epoch gave \"$(written)\", not \"$expected\"" >&2
    failures=$((failures + 1))
  fi
done

# The same date again leaves the file as it was (the build then compiles nothing).
SOURCE_DATE_EPOCH=1799119946 cmake -DOUTPUT="$header" -P "$script"
touch -d '2000-01-01' "$header"
SOURCE_DATE_EPOCH=1799119950 cmake -DOUTPUT="$header" -P "$script"  # the same minute
if [ "$(stat -c %Y "$header")" != "$(date -d '2000-01-01' +%s)" ]; then
  echo "build_date_check: the same date rewrote the header" >&2
  failures=$((failures + 1))
fi
SOURCE_DATE_EPOCH=1799120006 cmake -DOUTPUT="$header" -P "$script"  # the next minute
if [ "$(written)" != "05/01/2027 - 03:33" ]; then
  echo "build_date_check: a new minute did not rewrite the header (\"$(written)\")" >&2
  failures=$((failures + 1))
fi

[ $failures -eq 0 ] && echo "build_date_check: all dates as expected"
exit $((failures > 0))
