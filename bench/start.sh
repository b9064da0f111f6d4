#!/usr/bin/env bash
# How quickly and how small the program starts, against a yardstick measured in the same run:
# a minimal program that links SDL2 and libpng (what the show cannot do without) and prints a
# line. Rows:
#   version, help  `corvandel --version` / `--help`: median wall time and peak memory (maximum
#                  resident set) over RUNS runs, the yardstick's alongside, and the ratios
#   picture        the first picture of the show on the screen, in a window on a private Xvfb:
#                  a preloaded shim (bench/first_picture.c) ends the program at its first
#                  presented picture that is not all black and says when each step of the
#                  window's set-up ended (from the process's start: the loader, SDL's video
#                  set-up, the window, the renderer and its GL context, the picture); medians
#   libraries      the shared libraries the program maps at start (ldd)
# BASE=/path/to/an/older/corvandel adds its rows ("before") in the same run, interleaved.
# Not a test: the figures depend on the machine and its load (printed first).
#   bench/start.sh [RUNS]        (default 21)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}

tools/install-deps.sh test
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANDEL_TESTS=OFF \
  -DCORVANDEL_BENCH=OFF >/dev/null
cmake --build build/release --target corvandel >/dev/null
program=$PWD/build/release/corvandel
base=${BASE:-}

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/yardstick.c" <<'C'
#include <SDL.h>
#include <png.h>
#include <stdio.h>
int main(int argc, char** argv) {
  if (argc > 99) { SDL_Init(0); png_access_version_number(); } /* keeps both linked */
  printf("yardstick 1.0 (%s)\n", argv[0]);
  return 0;
}
C
cc -O2 "$work/yardstick.c" -o "$work/yardstick" $(pkg-config --cflags --libs sdl2 libpng) \
  -Wl,--no-as-needed
cc -O2 -shared -fPIC bench/first_picture.c -o "$work/first_picture.so" \
  $(pkg-config --cflags sdl2) -ldl

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, $runs runs each"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One program's wall seconds and peak kilobytes, `runs` times, interleaved with the others.
declare -A walls peaks
time_rows() {  # row args...
  local row=$1
  shift
  local -a names=(yardstick after)
  [ -n "$base" ] && names+=(before)
  for ((i = 0; i < runs; i++)); do
    for name in "${names[@]}"; do
      case $name in
        yardstick) cmd=("$work/yardstick") ;;
        after) cmd=("$program" "$@") ;;
        before) cmd=("$base" "$@") ;;
      esac
      /usr/bin/time -f '%e %M' -o "$work/t" "${cmd[@]}" >/dev/null 2>&1 || true
      read -r w m <"$work/t"
      walls[$row.$name]+="$w "
      peaks[$row.$name]+="$m "
    done
  done
  local yw ym
  yw=$(echo "${walls[$row.yardstick]}" | tr ' ' '\n' | grep . | median)
  ym=$(echo "${peaks[$row.yardstick]}" | tr ' ' '\n' | grep . | median)
  for name in "${names[@]}"; do
    local w m
    w=$(echo "${walls[$row.$name]}" | tr ' ' '\n' | grep . | median)
    m=$(echo "${peaks[$row.$name]}" | tr ' ' '\n' | grep . | median)
    awk -v r="$row" -v n="$name" -v w="$w" -v m="$m" -v yw="$yw" -v ym="$ym" 'BEGIN {
      printf "%-8s %-10s %8.3f s %8.1f MiB   x%.2f time, %+.1f MiB against the yardstick\n",
        r, n, w, m / 1024, (yw > 0 ? w / yw : 0), (m - ym) / 1024 }'
  done
}

printf '%-8s %-10s %10s %12s\n' row program wall peak
time_rows version --version
time_rows help --help

# The first picture in a window.
display=
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
picture_rows() {  # name program
  local name=$1 bin=$2
  : >"$work/picture.$name"
  for ((i = 0; i < (runs + 1) / 2; i++)); do
    (cd "$work" && DISPLAY=$display SDL_AUDIODRIVER=dummy LD_PRELOAD="$work/first_picture.so" \
      timeout 60 "$bin" 2>&1 | grep '^first_picture' >>"$work/picture.$name") || true
  done
  for field in loader_ms init_ms window_ms renderer_ms picture_ms cpu_picture_ms; do
    local v
    # The field whole: "picture_ms" must not match inside "cpu_picture_ms".
    v=$(awk -v f="$field" '{ for (i = 1; i <= NF; i++) { split($i, kv, "=")
          if (kv[1] == f) print kv[2] } }' "$work/picture.$name" | median)
    printf '%s=%s ' "$field" "$v"
  done
  echo
}
echo "first picture (medians, ms from the process's start):"
printf 'after:  '; picture_rows after "$program"
[ -n "$base" ] && { printf 'before: '; picture_rows before "$base"; }

echo "shared libraries mapped at start: after $(ldd "$program" | wc -l)," \
  "yardstick $(ldd "$work/yardstick" | wc -l)${base:+, before $(ldd "$base" | wc -l)}"
