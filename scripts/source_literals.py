"""The reading the literal checks share: a source without its block
comments, one line split into its code and its string and character
literals (line comments left out), and the report a check prints."""

import re


def strip_block_comments(text):
    """The text with each block comment blanked, its line breaks kept."""
    return re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)


def split(line):
    """The code of one line with its literals blanked, and the literals."""
    code, strings, i, n = [], [], 0, len(line)
    while i < n:
        c = line[i]
        if line.startswith("//", i):
            break
        if c in "\"'":
            j = i + 1
            while j < n and line[j] != c:
                j += 2 if line[j] == "\\" else 1
            strings.append(line[i + 1:j])
            code.append(c + " " * (min(j, n) - i - 1) + c)
            i = j + 1
            continue
        code.append(c)
        i += 1
    return "".join(code), strings


def report(name, hits, failure, success):
    """Prints the hits and the verdict; the exit status of the check."""
    for hit in hits:
        print(hit)
    if hits:
        print(f"{name}: {len(hits)} {failure}")
        return 1
    print(f"{name}: {success}")
    return 0
