#!/usr/bin/env bash
# Pictures of the live home board as CI artefacts: the main page with its
# four panels on the loopback Binance, on an X server (Xvfb), taken from
# inside by kw_home_shots (built with the benchmarks: the clang or release
# build), into build/artifacts/screenshots/. It never fails its caller: it
# prints one line saying what it saved, or why it saved nothing.
# Usage: scripts/ci-screenshots.sh [path/to/kw_home_shots]
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
out=$root/build/artifacts/screenshots
bin=${1:-}
if [[ -z $bin ]]; then
  for candidate in "$root/build/clang/bench/kw_home_shots" "$root/build/release/bench/kw_home_shots"; do
    [[ -x $candidate ]] && { bin=$candidate; break; }
  done
fi
[[ -n $bin && -x $bin ]] || { echo "[screenshots] none taken: no kw_home_shots (build the clang or release preset)"; exit 0; }
command -v Xvfb >/dev/null || { echo "[screenshots] none taken: Xvfb is missing (scripts/install-deps.sh installs it)"; exit 0; }

home=$(mktemp -d)
xvfb_pid=
trap '[[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home"/{config,data,cache,state,runtime} "$out"
chmod 700 "$home/runtime"
rm -f "$out"/*.png

Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp 5>"$home/display" 2>"$home/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
  [[ -s $home/display ]] && break
  sleep 0.05
done
[[ -s $home/display ]] || { echo "[screenshots] none taken: Xvfb did not start"; exit 0; }

# Everything the program might write stays in the throw-away home.
HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
  XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/runtime KWELT_SECRET_FALLBACK=1 \
  DISPLAY=:$(head -1 "$home/display") QT_QPA_PLATFORM=xcb \
  timeout 50 "$bin" "$out" >"$home/shots.log" 2>&1
status=$?
saved=$(find "$out" -name '*.png' | wc -l)
if ((status == 0)); then
  echo "[screenshots] $saved pictures of the live home board in $out"
else
  reason=$(grep -h '\[shots\] not taken' "$home/shots.log" | tail -1)
  echo "[screenshots] $saved pictures in $out; kw_home_shots ended with $status${reason:+: $reason}"
fi
exit 0
