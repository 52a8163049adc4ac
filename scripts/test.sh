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
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
# CI has no keyring: the secure key store may keep its entries in its fallback file.
export KWELT_SECRET_FALLBACK=1
ctest --preset "$preset" -j "$(nproc)"
