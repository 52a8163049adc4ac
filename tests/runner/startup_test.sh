#!/usr/bin/env bash
# Starts the real terminal headless with an empty home, on a private session
# bus, waits (bounded) for the line it prints after its first frame, then
# ends it with SIGTERM. Passes when that line came, a second launch handed
# its link over, nothing printed "Unhandled error" and the exit code is 0.
set -u
bin=${1:?usage: startup_test.sh path/to/kwelt}
limit=${KW_STARTUP_TIMEOUT:-30}
source "$(dirname "${BASH_SOURCE[0]}")/startup_test_lib.sh"
trap kw_cleanup EXIT

kw_make_home
kw_start_private_bus
# No keyring here: secrets go to the fallback file inside this temporary home.
export KWELT_SECRET_FALLBACK=1

kw_start "$bin"
if ! kw_wait_for "[startup] first frame" "$limit"; then kw_fail "no \"[startup] first frame\" within ${limit} s"; fi

# A second launch with a link hands it to this instance and ends at once
# with 0; the link then reaches the extension market's stand-in here.
if ! timeout 20 "$bin" "kwelt://extension/startup-check" >"$kw_home/second.log" 2>&1; then
  cat "$kw_home/second.log" >>"$kw_log"
  kw_fail "a second launch with a link did not end with 0 at once"
fi
if ! kw_wait_for "[extension][detail] extension market not available" "$limit"; then
  kw_fail "the second launch's link did not reach the running instance within ${limit} s"
fi

kw_stop
if grep -q "Unhandled error" "$kw_log"; then kw_fail "the output carries an unhandled error"; fi
if ((kw_rc != 0)); then kw_fail "exit code $kw_rc after SIGTERM, expected 0"; fi
echo "PASS: first frame reached, clean exit after SIGTERM"
