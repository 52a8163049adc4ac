#!/usr/bin/env bash
# One terminal per data folder, with the real terminal headless in an empty
# home on a private session bus. Passes when
#   - a second launch without a link ends at once with 0, says that the
#     running terminal was brought forward, and the running instance says
#     it was handed the launch;
#   - a second process that cannot find the running one (another runtime
#     folder, so the hand-over is bypassed) does not open the held data
#     folder: it shows the failure page naming the folder, never its first
#     frame, and ends with 1 on SIGTERM;
#   - after the holder is killed, a new start takes the folder over;
#   - the data folder follows XDG_DATA_HOME and its settings and database
#     are for their owner only.
set -u
bin=${1:?usage: instance_test.sh path/to/kwelt}
limit=${KW_STARTUP_TIMEOUT:-30}
source "$(dirname "${BASH_SOURCE[0]}")/startup_test_lib.sh"
trap 'kw_cleanup; if [[ -n ${other_pid-} ]]; then kill -KILL "$other_pid" 2>/dev/null; fi' EXIT

kw_make_home
kw_start_private_bus
export KWELT_SECRET_FALLBACK=1
support=$XDG_DATA_HOME/com.kwelt.desktop

kw_start "$bin"
first_pid=$kw_pid
if ! kw_wait_for "[startup] first frame" "$limit"; then kw_fail "no \"[startup] first frame\" within ${limit} s"; fi

# A second launch without a link hands itself over and ends at once.
if ! timeout 20 "$bin" >"$kw_home/second.log" 2>&1; then
  cat "$kw_home/second.log" >>"$kw_log"
  kw_fail "a second launch without a link did not end with 0 at once"
fi
if grep -qF "[startup]" "$kw_home/second.log"; then kw_fail "the second launch started a terminal of its own"; fi
if ! grep -qF "it was brought forward" "$kw_home/second.log"; then
  cat "$kw_home/second.log" >>"$kw_log"
  kw_fail "the second launch did not say that the running terminal was brought forward"
fi
if ! kw_wait_for "[instance] a later launch was handed to this instance" "$limit"; then
  kw_fail "the running instance was not handed the second launch within ${limit} s"
fi

# A process in another runtime folder finds no instance to hand itself to;
# the data folder's lock still keeps it out.
mkdir -m 700 "$kw_home/runtime-other"
mkfifo "$kw_home/other.fifo"
XDG_RUNTIME_DIR=$kw_home/runtime-other "$bin" >"$kw_home/other.fifo" 2>&1 &
other_pid=$!
exec {other_out}<"$kw_home/other.fifo"
other_log=$kw_home/other.log
: >"$other_log"
# kw_wait_for on the other process's output.
other_wait_for() {
  local saved_out=$kw_out saved_log=$kw_log status=0
  kw_out=$other_out kw_log=$other_log
  kw_wait_for "$1" "$2" || status=$?
  kw_out=$saved_out kw_log=$saved_log
  return $status
}
other_fail() {
  echo "--- output of the other process ---" >>"$kw_log"
  cat "$other_log" >>"$kw_log"
  kw_fail "$@"
}
if ! other_wait_for "[startup] failure shown: data folder in use $support" "$limit"; then
  other_fail "the other process did not show that the data folder is in use within ${limit} s"
fi
kill -TERM "$other_pid"
other_wait_for "no line comes after the end of the output" 15
wait "$other_pid"
other_rc=$?
other_pid=
if ! grep -qF "Unhandled error: the data folder is in use by another Kwelt (process $first_pid): $support" \
  "$other_log"; then
  other_fail "expected the unhandled error naming the holder and the folder"
fi
if grep -qF "[startup] first frame" "$other_log"; then other_fail "the other process opened the held folder"; fi
if ((other_rc != 1)); then other_fail "the other process ended with $other_rc after SIGTERM, expected 1"; fi

for file in config.toml data/database.db; do
  [[ -f $support/$file ]] || kw_fail "$support/$file is missing: the data folder does not follow XDG_DATA_HOME"
  mode=$(stat -c %a "$support/$file")
  [[ $mode == 600 ]] || kw_fail "$support/$file has mode $mode, expected 600"
done

# A holder that crashed leaves its lock file and its socket; a new start
# takes both over.
kill -KILL "$first_pid"
wait "$first_pid" 2>/dev/null
kw_pid=
[[ -f $support/kwelt.lock ]] || kw_fail "the lock file is missing"
kw_start "$bin"
if ! kw_wait_for "[startup] first frame" "$limit"; then kw_fail "a start after a crash did not take the folder over"; fi
kw_stop
if grep -q "Unhandled error" "$kw_log"; then kw_fail "the output carries an unhandled error"; fi
if ((kw_rc != 0)); then kw_fail "exit code $kw_rc after SIGTERM, expected 0"; fi
echo "PASS: a second launch is handed over, a held data folder is refused, a crashed holder's folder is taken over"
