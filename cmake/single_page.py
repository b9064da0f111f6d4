#!/usr/bin/env python3
"""Makes the page as one file: corvandel.html, the site's index.html with its scripts inline.

address.js, page.js and the program's glue (corvandel.js) go in as scripts; the sound worklet's
code goes in as a script element of type text/plain, which page.js hands to the AudioWorklet as a data: URL
(or a Blob URL); the program (corvandel.wasm) goes in as base64 and reaches the glue as
Module.wasmBinary, so the page fetches nothing and plays when opened from disk (file://). The program is the site's own
corvandel.wasm, byte for byte.

Usage: single_page.py SITE_DIR OUTPUT MAX_BYTES
"""
import base64
import os
import re
import sys


def inline_text(name, text):
    # An inline script ends at the first "</script"; "<!--" changes how the rest is parsed.
    for bad in ("</script", "<!--"):
        if bad in text.lower():
            sys.exit(f"single_page.py: {name} contains {bad!r} and cannot be inlined")
    return text


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: single_page.py SITE_DIR OUTPUT MAX_BYTES")
    site, output, max_bytes = sys.argv[1], sys.argv[2], int(sys.argv[3])

    def read(name):
        with open(os.path.join(site, name), encoding="utf-8") as f:
            return f.read()

    page = read("index.html")
    worklet = inline_text("card_worklet.js", read("card_worklet.js"))
    address_js = inline_text("address.js", read("address.js"))
    page_js = inline_text("page.js", read("page.js"))
    glue = inline_text("corvandel.js", read("corvandel.js"))
    with open(os.path.join(site, "corvandel.wasm"), "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")

    scripts = {
        '<script src="address.js"></script>': f'<script>\n{address_js}</script>',
        '<script src="page.js"></script>':
            f'<script type="text/plain" id="card-worklet">\n{worklet}</script>\n'
            f'<script>\n{page_js}</script>\n'
            '<script>\n// The program, as base64.\n'
            f'Module.wasmBinary = Uint8Array.from(atob("{wasm}"), c => c.charCodeAt(0));\n'
            '</script>',
        '<script src="corvandel.js"></script>': f'<script>\n{glue}</script>',
    }
    for tag, inline in scripts.items():
        if page.count(tag) != 1:
            sys.exit(f"single_page.py: index.html has not exactly one {tag}")
        page = page.replace(tag, inline)
    left = re.findall(r'<script[^>]*\ssrc=|<link[^>]*\shref="(?!data:)', page)
    if left:
        sys.exit(f"single_page.py: the page still loads other files: {left}")

    data = page.encode("utf-8")
    if len(data) > max_bytes:
        sys.exit(f"single_page.py: {output} would be {len(data)} bytes, more than {max_bytes}")
    with open(output, "wb") as f:
        f.write(data)
    print(f"single_page.py: {output}: {len(data)} bytes")


if __name__ == "__main__":
    main()
