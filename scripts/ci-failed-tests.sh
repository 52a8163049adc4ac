#!/usr/bin/env bash
# What failed in each build's last test run, printed last so that the end of
# a long run's output names it: each failed test with the first lines of its
# output (where a failure says what it is) and its last lines. Usage:
# scripts/ci-failed-tests.sh PRESET...
root="$(cd "$(dirname "$0")/.." && pwd)"
for preset in "$@"; do
  # A failed build step: ninja's FAILED line and the compiler's or linker's
  # message after it, its long command line cut short.
  build_log="$root/build/$preset/build-output.log"
  if [[ -s $build_log ]] && grep -q '^FAILED: ' "$build_log"; then
    echo "=== $preset: the build failed"
    awk '/^FAILED: / { reading = 1 } reading && !/^\[[0-9]+\/[0-9]+\] / { print "  " substr($0, 1, 300) }' \
      "$build_log" | tail -n 60
  fi
  temp="$root/build/$preset/Testing/Temporary"
  # scripts/test.sh runs the Xvfb roads apart: each run has its own pair of logs.
  for failed in "$temp/LastTestsFailed-units.log" "$temp/LastTestsFailed.log"; do
    [[ -s $failed ]] || continue
    log="$temp/LastTest.log"
    [[ $failed == *-units.log ]] && log="$temp/LastTest-units.log"
    echo "=== $preset: the tests that failed"
    cut -d: -f2- "$failed" | sed 's/^/  /'
    while IFS=: read -r _ name; do
      echo "--- $preset: $name"
      awk -v name="$name" '
        $0 ~ "^[0-9]+/[0-9]+ Test: " && $3 == name { found = 1; next }
        found && /^Output:/ { getline; reading = 1; next }
        reading && /^<end of output>/ { reading = 0; after = 1; next }
        reading { lines[n++] = $0 }
        after && /end time:/ { exit }
        after && !/^-+$/ { verdict = verdict "  " $0 "\n" }
        END {
          for (i = 0; i < n; i++)
            if (i < 30 || i >= n - 30) print "  " lines[i]
            else if (i == 30) print "  ..."
          printf "%s", verdict
        }' "$log"
    done <"$failed"
  done
done
exit 0
