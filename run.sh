#!/usr/bin/env bash
# Builds CORVANDEL (installing what is missing) and plays the show. Arguments go to the program,
# which runs in the caller's directory: relative paths (/PLAY mylist.txt, /REC out.avi) and the
# default DEMO.TXT and DEMO.AVI are found and written there. The build stays in the repository.
# Without a display the show is recorded to DEMO.AVI instead.
set -euo pipefail
repo=$(cd "$(dirname "$0")" && pwd)
(
  cd "$repo"
  tools/install-deps.sh run
  cmake --preset release >/dev/null
  cmake --build --preset release
)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: recording the show to DEMO.AVI in $PWD instead (/REC /FAST)."
  exec "$repo/build/release/corvandel" /REC DEMO.AVI /FAST "$@"
fi
exec "$repo/build/release/corvandel" "$@"
