#!/usr/bin/env python3
"""The exchange-literal check passes English literals, comments and the
exchange's own words marked as such, and fails on a Chinese literal, naming
its file and line. Run as
    python3 check_exchange_literals_test.py <check-exchange-literals.py> <scratch folder>
"""

import os
import shutil
import subprocess
import sys

CLEAN = """\
// 中文注释 is a comment, not a literal
/* 块注释
   "也是注释" */
const QString a = QStringLiteral("HTX error: ");
if (message.contains(u"订单不存在")) return true;  // the exchange's own words
const char* b = "a \\" quote";  // 注释
"""

PLANTED = [
    ("text", 'return QStringLiteral("HTX 错误: ");'),
    ("after an escape", 'const char* t = "say \\"hi\\" 你好";'),
    ("char16 literal", 'x = u"限价";'),
]


def run(checker, folder):
    return subprocess.run([sys.executable, checker, folder], capture_output=True, text=True)


def main():
    checker, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    with open(os.path.join(scratch, "clean.cpp"), "w", encoding="utf-8") as f:
        f.write(CLEAN)
    result = run(checker, scratch)
    if result.returncode != 0:
        print("the clean tree failed:\n" + result.stdout)
        return 1
    failures = 0
    for label, line in PLANTED:
        path = os.path.join(scratch, "planted.cpp")
        with open(path, "w", encoding="utf-8") as f:
            f.write(CLEAN + line + "\n")
        result = run(checker, scratch)
        expected = f"{path}:{CLEAN.count(chr(10)) + 1}:"
        if result.returncode == 0 or expected not in result.stdout:
            print(f"{label}: not found ({result.stdout.strip()})")
            failures += 1
    print("passed" if failures == 0 else f"{failures} planted literal(s) missed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
