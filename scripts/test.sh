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
cmake --build --preset "$preset" -j "$(nproc)" ||
  { echo "the build stopped; once more on fewer jobs"; cmake --build --preset "$preset" -j "$(( ($(nproc) + 1) / 2 ))"; }
# CI has no keyring: the secure key store may keep its entries in its fallback file.
export KWELT_SECRET_FALLBACK=1
# ctest leaves an earlier run's list of failures in place when a run fails
# nothing; scripts/ci-failed-tests.sh reads it.
rm -f "build/$preset/Testing/Temporary/LastTestsFailed.log"
ctest --preset "$preset" -j "$(nproc)"
