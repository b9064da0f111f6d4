#!/usr/bin/env bash
# Builds the Windows program of CORVANDEL with Debian's mingw-w64 (installing what is missing):
# build/windows/corvandel.exe, a 64-bit program that needs no DLL beside it, and
# build/windows/corvandel-<version>-windows.zip holding it with its README.txt for Windows users
# (packaging/windows/README.txt) and the LICENSE.
#   ./windows.sh          build the program and the zip
#   ./windows.sh --test   build them, then test the program under Wine (headless: an Xvfb of
#                         its own when there is no DISPLAY) against the Linux build
#                         (tests/windows/windows_test.sh)
# SOURCE_DATE_EPOCH (default: the last commit's time) dates the build: the credits' date, and
# the zip's file times, so that the same sources give the same files.
set -euo pipefail
cd "$(dirname "$0")"

source tools/test_option.sh windows "$@"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 1700000000)
fi
export SOURCE_DATE_EPOCH
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

started=$(date +%s)
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCORVANDEL_TESTS=OFF -DCORVANDEL_BENCH=OFF \
  --no-warn-unused-cli \
  >/dev/null
cmake --build build/windows -j2
exe=build/windows/corvandel.exe

# Only the system's own DLLs: the runtimes are linked in.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -f)
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | user32.dll | gdi32.dll | winmm.dll | shell32.dll | msvcrt.dll) ;;
    *) echo "windows.sh: $exe imports $dll, which Windows does not ship" >&2; exit 1 ;;
  esac
done

# The zip: one folder, the files in name order, their times SOURCE_DATE_EPOCH (in UTC), no
# extra attributes; the same sources give the same zip.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
folder=corvandel-$version
zip_name=corvandel-$version-windows.zip
stage=build/windows/zip
rm -rf "$stage" "build/windows/$zip_name"
mkdir -p "$stage/$folder"
cp "$exe" "$stage/$folder/corvandel.exe"
# The readme for Windows users, plain text with CR LF line ends.
sed 's/$/\r/' packaging/windows/README.txt >"$stage/$folder/README.txt"
sed 's/$/\r/' LICENSE >"$stage/$folder/LICENSE.txt"
chmod 0755 "$stage/$folder" "$stage/$folder/corvandel.exe"
chmod 0644 "$stage/$folder/README.txt" "$stage/$folder/LICENSE.txt"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$stage" && find "$folder" -type f | LC_ALL=C sort |
  TZ=UTC zip -q -X -D -9 "../$zip_name" -@)
rm -rf "$stage"
echo "windows.sh: built $exe and build/windows/$zip_name in $(($(date +%s) - started)) s"

if [ $testing -eq 1 ]; then
  # The Linux build to compare with, of the same date.
  cmake -S . -B build/windows-linux -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANDEL_TESTS=OFF \
    -DCORVANDEL_BENCH=OFF >/dev/null
  cmake --build build/windows-linux -j2 --target corvandel
  tests/windows/readme_check.sh "build/windows/$zip_name"
  tests/windows/windows_test.sh "$exe" build/windows-linux/corvandel
  tests/windows/message_box_check.sh "$exe"
fi
