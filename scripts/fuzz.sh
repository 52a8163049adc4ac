#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for N seconds (default 30).
# Usage: scripts/fuzz.sh [seconds] [target...]
# Each target keeps its corpus in build/fuzz/corpus/<target> and reads the
# committed seeds of fuzz/corpus/<target> beside it (libFuzzer writes new
# inputs to the first folder only, so the seeds stay as they are); crashing
# inputs are saved in build/fuzz/artifacts/<target>. KW_FUZZ_JOBS targets
# run at a time (default: half the cores).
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

# Targets run side by side, KW_FUZZ_JOBS at a time (default: half the
# cores); each one's output goes to build/fuzz/logs/<target>.log and is
# printed when it ends. The script fails when any target found something.
jobs="${KW_FUZZ_JOBS:-$(( $(nproc) / 2 ))}"
if [ "$jobs" -lt 1 ]; then jobs=1; fi
logs="build/fuzz/logs"
mkdir -p "$logs"

run_target() {
  local target="$1"
  local corpus="build/fuzz/corpus/$target"
  local artifacts="build/fuzz/artifacts/$target"
  local seeds="fuzz/corpus/$target"
  mkdir -p "$corpus" "$artifacts"
  local folders=("$corpus")
  if [ -d "$seeds" ]; then folders+=("$seeds"); fi
  # An input that takes more than 10 s counts as a hang.
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${folders[@]}" >"$logs/$target.log" 2>&1
}

report() {
  local target="$1" status="$2"
  echo "== $target for ${seconds}s: $([ "$status" -eq 0 ] && echo clean || echo "FAILED ($status)")"
  if [ "$status" -eq 0 ]; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$logs/$target.log" || true
  else
    tail -n 60 "$logs/$target.log"
  fi
}

declare -A running=()
failed=()
finish_one() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local target="${running[$pid]}"
  unset "running[$pid]"
  report "$target" "$status"
  if [ "$status" -ne 0 ]; then failed+=("$target"); fi
}

for target in "${targets[@]}"; do
  while [ "${#running[@]}" -ge "$jobs" ]; do finish_one; done
  run_target "$target" &
  running[$!]="$target"
done
while [ "${#running[@]}" -gt 0 ]; do finish_one; done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz targets that found something: ${failed[*]}"
  exit 1
fi
echo "all ${#targets[@]} fuzz targets clean"
