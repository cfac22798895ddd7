#!/usr/bin/env python3
"""Records the browser's layout of the fixture trees as the expected boxes for the tests.

Reads fixtures.json beside this script (or the cases file given with --cases), renders every
case in headless chromium from a local file and writes boxes.json (or the file given with
--out): for each case, the border box of every node in pre-order as [x, y, width, height]
relative to the case's containing block. Not run by CI; run it by hand after adding or
changing fixtures and commit both files. The random trees of random_trees.py are recorded
the same way:

    record.py --cases random.json --out random_boxes.json

Each case is {"name", "available": [width, height], "root": node}; a node is {"s": CSS
declarations, "c": [children], "t": [words, word width, word height]}. A node with "t" is a
text-like leaf: a line-wrapping run of that many fixed-size boxes sitting on their lines'
baselines, which the tests stand in for with a measure function.
"""
import argparse
import html
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent

# Every node is a positioned flex container with border-box sizing unless its declarations
# say otherwise, as the engine's defaults are.
NODE_DEFAULTS = "display:flex;box-sizing:border-box;position:relative;border:0 solid black;"
TEXT_DEFAULTS = ("display:block;box-sizing:border-box;position:relative;border:0 solid black;"
                 "font-size:0;line-height:0;")
# Appended after a node's own declarations, because the `border` shorthand resets the style
# and a border without a style has no width.
NODE_SUFFIX = ";border-style:solid"


def node_html(node):
    style = node.get("s", "")
    if "t" in node:
        words, width, height = node["t"]
        word = (f'<span style="display:inline-block;vertical-align:baseline;'
                f'width:{width}px;height:{height}px"></span>')
        return f'<div data-box style="{TEXT_DEFAULTS}{html.escape(style)}{NODE_SUFFIX}">{word * words}</div>'
    inner = "".join(node_html(child) for child in node.get("c", []))
    return f'<div data-box style="{NODE_DEFAULTS}{html.escape(style)}{NODE_SUFFIX}">{inner}</div>'


SCRIPT = """
<script>
const result = {};
for (const frame of document.querySelectorAll('[data-case]')) {
  const origin = frame.getBoundingClientRect();
  result[frame.dataset.case] = Array.from(frame.querySelectorAll('[data-box]'), (box) => {
    const r = box.getBoundingClientRect();
    return [r.x - origin.x, r.y - origin.y, r.width, r.height];
  });
}
document.getElementById('out').textContent = JSON.stringify(result);
</script>
"""


def page(cases):
    frames = []
    for case in cases:
        width, height = case["available"]
        frames.append(f'<div data-case="{html.escape(case["name"])}" style="display:flow-root;'
                      f'position:relative;width:{width}px;height:{height}px;margin-bottom:50px">'
                      f'{node_html(case["root"])}</div>')
    return ('<!DOCTYPE html><html><head><meta charset="utf-8"></head>'
            '<body style="margin:0">' + "".join(frames) + '<pre id="out"></pre>' + SCRIPT +
            "</body></html>")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cases", type=pathlib.Path, default=HERE / "fixtures.json")
    parser.add_argument("--out", type=pathlib.Path, default=HERE / "boxes.json")
    arguments = parser.parse_args()
    cases = json.loads(arguments.cases.read_text())
    names = [case["name"] for case in cases]
    if len(names) != len(set(names)):
        sys.exit("fixture names must be unique")
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        sys.exit("chromium is not installed")
    with tempfile.TemporaryDirectory() as scratch:
        page_path = pathlib.Path(scratch) / "fixtures.html"
        page_path.write_text(page(cases))
        profile = pathlib.Path(scratch) / "profile"
        command = [
            browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-extensions", "--disable-default-apps",
            f"--user-data-dir={profile}", "--window-size=4000,3000",
            "--dump-dom", page_path.as_uri(),
        ]
        dom = subprocess.run(command, check=True, capture_output=True, text=True,
                             timeout=600).stdout
    start = dom.index('<pre id="out">') + len('<pre id="out">')
    end = dom.index("</pre>", start)
    boxes = json.loads(html.unescape(dom[start:end]))
    rounded = {name: [[round(v, 4) for v in box] for box in boxes[name]] for name in names}
    text = "{\n" + ",\n".join(f"  {json.dumps(name)}: {json.dumps(rounded[name])}"
                             for name in names) + "\n}\n"
    arguments.out.write_text(text)
    print(f"recorded {len(names)} cases")


if __name__ == "__main__":
    main()
