#!/usr/bin/env bash
# Measures the terminal's start-up: process start to the line it prints after
# its first frame ("[startup] first frame"), headless on the offscreen
# platform with an empty home, five runs, best and all times in ms. Each run
# gets its own throw-away home; no keyring answers there, so the terminal
# keeps its secrets in the fallback file inside that home.
# Usage: scripts/startup-bench.sh [path/to/kwelt]   (default: the release build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin=${1:-$root/build/release/bin/kwelt}
runs=${KW_BENCH_RUNS:-5}
limit=30
if [[ ! -x $bin ]]; then
  echo "no kwelt at $bin; build it first (cmake --preset release && cmake --build --preset release --target kwelt)" >&2
  exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export QT_QPA_PLATFORM=offscreen

# One run: prints the time in ms from the start to the line.
run_once() {
  local dir line start ms=
  dir=$(mktemp -d -p "$home")
  mkdir -p "$dir"/{config,data,cache,state,runtime}
  chmod 700 "$dir/runtime"
  start=$EPOCHREALTIME
  coproc KW {
    HOME=$dir XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_CACHE_HOME=$dir/cache \
      XDG_STATE_HOME=$dir/state XDG_RUNTIME_DIR=$dir/runtime KWELT_SECRET_FALLBACK=1 exec "$bin" 2>&1
  }
  local pid=$KW_PID out
  exec {out}<&"${KW[0]}"
  while IFS= read -r -t "$limit" line <&"$out"; do
    printf '%s\n' "$line" >>"$dir/output.log"
    if [[ $line == *"[startup] first frame"* ]]; then
      local end=$EPOCHREALTIME
      ms=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", (b - a) * 1000 }')
      break
    fi
  done
  cat <&"$out" >/dev/null &
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || true
  exec {out}<&-
  if [[ -z $ms ]]; then
    echo "kwelt showed no first-frame line (it ended, or ${limit} s passed); its last lines:" >&2
    tail -n 20 "$dir/output.log" >&2 2>/dev/null || true
    return 1
  fi
  echo "$ms"
}

times=()
for ((i = 1; i <= runs; i++)); do
  t=$(run_once)
  times+=("$t")
  echo "run $i: $t ms"
done
best=$(printf '%s\n' "${times[@]}" | sort -n | head -1)
echo "best of $runs: $best ms (aim: under 500 ms)"
