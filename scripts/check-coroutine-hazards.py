#!/usr/bin/env python3
"""Finds the coroutine forms that g++ 12 and QCoro 0.8 get wrong.

    python3 scripts/check-coroutine-hazards.py [src folder]

g++ 12 destroys some temporaries of a `co_await` expression twice: a second
destruction of a task frees the frame of a coroutine still running, and a
second destruction of a request frees its data under the callee. It also
loses temporaries when one statement awaits twice, and crashes on an unnamed
task awaited inside an `if`/`while` condition. QCoro 0.8 moves the value of
`co_return x;` out of `x` when it is a non-const lvalue, so returning a data
member empties it. The safe forms:

    auto task = f(Request{...});
    auto answer = co_await std::move(task);   // one await, of a named task
    const Value kept = cache_;
    co_return kept;                           // a copy, never the member

A hit is printed as `path:line: what` and the check fails when there is one.
The rules read the text, not the types, so they ask for the plain form
wherever a temporary may be built:
  - an awaited `?:` result, or a `?:` among the awaited call's arguments;
  - an awaited call whose arguments build a temporary: a braced or literal
    value, a text literal, a lambda, a nested call other than std::move;
  - an unnamed operand awaited inside an if/while/for/switch condition;
  - two awaits in one statement;
  - `co_return` of a data member (`name_`, `this->...`), of what a pointer
    points at (`p->x`), or of what a member points at (`*name_`).
"""

import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
NAMED = re.compile(r"^(std::move\(\s*[A-Za-z_][A-Za-z0-9_]*\s*\)|[A-Za-z_][A-Za-z0-9_]*)$")
# An argument that builds no object: names, member paths, numbers, enum
# constants, addresses and arithmetic on them, or std::move of such.
PLAIN_ARG = re.compile(r"^[A-Za-z0-9_:.\->*&!~+/%|^<>=\s']*$")
MEMBER_RETURN = re.compile(
    r"^(\*\s*)?(this\s*->\s*[A-Za-z_]\w*|[A-Za-z_]\w*_|[A-Za-z_]\w*(\s*(\.|->)\s*[A-Za-z_]\w*)*\s*->\s*[A-Za-z_]\w*)"
    r"(\s*(\.|->)\s*[A-Za-z_]\w*)*$")
CONDITION_KEYWORDS = {"if", "while", "for", "switch"}


def blank(text):
    """The text with comments and the insides of literals turned to spaces
    (line breaks kept), so that positions and lines still match."""
    out = list(text)
    i, n = 0, len(text)

    def wipe(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            wipe(i, j)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            wipe(i, j)
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
                                                         or text[i - 1] in "u8LU"):
            open_paren = text.find("(", i + 2)
            delim = text[i + 2:open_paren]
            end = text.find(")" + delim + '"', open_paren)
            end = n if end < 0 else end + len(delim) + 2
            wipe(i + 2, end - 1)
            i = end
        elif c == '"' or (c == "'" and char_literal_starts(text, i)):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            wipe(i + 1, j)
            i = j + 1
        else:
            i += 1
    return "".join(out)


def char_literal_starts(text, i):
    """Whether the quote at text[i] opens a character literal: after a letter
    or digit it is a digit separator (1'000), unless that letter is a
    literal's own prefix (u' ', L'x', U'x', u8'x')."""
    if i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_"):
        return True
    for prefix in ("u8", "u", "U", "L"):
        start = i - len(prefix)
        if start >= 0 and text[start:i] == prefix and (start == 0 or not (text[start - 1].isalnum()
                                                                            or text[start - 1] == "_")):
            return True
    return False


def matching(text, i):
    """Index just past the bracket group that opens at text[i]."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    n = len(text)
    while i < n:
        c = text[i]
        if c in pairs:
            stack.append(pairs[c])
        elif c in ")]}":
            if stack and stack[-1] == c:
                stack.pop()
            if not stack:
                return i + 1
        i += 1
    return n


def template_end(text, i):
    """Past the `<...>` opening at text[i] when it reads as template
    arguments followed by a call or a scope (`get<Value>(`), else None."""
    depth = 0
    j = i
    while j < len(text):
        c = text[j]
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
            if depth == 0:
                k = j + 1
                while k < len(text) and text[k].isspace():
                    k += 1
                return j + 1 if k < len(text) and (text[k] == "(" or text.startswith("::", k)) else None
        elif c in ";{}()" or text.startswith("&&", j) or text.startswith("||", j):
            return None
        j += 1
    return None


def operand_end(text, i):
    """Past the operand of a co_await starting at text[i]: a postfix
    expression (names, scopes, member access, calls, indexes, templates)."""
    n = len(text)
    while i < n and text[i].isspace():
        i += 1
    while i < n and text[i] in "*&!":
        i += 1
    while i < n:
        c = text[i]
        if c.isspace():
            k = i
            while k < n and text[k].isspace():
                k += 1
            if k < n and (text[k] in "([" or text.startswith(".", k) or text.startswith("->", k)
                          or text.startswith("::", k)):
                i = k
                continue
            return i
        if c in "([{":
            i = matching(text, i)
        elif c == "<":
            end = template_end(text, i)
            if end is None:
                return i
            i = end
        elif text.startswith("->", i) or text.startswith("::", i):
            i += 2
        elif text.startswith(".*", i):
            i += 2
        elif c == "." or c.isalnum() or c == "_":
            i += 1
        else:
            return i
    return n


def split_args(inner):
    args, depth, start = [], 0, 0
    for k, c in enumerate(inner):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(inner[start:k])
            start = k + 1
    args.append(inner[start:])
    return [a.strip() for a in args if a.strip()]


def plain_argument(arg):
    while True:
        m = re.match(r"^std::move\((.*)\)$", arg, re.S)
        if not m:
            break
        arg = m.group(1).strip()
    # Grouping parentheses and indexes build nothing; a call's do.
    while True:
        opened = re.sub(r"(?<![\w>\])\]])\(([^()]*)\)|\[([^\[\]]*)\]", lambda g: " " + (g.group(1) or g.group(2) or "") + " ",
                        arg)
        if opened == arg:
            break
        arg = opened
    return bool(PLAIN_ARG.match(arg)) and "?" not in arg


def call_groups(operand):
    """The insides of every call's argument list in the operand's postfix
    chain (not of the calls nested inside them)."""
    groups, i = [], 0
    while i < len(operand):
        c = operand[i]
        if c == "(":
            end = matching(operand, i)
            before = operand[:i].rstrip()
            groups.append((before, operand[i + 1:end - 1]))
            i = end
        elif c in "[{":
            i = matching(operand, i)
        else:
            i += 1
    return groups


def operand_problem(operand):
    body = operand.strip()
    if NAMED.match(body):
        return None
    if "?" in body:
        return "awaits a ?: result; name each task and await one"
    if body.startswith("("):
        inner = body[1:matching(body, 0) - 1].strip()
        return operand_problem(inner) if inner else None
    for callee, inner in call_groups(body):
        if callee.endswith("std::move"):
            continue
        for arg in split_args(inner):
            if not plain_argument(arg):
                return "awaits a call whose arguments build a temporary; name the task first"
    return None


def statement_bounds(text, at):
    """The statement around position `at`: from the previous `;`, `{` or
    `}` outside brackets that open later, to the next `;` outside them."""
    depth = 0
    i = at
    while i > 0:
        c = text[i - 1]
        if c in ")]":
            depth += 1
        elif c in "([":
            if depth == 0:
                pass
            else:
                depth -= 1
        elif c in ";{}" and depth == 0:
            break
        i -= 1
    start = i
    depth = 0
    j = at
    while j < len(text):
        c = text[j]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c == ";" and depth == 0:
            break
        j += 1
    return start, j


def in_condition(text, at):
    """Whether `at` lies inside the parentheses of an if/while/for/switch."""
    depth = 0
    i = at
    while i > 0:
        i -= 1
        c = text[i]
        if c in ")]":
            depth += 1
        elif c in "([":
            if depth > 0:
                depth -= 1
                continue
            if c == "(":
                k = i
                while k > 0 and text[k - 1].isspace():
                    k -= 1
                m = re.search(r"([A-Za-z_]\w*)$", text[:k])
                word = m.group(1) if m else ""
                if word == "constexpr":
                    m = re.search(r"([A-Za-z_]\w*)\s+constexpr$", text[:k])
                    word = m.group(1) if m else ""
                if word in CONDITION_KEYWORDS:
                    return True
        elif c in ";{}" and depth == 0:
            return False
    return False


def awaits_outside_lambdas(text, start, end):
    count, i = 0, start
    while i < end:
        if text[i] == "{":
            i = matching(text, i)
            continue
        m = re.compile(r"\bco_await\b").match(text, i)
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            count += 1
            i = m.end()
            continue
        i += 1
    return count


def check_text(text):
    """(line, message) of every hazard in one source text."""
    code = blank(text)
    hits = []

    def line_of(pos):
        return code.count("\n", 0, pos) + 1

    reported_statements = set()
    for m in re.finditer(r"\bco_await\b", code):
        end = operand_end(code, m.end())
        operand = code[m.end():end]
        problem = operand_problem(operand)
        if problem is None and not NAMED.match(operand.strip()) and in_condition(code, m.start()):
            problem = "awaits an unnamed operand inside a condition; name the task first"
        if problem is None:
            start, stop = statement_bounds(code, m.start())
            if start not in reported_statements and awaits_outside_lambdas(code, start, stop) > 1:
                reported_statements.add(start)
                problem = "awaits twice in one statement; await each named task on its own line"
        if problem:
            hits.append((line_of(m.start()), problem))
    for m in re.finditer(r"\bco_return\b([^;]*);", code):
        value = m.group(1).strip()
        if value and MEMBER_RETURN.match(value) and not value.startswith("co_await"):
            hits.append((line_of(m.start()), "co_return of a member moves it out; copy it into a local first"))
    return sorted(hits)


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    root = os.path.abspath(root)
    count = 0
    for folder, _dirs, files in sorted(os.walk(root)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for line, message in check_text(text):
                print(f"{os.path.relpath(path, root)}:{line}: {message}")
                count += 1
    if count:
        print(f"check-coroutine-hazards: {count} hazardous coroutine form(s)")
        return 1
    print("check-coroutine-hazards: no hazardous coroutine form")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
