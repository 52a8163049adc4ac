#!/usr/bin/env bash
# Installs what is missing, builds the terminal and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target kwelt
exec "$root/build/release/bin/kwelt" "$@"
