#!/usr/bin/env bash
# Starts the real terminal headless with an empty home, on a private session
# bus, waits (bounded) for the line it prints after its first frame, then
# ends it with SIGTERM while its candle requests are held open by a stand-in
# for the exchange. Passes when that line came, a second launch handed its
# link over, nothing printed "Unhandled error" and the exit code is 0.
set -u
bin=${1:?usage: startup_test.sh path/to/kwelt}
limit=${KW_STARTUP_TIMEOUT:-30}
source "$(dirname "${BASH_SOURCE[0]}")/startup_test_lib.sh"
peer_pid=
trap '[[ -n $peer_pid ]] && kill "$peer_pid" 2>/dev/null; kw_cleanup' EXIT

kw_make_home
kw_start_private_bus
# No keyring here: secrets go to the fallback file inside this temporary home.
export KWELT_SECRET_FALLBACK=1
# Binance's futures REST base (the home board's candles) holds every request
# open, so the requests are still on the wire when SIGTERM comes.
mkfifo "$kw_home/peer.out"
python3 "$(dirname "${BASH_SOURCE[0]}")/candle_peer.py" --hold >"$kw_home/peer.out" 2>>"$kw_log" &
peer_pid=$!
exec {peer_out}<"$kw_home/peer.out"
IFS= read -r -t 10 peer_port <&"$peer_out" || kw_fail "the candle stand-in did not start"
export KWELT_ENDPOINT_BINANCE_FUTURES_USDT_HTTP=http://127.0.0.1:$peer_port

kw_start "$bin"
if ! kw_wait_for "[startup] first frame" "$limit"; then kw_fail "no \"[startup] first frame\" within ${limit} s"; fi

# A second launch with a link hands it to this instance and ends at once
# with 0; the link then reaches the extension market's stand-in here.
if ! timeout 20 "$bin" "kwelt://extension/startup-check" >"$kw_home/second.log" 2>&1; then
  cat "$kw_home/second.log" >>"$kw_log"
  kw_fail "a second launch with a link did not end with 0 at once"
fi
if ! kw_wait_for "[extension][detail] the maker's service is not configured" "$limit"; then
  kw_fail "the second launch's link did not reach the running instance within ${limit} s"
fi

held=
while IFS= read -r -t "$limit" line <&"$peer_out"; do
  [[ $line == held\ * ]] && { held=$line; break; }
done
[[ -n $held ]] || kw_fail "no candle request reached the stand-in within ${limit} s"

kw_stop
if grep -q "Unhandled error" "$kw_log"; then kw_fail "the output carries an unhandled error"; fi
if ((kw_rc != 0)); then kw_fail "exit code $kw_rc after SIGTERM, expected 0"; fi
echo "PASS: first frame reached, clean exit after SIGTERM with requests on the wire"
