#!/usr/bin/env python3
"""The coroutine check passes a tree of safe forms and fails on each planted
hazard, naming its file, line and kind. Run as
    python3 check_coroutine_hazards_test.py <check-coroutine-hazards.py> <scratch folder>
"""

import os
import shutil
import subprocess
import sys

CLEAN = """\
QCoro::Task<int> Feed::load() {
  auto task = fetch(Request{1, 2}, QStringLiteral("x"), c ? a : b);
  const int first = co_await std::move(task);
  co_await scheduler().delay(300LL * (attempt + 1));
  co_await done.wait();
  co_await send(frame, std::move(body), key.value, owner->id, Kind::spot, &waiter, kWaits[attempt]);
  auto answer = co_await http.get<Value>(url, headers);
  if (co_await std::move(task)) {}
  if (ready) co_await waiter;
  // co_await (c ? f() : g()); co_return member_;
  const char* text = "co_await f(Request{}); co_return member_;";
  const Value kept = member_;
  const int many = 1'000'000 + 0xFF'FF;  // digit separators
  const QString joined = a + u' ' + b;   // a prefixed character
  co_return kept;
}
QCoro::Task<int> Feed::next() { co_return co_await std::move(task); }
"""

# label | planted statement | the kind of hit the check must name
CASES = [
    ("an awaited ?: result", "co_await (c ? f() : g());", "awaits a ?: result"),
    ("a ?: among the arguments", "co_await send(c ? a : b);", "awaits a ?: result"),
    ("a member returned", "co_return member_;", "co_return of a member"),
    ("a member through this", "co_return this->value;", "co_return of a member"),
    ("what a pointer points at", "co_return state->outcome;", "co_return of a member"),
    ("what a member points at", "co_return *folder_;", "co_return of a member"),
    ("a braced request", "co_await submit(Request{.symbol = symbol});", "arguments build a temporary"),
    ("a text literal", 'co_await submit(QStringLiteral("GET"), path);', "arguments build a temporary"),
    ("a nested call", "co_await submit(makeRequest(order));", "arguments build a temporary"),
    ("a lambda", "co_await submit([] { return 1; });", "arguments build a temporary"),
    ("a task in a condition", "if (co_await ready()) {}", "inside a condition"),
    ("two awaits", "const int n = co_await std::move(a) + co_await std::move(b);", "awaits twice in one statement"),
]


def run(checker, root):
    done = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def plant(root, body):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "common"))
    with open(os.path.join(root, "common", "feed.cpp"), "w") as f:
        f.write(CLEAN)
        if body:
            f.write("QCoro::Task<void> Feed::planted() {\n  " + body + "\n}\n")


def main(argv):
    checker, scratch = argv[1], argv[2]
    root = os.path.join(scratch, "tree")
    failures = []
    plant(root, "")
    rc, out = run(checker, root)
    if rc != 0:
        failures.append("the clean tree failed:\n" + out)
    planted_line = CLEAN.count("\n") + 2
    for label, body, kind in CASES:
        plant(root, body)
        rc, out = run(checker, root)
        expected = f"common/feed.cpp:{planted_line}: "
        if rc == 0:
            failures.append(f"{label}: the check passed it")
        elif not any(line.startswith(expected) and kind in line for line in out.splitlines()):
            failures.append(f"{label}: expected \"{expected}... {kind}\" in\n{out}")
        else:
            print(f"{label}: ok")
    shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
