#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for N seconds (default 30).
# Usage: scripts/fuzz.sh [seconds] [target...]
# Each target keeps its corpus in build/fuzz/corpus/<target> and reads the
# committed seeds of fuzz/corpus/<target> beside it (libFuzzer writes new
# inputs to the first folder only, so the seeds stay as they are); crashing
# inputs are saved in build/fuzz/artifacts/<target>.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-30}"
shift || true
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kwelt-ccache}"

cmake --preset fuzz >/dev/null
if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi
cmake --build --preset fuzz --target "${targets[@]}"

for target in "${targets[@]}"; do
  corpus="build/fuzz/corpus/$target"
  artifacts="build/fuzz/artifacts/$target"
  seeds="fuzz/corpus/$target"
  mkdir -p "$corpus" "$artifacts"
  folders=("$corpus")
  if [ -d "$seeds" ]; then folders+=("$seeds"); fi
  echo "== $target for ${seconds}s"
  # An input that takes more than 10 s counts as a hang.
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${folders[@]}"
done
