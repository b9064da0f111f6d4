#!/usr/bin/env bash
# Makes docs/images/scenes.png, the README's picture: six frames of a whole-show recording
# (the figure on the wall, the corridor, the stained-glass window, the torch on the night wall,
# the wall until dawn, the melting figure), each in the 4:3 shape the screen shows, in a 3x2
# sheet 960 pixels wide. Usage: tools/readme_picture.sh show.avi [out.png]
set -euo pipefail
avi=${1:?usage: tools/readme_picture.sh show.avi [out.png]}
out=${2:-docs/images/scenes.png}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
inputs=()
for t in 150 240 262 60 300 340; do
  ffmpeg -v error -ss "$t" -i "$avi" -frames:v 1 -vf scale=640:480:flags=neighbor -y "$tmp/$t.png"
  inputs+=(-i "$tmp/$t.png")
done
ffmpeg -v error "${inputs[@]}" -filter_complex \
  "[0][1][2]hstack=3[a];[3][4][5]hstack=3[b];[a][b]vstack=2,scale=960:-1:flags=area" -y "$out"
echo "$out"
