#!/usr/bin/env python3
"""The colour-literal check passes palette roles, named colours, comments,
data colours marked as such and the palette's own folder, and fails on each
form of a colour literal in the screens and the kit, naming its file and
line. Run as
    python3 check_colour_literals_test.py <check-colour-literals.py> <scratch folder>
"""

import os
import shutil
import subprocess
import sys

CLEAN = """\
// QColor(0x30, 0x30, 0x30) and Qt::white in a comment
/* "#FF5714" in a block comment
   0xFF303030 */
const QColor accent = KitColor(KitColorRole::accent).resolve();
constexpr QRgb kGround = kitDarkRgb(KitColorRole::raised);
painter.setPen(Qt::NoPen);
painter.setBrush(Qt::transparent);
const QColor shade = kitColorWithAlpha(kCanvasDark, 150);
out[x] = qRgba(qRound(r), qRound(g), qRound(b), qRound(a));
const auto key = QStringLiteral("#%1").arg(value);
if (code < 0x0100) return;
const QString stored = QStringLiteral("#2F80ED");  // fixed colour: a group's stored colour
// fixed colour: the colours a new group keeps
static const std::array<QString, 2> palette{QStringLiteral("#2F80ED"),
                                            QStringLiteral("#27AE60")};
"""

PALETTE = 'const QColor look(0xFF, 0x57, 0x14);\nconstexpr QRgb kAccent = 0xFFFF5714;\n'

PLANTED = [
    ("QColor from numbers", "const QColor c(0x2E, 0x2E, 0x2E);"),
    ("QColor temporary", "painter.setBrush(QColor(0, 0, 0, 150));"),
    ("QColor braces", "static inline const QColor kRise{0xFF5ECC89};"),
    ("fromRgba", "painter.setPen(QColor::fromRgba(0xFF808080));"),
    ("fromRgbF", "const QColor c = QColor::fromRgbF(1.0, 0.5, 0.2);"),
    ("qRgb", "const QRgb c = qRgb(48, 48, 48);"),
    ("ARGB constant", "constexpr QRgb kLine = 0xFF303030;"),
    ("ARGB argument", "p.setPen(kitColorWithOpacity(0xFF000000, 0.4));"),
    ("six-digit rgb", "      case Category::chart: rgb = 0x0DE7F6; break;"),
    ("global colour", "painter.setPen(Qt::white);"),
    ("global colour in a KitColor", "options.color = KitColor::fixed(Qt::black);"),
    ("hex string", 'const QString c = QStringLiteral("#303030");'),
    ("ARGB string", 'makeRow("Binance", "0xFFF0B90B");'),
    ("style sheet rgba", 'w->setStyleSheet("QLineEdit { background: rgba(0,0,0,64); }");'),
    ("style sheet name", 'w->setStyleSheet("QLineEdit { color: white; }");'),
    ("marker of another line", '// fixed colour: the line above only\nconst int n = 1;\nconst QColor c(0, 0, 0);'),
]


def run(checker, folder):
    return subprocess.run([sys.executable, checker, folder], capture_output=True, text=True)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    checker, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    write(os.path.join(scratch, "pages", "clean.cpp"), CLEAN)
    write(os.path.join(scratch, "kit", "style", "palette.cpp"), PALETTE)
    write(os.path.join(scratch, "services", "elsewhere.cpp"), PALETTE)
    result = run(checker, scratch)
    if result.returncode != 0:
        print("the clean tree failed:\n" + result.stdout)
        return 1
    failures = 0
    for folder in ("pages", "kit", "windowing"):
        for label, line in PLANTED:
            path = os.path.join(scratch, folder, "planted.cpp")
            write(path, CLEAN + line + "\n")
            result = run(checker, scratch)
            expected = f"{path}:{CLEAN.count(chr(10)) + line.count(chr(10)) + 1}:"
            if result.returncode == 0 or expected not in result.stdout:
                print(f"{folder}, {label}: not found ({result.stdout.strip()})")
                failures += 1
            os.remove(path)
    print("passed" if failures == 0 else f"{failures} planted literal(s) missed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
