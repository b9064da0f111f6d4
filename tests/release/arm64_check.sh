#!/usr/bin/env bash
# Checks the ARM64 build under qemu-aarch64-static against an amd64 build of the same sources and
# date (./arm64.sh --test runs it):
#  - three recordings made by both programs, byte for byte the same: the whole show /REC /FAST,
#    a /START clip, and a looping, fading playlist run (the arithmetic of the show is exact on
#    both: any difference of char signedness, byte order, alignment or `long` shows here);
#  - the arm64 unit tests under the emulator, but for the suites that need a display, a sound
#    device or real time (the ones labelled `threads`) and those that run the whole program as
#    a child process (they record minutes of show; the three recordings above check what they
#    check, and under the emulator they would take most of the CI's time);
#  - the arm64 package beside the amd64 one: the same paths, modes and owners, the same bytes
#    for every file but the two ELF binaries, the same dependencies but for the architecture,
#    and lintian no less clean.
# Each part prints how long it took.
#   arm64_check.sh ARM64_PROGRAM AMD64_PROGRAM ARM64_TEST_BUILD ARM64_DEB AMD64_DEB
set -euo pipefail
if [ $# -ne 5 ]; then
  echo "usage: arm64_check.sh ARM64_PROGRAM AMD64_PROGRAM ARM64_TEST_BUILD ARM64_DEB AMD64_DEB" >&2
  exit 2
fi
arm=$(realpath "$1")
amd=$(realpath "$2")
build=$(realpath "$3")  # the arm64 build folder with the unit tests
arm_deb=$(realpath "$4")
amd_deb=$(realpath "$5")
fail() { echo "arm64 check: $*" >&2; exit 1; }
say() { echo "arm64 check: $*"; }
command -v qemu-aarch64-static >/dev/null || fail "no qemu-aarch64-static"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The arm64 program through the emulator, its libraries found in the multiarch folders (no -L:
# see cmake/aarch64-linux-gnu.cmake).
cat >"$work/corvandel-arm64" <<EOF
#!/bin/sh
exec qemu-aarch64-static "$arm" "\$@"
EOF
chmod +x "$work/corvandel-arm64"
case "$("$work/corvandel-arm64" --version)" in
  "$("$amd" --version)") ;;
  *) fail "the two programs differ in --version: $("$work/corvandel-arm64" --version)" ;;
esac

# ---- The recordings: name, then the arguments after /REC NAME /FAST.
recordings=(
  "show.avi|"
  "start.avi|/START 2:00 /TIME 0:20"
  "loop.avi|/PLAY loop.txt /TIME 3:30 /FADE 5"
)
start=$SECONDS
for side in amd64 arm64; do
  mkdir -p "$work/$side"
  printf '3\n1\n9\n' >"$work/$side/loop.txt"
done
for entry in "${recordings[@]}"; do
  name=${entry%%|*}
  read -r -a args <<<"${entry#*|}"
  for side in amd64 arm64; do
    program=$amd
    [ $side = arm64 ] && program=$work/corvandel-arm64
    (cd "$work/$side" && "$program" /REC "$name" /FAST "${args[@]}" >"$name.out" 2>"$name.err") ||
      fail "$side: /REC $name /FAST ${args[*]} failed: $(cat "$work/$side/$name.err")"
    [ ! -s "$work/$side/$name.err" ] || fail "$side $name: standard error: $(cat "$work/$side/$name.err")"
  done
  cmp "$work/amd64/$name" "$work/arm64/$name" ||
    fail "$name: the arm64 recording differs from the amd64 one"
  cmp "$work/amd64/$name.out" "$work/arm64/$name.out" || fail "$name: the reports differ"
  say "$name /FAST ${args[*]}: the same $(stat -c %s "$work/arm64/$name") bytes from both"
  rm -f "$work/amd64/$name" "$work/arm64/$name"
done
say "recordings took $((SECONDS - start)) s"

# ---- The unit tests, each in a process of its own as ctest runs them natively (the build
# directory's ctest runs them through the emulator: CMAKE_CROSSCOMPILING_EMULATOR). Left out:
#   the labels `threads` and `realtime` (tests/CMakeLists.txt): a window on Xvfb, the sound
#   device, real time;
#   the suites that run the whole program as a child (recordings of minutes, signals, full
#   disks: the recordings above check the program itself), and the scripts that install it or
#   start a sound server;
#   six tests that run a child or a signal of their own and never end under qemu-aarch64 (an
#   arm64 program cannot be started by exec without binfmt, and the forked ones hung past
#   120 s where they take 0.3 s in one process): they pass on amd64.
start=$SECONDS
children="Chapters|CutOff|Export|ExportModule|SoundFiles|VideoExport|Start|DisplayGone|StopAndGoOn"
children+="|WindowFit|WindowSizeOnScreen|FailureMatrix|ScreenshotFailures|HeadlessLines|WindowLines"
children+="|OutputCases|OutputCasesTwoRecordings|OutputCasesRunForward|ExportOutputCases"
children+="|ExportPastAFileSizeLimit|StopBeforeTheFirstFrame|LoopingShow|UnwritableOutputs"
children+="|ExportClients|WindowScreen|WindowDisplay|Program|Playback|WindowKeys|OutputCasesPlaybackOptions"
hanging="RunTest\\.(ASignal|AnUntimedRecording|AbortDuringTheShow)|Screenshot\\.FailuresSayWhy"
hanging+="|RecorderTest\\.(ChunksIndexKeyFrames|StoppedEarlyTheFile)"
exclude="^(([A-Za-z0-9_]+/)?($children)\\.|$hanging|install_check$|sound_server_check$)"
count=$(ctest --test-dir "$build" -N -LE 'threads|realtime' -E "$exclude" | sed -n 's/^Total Tests: //p')
[ "${count:-0}" -gt 100 ] || fail "only ${count:-0} unit tests selected"
ctest --test-dir "$build" -LE 'threads|realtime' -E "$exclude" -j2 --timeout 300 --output-on-failure \
  >"$work/ctest.log" 2>&1 || { cat "$work/ctest.log"; fail "the arm64 unit tests failed"; }
tail -n 3 "$work/ctest.log"
say "$count unit tests passed under qemu in $((SECONDS - start)) s"

# ---- The two packages.
start=$SECONDS
listing() {
  # path, mode, owner; sizes too for every file but the binaries
  dpkg-deb -c "$1" | awk '{ size = ($6 ~ /^\.\/usr\/(bin|lib)\// && $1 !~ /^d/) ? "-" : $3;
    print $1, $2, size, $6, $7, $8 }'
}
listing "$arm_deb" >"$work/arm.list"
listing "$amd_deb" >"$work/amd.list"
diff "$work/amd.list" "$work/arm.list" || fail "the packages hold different files"
say "both packages hold the same $(wc -l <"$work/arm.list") entries:"
dpkg-deb -c "$arm_deb" | awk '{print "  " $1, $3, $6}'
dpkg-deb -x "$arm_deb" "$work/arm-tree"
dpkg-deb -x "$amd_deb" "$work/amd-tree"
while read -r file; do
  case "$(file -b "$work/arm-tree/$file")" in
    *"ARM aarch64"*) continue ;;
    ELF*) fail "$file is not an ARM64 binary: $(file -b "$work/arm-tree/$file")" ;;
  esac
  cmp "$work/amd-tree/$file" "$work/arm-tree/$file" || fail "$file differs between the packages"
done < <(cd "$work/arm-tree" && find . -type f | LC_ALL=C sort)
[ "$(dpkg-deb -f "$arm_deb" Architecture)" = arm64 ] || fail "the package is not for arm64"
for field in Package Version Section Priority Maintainer Description; do
  [ "$(dpkg-deb -f "$arm_deb" "$field")" = "$(dpkg-deb -f "$amd_deb" "$field")" ] ||
    fail "$field differs: $(dpkg-deb -f "$arm_deb" "$field") / $(dpkg-deb -f "$amd_deb" "$field")"
done
# The same packages depended on; the least versions come from each architecture's own symbols
# files and may differ (libgcc-s1 >= 3.0 on arm64, >= 7 on amd64).
names() { dpkg-deb -f "$1" "$2" | sed 's/ *([^)]*)//g'; }
for field in Depends Recommends; do
  [ "$(names "$arm_deb" $field)" = "$(names "$amd_deb" $field)" ] ||
    fail "$field names other packages: $(names "$arm_deb" $field) / $(names "$amd_deb" $field)"
done
say "Depends: $(dpkg-deb -f "$arm_deb" Depends)"
if command -v lintian >/dev/null; then
  tags() { lintian -I --tag-display-limit 0 "$1" 2>&1 | sed -n 's/^\([EWI]\): [^ ]* \([^ ]*\).*/\1 \2/p' | sort -u; }
  tags "$amd_deb" >"$work/amd.tags"
  tags "$arm_deb" >"$work/arm.tags"
  extra=$(LC_ALL=C comm -13 "$work/amd.tags" "$work/arm.tags")
  [ -z "$extra" ] || fail "lintian says of the arm64 package only: $extra"
  say "lintian: no tag for the arm64 package that the amd64 one lacks" \
    "($(wc -l <"$work/arm.tags") tags, $(wc -l <"$work/amd.tags") for amd64)"
fi
say "packages compared in $((SECONDS - start)) s"
