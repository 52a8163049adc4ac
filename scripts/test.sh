#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, in the
# build of the given preset (dev when none: g++; clang: the same suite built
# with clang). Usage: scripts/test.sh [preset]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
preset="${1:-dev}"
bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kwelt-ccache}"
# Paths relative to the checkout, so a clone elsewhere hits the same cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# Debug builds put the build folder into the cache key unless told not to,
# and the precompiled headers make every compile uncacheable without these:
# with them a clone in another folder hits what an earlier one compiled.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
cmake --preset "$preset"
# A compiler that dies on a loaded machine (clang has, once, with every core
# busy) gets one more go at what is left, on half the jobs; a real compile
# error fails the second go as it did the first.
# The build's output is kept in build/PRESET/build-output.log, where
# scripts/ci-failed-tests.sh finds a failed step's message (the command line
# ninja prints before it can be longer than the end of a run's output).
build_log="build/$preset/build-output.log"
build() {
  cmake --build --preset "$preset" -j "$1" 2>&1 | tee "$build_log"
  return "${PIPESTATUS[0]}"
}
build "$(nproc)" ||
  { echo "the build stopped; once more on fewer jobs"; build "$(( ($(nproc) + 1) / 2 ))"; }
# CI has no keyring: the secure key store may keep its entries in its fallback file.
export KWELT_SECRET_FALLBACK=1
# ctest leaves an earlier run's list of failures in place when a run fails
# nothing; scripts/ci-failed-tests.sh reads them.
temp="build/$preset/Testing/Temporary"
rm -f "$temp"/LastTestsFailed*.log "$temp"/LastTest-*.log
status=0
ctest --preset "$preset" -j "$(nproc)" -LE xvfb || status=$?
# The second run writes ctest's logs anew: the first run's are kept beside them.
[[ -f $temp/LastTest.log ]] && mv "$temp/LastTest.log" "$temp/LastTest-units.log"
[[ -f $temp/LastTestsFailed.log ]] && mv "$temp/LastTestsFailed.log" "$temp/LastTestsFailed-units.log"
# The Xvfb roads drive the real terminal by pointer and keys and wait on its
# screens with time limits: they run after the rest, on half the cores, so
# that a machine busy with every other test does not stretch their steps
# past those limits.
ctest --preset "$preset" -j "$(( ($(nproc) + 1) / 2 ))" -L xvfb || status=$?
exit $status
