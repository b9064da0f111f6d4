#!/usr/bin/env python3
"""Makes the page as one file: corvandel.html, the site's index.html with its scripts inline.

address.js goes in as a script; the page's modules (page.js and the modules it imports, each
once, those imported first) go in as one inline module, their imports of each other taken out
and their exports made plain declarations (a page opened from disk may load no module from
another file); the sound worklet's code and the program's glue (corvandel.js) go in as script
elements of type text/plain, which sound.js hands to the AudioWorklet as a data: URL (or a Blob
URL) and page.js runs as a script; the program (corvandel.wasm) goes in as base64 in another,
which page.js gives the glue as Module.wasmBinary, so the page fetches nothing and plays when
opened from disk (file://). The program is the site's own corvandel.wasm, byte for byte.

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


IMPORT = re.compile(r"^import\s*\{[^}]*\}\s*from\s*'\./([a-z_]+\.js)';\n", re.M)


def bundle(read, name, done, out):
    """Appends module `name` to `out` after the modules it imports, each module once."""
    if name in done:
        return
    done.add(name)
    text = inline_text(name, read(name))
    for imported in IMPORT.findall(text):
        bundle(read, imported, done, out)
    text = IMPORT.sub("", text)
    if re.search(r"^\s*(import|export\s+(default|\{|\*))", text, re.M):
        sys.exit(f"single_page.py: {name} imports or exports in a way it cannot inline")
    text = re.sub(r"^export\s+", "", text, flags=re.M)
    # Whole-line comments and indentation out: the modules' notes are in their own files.
    text = re.sub(r"^[ \t]*(//[^\n]*)?\n", "", re.sub(r"^[ \t]+", "", text, flags=re.M),
                  flags=re.M)
    out.append(f"// ---- {name}\n{text}")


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
    modules = []
    bundle(read, "page.js", set(), modules)
    page_js = "\n".join(modules)
    glue = inline_text("corvandel.js", read("corvandel.js"))
    with open(os.path.join(site, "corvandel.wasm"), "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")

    scripts = {
        '<script src="address.js"></script>': f'<script>\n{address_js}</script>',
        '<script type="module" src="page.js"></script>':
            f'<script type="text/plain" id="card-worklet">\n{worklet}</script>\n'
            f'<script type="text/plain" id="corvandel-glue">\n{glue}</script>\n'
            f'<script type="text/plain" id="corvandel-program">\n{wasm}\n</script>\n'
            f'<script type="module">\n{page_js}</script>',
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
