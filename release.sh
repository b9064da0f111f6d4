#!/usr/bin/env bash
# Makes every release file of the committed version into build/release-files/ (installing what
# is missing with apt-get):
#   corvandel-VERSION.tar.gz      the source, from the committed tree (git archive of HEAD)
#   corvandel_VERSION_ARCH.deb    the Debian package (CPack, cmake/package.cmake)
#   corvandel_VERSION_arm64.deb   the same package cross-built for ARM64 (./arm64.sh)
#   corvandel.html                the page as one file, for opening from disk (./web.sh)
#   the Windows zip               when ./windows.sh exists (else a line says it was skipped)
#   SHA256SUMS                    the sums of all the above
# The version is CMake's project version. Every build takes SOURCE_DATE_EPOCH, by default the
# time of the commit: with the same value two runs make the same bytes (docs/install.md).
#   ./release.sh
set -euo pipefail
cd "$(dirname "$0")"
if [ $# -ne 0 ]; then
  echo "usage: ./release.sh" >&2
  exit 2
fi
say() { echo "release.sh: $*"; }

tools/install-deps.sh run
tools/install-deps.sh release

version=$(sed -n 's/^project(corvandel VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "release.sh: no project version in CMakeLists.txt" >&2
  exit 1
fi
commit=$(git rev-parse HEAD)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct HEAD)}
say "version $version, commit $commit, SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH" \
  "($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  say "warning: the working tree has uncommitted changes; the package and the page are built" \
    "from it, the source archive from the commit" >&2
fi
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 TZ=UTC LC_ALL=C.UTF-8

out=build/release-files
rm -rf "$out"
mkdir -p "$out"

# ---- The source: git archive of the commit (its entries dated with the commit's time), gzip
# without a name or time stamp.
git archive --format=tar --prefix="corvandel-$version/" "$commit" |
  gzip -n -9 >"$out/corvandel-$version.tar.gz"
say "source archive: $out/corvandel-$version.tar.gz"

# ---- The Debian package: a release build with Debian's hardening flags, the paths of this
# folder mapped away (-ffile-prefix-map), then CPack.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# The build date comes from SOURCE_DATE_EPOCH: -Wdate-time would warn about it all the same.
cppflags=${CPPFLAGS//-Wdate-time/}
cmake -S . -B build/deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANDEL_TESTS=OFF \
  -DCORVANDEL_BENCH=OFF "-DCMAKE_CXX_FLAGS=$CXXFLAGS $cppflags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS" "-DCMAKE_SHARED_LINKER_FLAGS=$LDFLAGS" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$LDFLAGS" >/dev/null
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS FFLAGS FCFLAGS GCJFLAGS OBJCFLAGS OBJCXXFLAGS
cmake --build build/deb
# The program prints the build date the release asked for.
built=$(build/deb/corvandel --version)
want=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%d/%m/%Y - %H:%M')
case "$built" in
  *"$want"*) ;;
  *) echo "release.sh: the program says \"$built\", not the date $want" >&2; exit 1 ;;
esac
rm -rf build/deb/package
(cd build/deb && cpack -G DEB >/dev/null)
deb=$(cd build/deb/package && ls corvandel_"$version"_*.deb)
cp "build/deb/package/$deb" "$out/$deb"
say "Debian package: $out/$deb ($(dpkg-deb -f "$out/$deb" Depends))"

# ---- The ARM64 package: the same sources, date and contents, cross-built (./arm64.sh).
./arm64.sh
arm_deb=build/arm64/package/corvandel_${version}_arm64.deb
cp "$arm_deb" "$out/"
say "ARM64 Debian package: $out/$(basename "$arm_deb") ($(dpkg-deb -f "$arm_deb" Depends))"

# ---- The page as one file (./web.sh builds it with the five-file site).
./web.sh >/dev/null
cp build/web/corvandel.html "$out/corvandel.html"
say "page: $out/corvandel.html ($(stat -c %s "$out/corvandel.html") bytes)"

# ---- The Windows build, once the project has one.
if [ -x windows.sh ]; then
  marker=$(mktemp)
  ./windows.sh
  mapfile -t zips < <(find build -name 'corvandel*.zip' -newer "$marker" -not -path "$out/*")
  rm -f "$marker"
  if [ ${#zips[@]} -eq 0 ]; then
    echo "release.sh: ./windows.sh made no corvandel*.zip under build/" >&2
    exit 1
  fi
  cp "${zips[@]}" "$out/"
  say "Windows: ${zips[*]}"
else
  say "Windows zip: skipped (no ./windows.sh in this tree)"
fi

(cd "$out" && LC_ALL=C ls | grep -vx SHA256SUMS | xargs sha256sum >SHA256SUMS)
say "done:"
(cd "$out" && ls -l --time-style=+ | tail -n +2 && cat SHA256SUMS)
