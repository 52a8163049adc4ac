#!/usr/bin/env bash
# Starts the real terminal headless with an empty home, waits (bounded) for
# the line it prints after its first frame, then ends it with SIGTERM.
# Passes when that line came, a second launch handed its link over, nothing
# printed "Unhandled error" and the exit code is 0.
set -u
bin=${1:?usage: startup_test.sh path/to/kwelt}
limit=${KW_STARTUP_TIMEOUT:-30}

home=$(mktemp -d)
pid=
cleanup() {
  if [[ -n $pid ]]; then kill -KILL "$pid" 2>/dev/null; fi
  rm -rf "$home"
}
trap cleanup EXIT

mkdir -p "$home"/{config,data,cache,state,runtime}
chmod 700 "$home/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
export XDG_CACHE_HOME=$home/cache XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/runtime
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# No keyring here: secrets go to the fallback file inside this temporary home.
export KWELT_SECRET_FALLBACK=1
log=$home/output.log
: >"$log"

coproc KWELT { exec "$bin" 2>&1; }
pid=$KWELT_PID
exec {out}<&"${KWELT[0]}"

# Reads the output as it comes: no fixed sleep, only the overall deadline.
seen=0
deadline=$((SECONDS + limit))
while ((SECONDS < deadline)); do
  if ! IFS= read -r -t $((deadline - SECONDS)) line <&"$out"; then
    [[ -n $line ]] && printf '%s\n' "$line" >>"$log"  # a last line without its newline
    break  # deadline or end of output
  fi
  printf '%s\n' "$line" >>"$log"
  if [[ $line == *"[startup] first frame"* ]]; then
    seen=1
    break
  fi
done

fail() {
  echo "FAIL: $*"
  echo "--- output of kwelt ---"
  cat "$log"
  exit 1
}

if ((!seen)); then fail "no \"[startup] first frame\" within ${limit} s"; fi

# A second launch with a link hands it to this instance and ends at once
# with 0; the link then reaches the extension market's stand-in here.
if ! timeout 20 "$bin" "kwelt://extension/startup-check" >"$home/second.log" 2>&1; then
  cat "$home/second.log" >>"$log"
  fail "a second launch with a link did not end with 0 at once"
fi
seen=0
deadline=$((SECONDS + limit))
while ((SECONDS < deadline)); do
  IFS= read -r -t $((deadline - SECONDS)) line <&"$out" || break
  printf '%s\n' "$line" >>"$log"
  if [[ $line == *"[extension][detail] extension market not available"* ]]; then
    seen=1
    break
  fi
done
if ((!seen)); then fail "the second launch's link did not reach the running instance within ${limit} s"; fi

# Reads the rest of the output until kwelt closes it by exiting, bounded.
kill -TERM "$pid"
deadline=$((SECONDS + 15))
status=0
while ((SECONDS < deadline)) || { status=142 && false; }; do
  IFS= read -r -t $((deadline - SECONDS)) line <&"$out" || status=$?
  if [[ -n $line ]]; then printf '%s\n' "$line" >>"$log"; fi
  if ((status != 0)); then break; fi
done
if ((status > 128)); then fail "still running 15 s after SIGTERM"; fi
wait "$pid"
rc=$?
pid=

if grep -q "Unhandled error" "$log"; then fail "the output carries an unhandled error"; fi
if ((rc != 0)); then fail "exit code $rc after SIGTERM, expected 0"; fi
echo "PASS: first frame reached, clean exit after SIGTERM"
