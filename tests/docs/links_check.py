#!/usr/bin/env python3
"""Every relative link of the project's Markdown documents reaches a file that exists, and a link
with an anchor reaches a heading of that file (anchors formed as GitHub forms them: lower case,
punctuation dropped, spaces as hyphens). Usage: links_check.py SOURCE_DIR [FILE...]"""
import os
import re
import sys


def anchors(path):
    found = set()
    seen = {}
    with open(path, encoding="utf-8") as f:
        fenced = False
        for line in f:
            if line.startswith("```"):
                fenced = not fenced
            m = None if fenced else re.match(r"^#+\s+(.*?)\s*#*$", line)
            if m:
                a = re.sub(r"[^\w\- ]", "", m.group(1).lower()).replace(" ", "-")
                n = seen.get(a, 0)
                seen[a] = n + 1
                found.add(a if n == 0 else f"{a}-{n}")
    return found


def main():
    root = sys.argv[1]
    files = sys.argv[2:] or ["README.md", "CONTRIBUTING.md"] + sorted(
        os.path.join("docs", n) for n in os.listdir(os.path.join(root, "docs")) if n.endswith(".md"))
    bad = 0
    for name in files:
        path = os.path.join(root, name)
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"```.*?```", "", f.read(), flags=re.S)
        for m in re.finditer(r"\]\(([^)\s#]*)(#[^)\s]*)?\)", text):
            target, anchor = m.group(1), m.group(2)
            if re.match(r"^[a-z]+:", target):
                continue
            dest = os.path.normpath(os.path.join(os.path.dirname(path), target)) if target else path
            if not os.path.exists(dest):
                print(f"{name}: no such file: {target}", file=sys.stderr)
                bad += 1
            elif anchor and dest.endswith(".md") and anchor[1:] not in anchors(dest):
                print(f"{name}: no such heading: {target}{anchor}", file=sys.stderr)
                bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
