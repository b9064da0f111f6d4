#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a user gets: exactly the expected
# files, a program that answers --version from its installed place and, in a build with the
# export module, finds the module there (a FLAC recording), a desktop entry that validates, a
# man page that renders without a warning and an AppStream file of this version.
#   install_check.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/corvandel
share/applications/corvandel.desktop
share/doc/corvandel/LICENSE
share/doc/corvandel/README.md"
for size in 16 24 32 48 64 128 256; do
  expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/corvandel.png"
done
expected+=$'\n'"share/man/man6/corvandel.6"
expected+=$'\n'"share/metainfo/org.corvandel.corvandel.metainfo.xml"
module=
if [ -f "$build/corvandel-export.so" ]; then
  # The export module, in lib/corvandel/.
  module=$(cd "$prefix" && find . -path '*/corvandel/corvandel-export.so' | sed 's|^\./||')
  case "$module" in
    lib/corvandel/corvandel-export.so) ;;
    *) echo "the export module is not installed in lib/corvandel/: '$module'"; exit 1 ;;
  esac
  expected+=$'\n'"$module"
fi
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
if [ "$actual" != "$expected" ]; then
  echo "installed files differ from the expected ones:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi

out=$("$prefix/bin/corvandel" --version)
case "$out" in
  "corvandel $version (built "*) ;;
  *) echo "unexpected --version output: $out"; exit 1 ;;
esac

if [ -n "$module" ]; then
  (cd "$prefix" && "$prefix/bin/corvandel" /REC check.flac /FAST /TIME 1 >/dev/null) ||
    { echo "the installed program cannot record FLAC through its installed module"; exit 1; }
  rm -f "$prefix/check.flac"
fi

for size in 16 24 32 48 64 128 256; do
  dims=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 \
    "$prefix/share/icons/hicolor/${size}x${size}/apps/corvandel.png")
  [ "$dims" = "$size,$size" ] || { echo "icon ${size}: $dims"; exit 1; }
done

desktop-file-validate "$prefix/share/applications/corvandel.desktop"
lint=$(mandoc -T lint -W warning "$prefix/share/man/man6/corvandel.6" 2>&1) || true
[ -z "$lint" ] || { echo "man page: $lint"; exit 1; }
grep -q "corvandel $version" "$prefix/share/man/man6/corvandel.6"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/org.corvandel.corvandel.metainfo.xml"
echo "install check: passed"
