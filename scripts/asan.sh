#!/usr/bin/env bash
# Builds the terminal and its tests under the address and undefined-behaviour
# sanitizers (preset asan: clang, folder build/asan) and runs every test there.
# A leak left at a test program's exit, a read of freed memory or undefined
# behaviour fails the test that met it, with the report in its output.
# Usage: scripts/asan.sh [ctest arguments...]   e.g. scripts/asan.sh -R Binance
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# A compiler cache of its own: sanitized objects share nothing with the other
# builds', and in the shared cache they would push those out. Paths are
# relative to this checkout.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kwelt-asan-ccache}" CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
jobs="${KW_ASAN_JOBS:-$(nproc)}"
cmake --preset asan && cmake --build --preset asan -j "$jobs"
# No keyring in CI: the key store may use its fallback file. Leaks fail a
# test (the Linux default, said here so a caller's setting cannot drop it
# unnoticed); undefined behaviour stops the test with its stack.
export KWELT_SECRET_FALLBACK=1 ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 900 -LE xvfb "$@" || status=$?
# The Xvfb roads wait on the terminal's screens with time limits: after the
# rest, on half the jobs, as scripts/test.sh runs them.
ctest --test-dir build/asan --output-on-failure -j "$(( (jobs + 1) / 2 ))" --timeout 900 -L xvfb "$@" || status=$?
exit $status
