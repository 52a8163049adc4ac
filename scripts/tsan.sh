#!/usr/bin/env bash
# Builds the foundation's test program under the thread sanitizer (preset
# tsan: clang, folder build/tsan) and runs it: the diagnostic printer, the
# scheduler and the shared runs are called from a pool's threads, and a data
# race there fails the test that met it, with both stacks in its output.
# Usage: scripts/tsan.sh [ctest arguments...]   e.g. scripts/tsan.sh -R Diagnostics
set -euo pipefail
cd "$(dirname "$0")/.."
# Its objects share nothing with the other builds': a cache of their own.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kwelt-tsan-ccache}" CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
jobs="${KW_TSAN_JOBS:-$(nproc)}"
cmake --preset tsan >/dev/null && cmake --build --preset tsan -j "$jobs" --target kw_foundation_tests
# A report fails the test even where the race did no visible harm.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L foundation "$@"
