#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kwelt-ccache}"
# Paths relative to the checkout, so a clone elsewhere hits the same cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"
# CI has no keyring: the secure key store may keep its entries in its fallback file.
export KWELT_SECRET_FALLBACK=1
ctest --preset dev -j "$(nproc)"
