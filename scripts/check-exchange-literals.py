#!/usr/bin/env python3
"""Finds Chinese text in the string literals of the exchanges' sources.

    python3 scripts/check-exchange-literals.py [src/exchanges folder]

Every text the terminal shows comes from the translation tables
(src/common/i18n), in English and Chinese; diagnostic lines are English.
An exchange's folder therefore holds no Chinese literal, with one
exception: a literal that matches the exchange's own words in an answer
(HTX sends some errors in Chinese) is allowed on a line that ends with the
comment `// the exchange's own words`. Comments are not read.

A hit is printed as `path:line: text` and the check fails when there is one.
"""

import os
import re
import sys

from source_literals import report, split, strip_block_comments

CJK = re.compile(r"[\u3000-\u30ff\u3400-\u9fff\uf900-\ufaff\uff00-\uffef]")
ALLOWED = "// the exchange's own words"
SOURCE = (".cpp", ".h", ".inc")


def check(root):
    hits = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(SOURCE):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = strip_block_comments(f.read())
            for number, line in enumerate(text.splitlines(), 1):
                if line.rstrip().endswith(ALLOWED):
                    continue
                for literal in split(line)[1]:
                    if CJK.search(literal):
                        hits.append(f"{path}:{number}: {literal}")
    return hits


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src", "exchanges")
    return report("check-exchange-literals", check(root), "Chinese literal(s) outside the translation tables",
                  "no Chinese literal in the exchanges")


if __name__ == "__main__":
    sys.exit(main())
