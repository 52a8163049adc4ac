#!/usr/bin/env python3
"""Finds colour literals in the screens and the UI kit outside the palette.

    python3 scripts/check-colour-literals.py [src folder]

Every colour the screens and the kit paint with is a palette role or a
named colour of src/kit/style, so a colour has one home and a new palette
reaches every screen. The folders read are kit, pages and windowing
below the src folder; kit/style is the palette's own home and is not read.
A colour literal is:
  - QColor(...) or QColor name(...) / name{...} built from numbers,
    QColor::fromRgb/fromRgba/fromRgbF/fromHsv/fromHsl with numbers, and
    qRgb/qRgba with numbers;
  - an eight-digit hex constant (0xAARRGGBB), or a hex constant given to
    a QRgb or to a six-digit rgb or colour name (rgb = 0xRRGGBB);
  - a colour in a string: "#RGB", "#RRGGBB", "#AARRGGBB", "0xAARRGGBB",
    rgb(...)/rgba(...) and a colour name in a style sheet;
  - a Qt::GlobalColor name that paints (Qt::white, Qt::black, ...), not
    Qt::transparent.
A colour that is data, not the look (a user's colour kept in a file, a
default a blueprint stores), is allowed on a line that ends with the
comment `// fixed colour: <why>`, or in the statement under such a comment
when the comment stands alone on its line. Other comments are not read.

A hit is printed as `path:line: text` and the check fails when there is one.
"""

import os
import re
import sys

from source_literals import report, split, strip_block_comments

FOLDERS = ("kit", "pages", "windowing")
PALETTE = os.path.join("kit", "style")
ALLOWED = re.compile(r"//\s*fixed colour:\s*\S")
SOURCE = (".cpp", ".h", ".inc")

NUMBER = r"[-+]?(?:0[xX][0-9A-Fa-f]+|[0-9][0-9.]*)[uUlLfF]*"
CODE = [
    re.compile(r"\bQColor\s*(?:\w+\s*)?[({]\s*" + NUMBER),
    re.compile(r"\bQColor::from(?:Rgba?|RgbF|Rgba64|Hsv|HsvF|Hsl|HslF|Cmyk|CmykF)\s*\(\s*" + NUMBER),
    re.compile(r"\bqRgba?\s*\(\s*" + NUMBER),
    re.compile(r"\b0[xX][0-9A-Fa-f]{8}\b"),
    re.compile(r"\bQRgb\s+[\w:]+\s*(?:=\s*|[({]\s*)0[xX][0-9A-Fa-f]+"),
    re.compile(r"\b\w*(?:rgb|Rgb|RGB|colou?r|Colou?r)\s*=\s*0[xX][0-9A-Fa-f]{6}\b"),
    re.compile(r"\bQt::(?:white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|"
               r"darkMagenta|yellow|darkYellow|gray|darkGray|lightGray)\b"),
]
STRING = [
    re.compile(r"#[0-9A-Fa-f]{3}(?:[0-9A-Fa-f]{3}(?:[0-9A-Fa-f]{2})?)?\b"),
    re.compile(r"^\s*0[xX][0-9A-Fa-f]{6,8}\s*$"),
    re.compile(r"\brgba?\s*\(\s*\d"),
    re.compile(r"(?:color|background(?:-color)?|border(?:-\w+)?)\s*:[^;]*\b(?:white|black|red|green|blue|gray|grey|"
               r"yellow|cyan|magenta|orange)\b"),
]


def hits_in(path):
    with open(path, encoding="utf-8") as f:
        text = strip_block_comments(f.read())
    hits = []
    marked = False  # in the statement under a standalone allowing comment
    for number, line in enumerate(text.splitlines(), 1):
        code, strings = split(line)
        if marked:
            marked = not code.rstrip().endswith(";")
            continue
        if ALLOWED.search(line):
            marked = not code.strip()
            continue
        if any(p.search(code) for p in CODE) or any(p.search(s) for s in strings for p in STRING):
            hits.append(f"{path}:{number}: {line.strip()}")
    return hits


def check(src):
    palette = os.path.normpath(os.path.join(src, PALETTE))
    hits = []
    for top in FOLDERS:
        for folder, dirs, files in os.walk(os.path.join(src, top)):
            dirs.sort()
            if os.path.normpath(folder) == palette:
                dirs.clear()
                continue
            for name in sorted(files):
                if name.endswith(SOURCE):
                    hits.extend(hits_in(os.path.join(folder, name)))
    return hits


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    return report("check-colour-literals", check(src), "colour literal(s) outside the palette (src/kit/style)",
                  "every colour of the screens and the kit comes from the palette")


if __name__ == "__main__":
    sys.exit(main())
