# Sourced by the benchmarks that play the show under load (bench/playback_load.sh,
# bench/hour_under_load.sh): the release build's playback probe, a scratch folder and the
# background processes cleaned up on exit, a private X server, and busy cores.

# Builds the release build's playback probe (installing what is missing); its path in `probe`.
build_playback_probe() {
  tools/install-deps.sh test
  cmake --preset release >/dev/null
  cmake --build build/release --target corvandel-playback-probe >/dev/null
  probe=build/release/corvandel-playback-probe
}

# A scratch folder in `work`; the processes whose ids are added to `pids` are ended, and the
# folder removed, when the script exits.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private display, its number in `display_number`; Xvfb writes it to the pipe once it is ready.
start_private_display() {
  exec {ready}<> <(:)
  Xvfb -displayfd "$ready" -screen 0 1400x1100x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  read -r -u "$ready" display_number
  exec {ready}>&-
}

# Keeps `$1` cores busy, one spinning process each.
keep_cores_busy() {
  local i
  for ((i = 0; i < $1; i++)); do
    (while :; do :; done) &
    pids+=($!)
  done
}
