#!/usr/bin/env bash
# Cross-builds the ARM64 Linux program of CORVANDEL (Raspberry Pi 4 and 5, ARM laptops and boards)
# with Debian's crossbuild-essential-arm64 and the arm64 libraries of multiarch (installing what
# is missing: tools/install-deps.sh arm64), then its Debian package:
#   build/arm64/corvandel, build/arm64/corvandel-export.so and
#   build/arm64/package/corvandel_<version>_arm64.deb
# built as ./release.sh builds the amd64 one (Debian's hardening flags for arm64, the paths of this
# folder mapped away, dependencies by dpkg-shlibdeps for arm64).
#   ./arm64.sh          build the program and the package
#   ./arm64.sh --test   build them, then check them under qemu-aarch64-static against an amd64
#                       build of the same sources and date (tests/release/arm64_check.sh)
# SOURCE_DATE_EPOCH (default: the last commit's time) dates the build: the credits' date and the
# package's file times, so that the same sources give the same files.
set -euo pipefail
cd "$(dirname "$0")"

source tools/test_option.sh arm64 "$@"

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 1700000000)
fi
export SOURCE_DATE_EPOCH
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 TZ=UTC LC_ALL=C.UTF-8
jobs=${CORVANDEL_JOBS:-2}

# The build date is formed by CMake at every build (cmake/build_date.cmake), so a build for
# another SOURCE_DATE_EPOCH needs nothing deleted: the folder is only made.
dated_build() { mkdir -p "$1"; }

started=$(date +%s)
# Debian's flags for an arm64 package (branch protection among them), without -Wdate-time: the
# build date comes from SOURCE_DATE_EPOCH and is meant.
flags=$(DEB_HOST_ARCH=arm64 DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
cppflags=$(DEB_HOST_ARCH=arm64 DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
ldflags=$(DEB_HOST_ARCH=arm64 DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
cppflags=${cppflags//-Wdate-time/}
dated_build build/arm64
cmake -S . -B build/arm64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCORVANDEL_TESTS=OFF \
  -DCORVANDEL_BENCH=OFF "-DCMAKE_CXX_FLAGS=$flags $cppflags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags" --no-warn-unused-cli >/dev/null
cmake --build build/arm64 -j"$jobs"
program=build/arm64/corvandel
case "$(file -b "$program")" in
  *"ARM aarch64"*) ;;
  *) echo "arm64.sh: $program is not an ARM64 program: $(file -b "$program")" >&2; exit 1 ;;
esac

# The package: CPack as for amd64, dpkg-shlibdeps told the architecture it looks up.
rm -rf build/arm64/package
(cd build/arm64 && DEB_HOST_ARCH=arm64 cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/arm64/CMakeCache.txt)
deb=build/arm64/package/corvandel_${version}_arm64.deb
[ -f "$deb" ] || { echo "arm64.sh: cpack made no $deb" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] ||
  { echo "arm64.sh: $deb is for $(dpkg-deb -f "$deb" Architecture)" >&2; exit 1; }
echo "arm64.sh: built $program and $deb ($(dpkg-deb -f "$deb" Depends))" \
  "in $(($(date +%s) - started)) s"

if [ $testing -eq 1 ]; then
  # The amd64 build to compare with, of the same date and with Debian's amd64 flags (as
  # ./release.sh builds it), and its package.
  amd_flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
  amd_cppflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)
  amd_ldflags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)
  amd_cppflags=${amd_cppflags//-Wdate-time/}
  dated_build build/arm64-amd64
  cmake -S . -B build/arm64-amd64 -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANDEL_TESTS=OFF \
    -DCORVANDEL_BENCH=OFF "-DCMAKE_CXX_FLAGS=$amd_flags $amd_cppflags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$amd_ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$amd_ldflags" \
    "-DCMAKE_MODULE_LINKER_FLAGS=$amd_ldflags" >/dev/null
  cmake --build build/arm64-amd64 -j"$jobs"
  rm -rf build/arm64-amd64/package
  (cd build/arm64-amd64 && cpack -G DEB >/dev/null)
  # The unit tests, for arm64 (they run under the emulator).
  dated_build build/arm64-test
  cmake -S . -B build/arm64-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCORVANDEL_BENCH=OFF >/dev/null
  cmake --build build/arm64-test -j"$jobs" --target corvandel corvandel_tests
  tests/release/arm64_check.sh "$program" build/arm64-amd64/corvandel \
    build/arm64-test "$deb" build/arm64-amd64/package/corvandel_*_amd64.deb
fi
