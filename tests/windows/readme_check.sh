#!/usr/bin/env bash
# The Windows zip's README.txt as a Windows user opens it in Notepad: every line ends with CR LF
# (no bare LF, no CR alone), plain text without Markdown (headings, emphasis, code marks, links,
# pictures, tables), and it tells what the show is, how to start it, the keys, the command line,
# what differs from Linux and the licence. It is the zip's own copy that is read.
#   tests/windows/readme_check.sh ZIP
set -euo pipefail
zip=$(realpath "$1")
fail() { echo "readme check: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(unzip -Z1 "$zip" | grep -m1 '/README.txt$') || fail "no README.txt in $zip"
unzip -p "$zip" "$name" >"$work/readme"
[ -s "$work/readme" ] || fail "$name is empty"
python3 - "$work/readme" <<'PY' || exit 1
import re, sys
data = open(sys.argv[1], "rb").read()
problems = []
if data.count(b"\n") != data.count(b"\r\n"):
    problems.append("a line ends with LF alone")
if data.count(b"\r") != data.count(b"\r\n"):
    problems.append("a CR not followed by LF")
if not data.endswith(b"\r\n"):
    problems.append("the last line has no CR LF")
text = data.decode("utf-8")
markdown = [
    (r"^#{1,6} ", "a Markdown heading"),
    (r"`", "a code mark"),
    (r"\*\*|__", "bold marks"),
    (r"!?\[[^\]]*\]\([^)]*\)", "a link or picture"),
    (r"^\s*\|.*\|\s*$", "a table row"),
    (r"\.md\b", "a Markdown file named"),
    (r"\./run\.sh|apt-get|sudo ", "Linux instructions"),
]
for number, line in enumerate(text.split("\r\n"), 1):
    for pattern, what in markdown:
        if re.search(pattern, line):
            problems.append(f"line {number}: {what}: {line[:60]!r}")
for needed in ["corvandel.exe", "Double-click", "Escape", "F12", "/REC", "command prompt",
               "Linux", "GNU General Public License", "LICENSE.txt"]:
    if needed not in text:
        problems.append(f"nothing says {needed!r}")
if problems:
    print("readme check: " + "\nreadme check: ".join(problems), file=sys.stderr)
    sys.exit(1)
PY
echo "readme check: $name is plain text with CR LF line ends ($(wc -l <"$work/readme") lines)"
