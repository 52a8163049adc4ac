#!/usr/bin/env bash
# The exchange peer on its own and with the real terminal: it refuses an
# unknown argument or one it cannot hold with 2; a longer history of one
# symbol's interval is served from as far back as asked; the terminal started headless with the variables
# it prints fetches the home board's candles from it; it ends
# with 0 when its input closes, and on SIGTERM.
# Usage: exchange_peer_test.sh path/to/kwelt path/to/kw_exchange_peer
set -u
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../runner/startup_test_lib.sh"
source "$here/../runner/exchange_peer_lib.sh"
bin=$1
peer=$2
trap 'kw_peer_stop; kw_cleanup' EXIT

kw_make_home
"$peer" --binance-key "only-a-key" >/dev/null 2>&1
rc=$?
((rc == 2)) || kw_fail "a key without its secret ended with $rc, expected 2"
"$peer" --binance-key "k:s:spot,bogus" >/dev/null 2>"$kw_home/usage.log"
rc=$?
((rc == 2)) && grep -q "unknown rights: bogus" "$kw_home/usage.log" ||
  kw_fail "an unknown right ended with $rc: $(cat "$kw_home/usage.log")"
# A position told with a leverage the exchange never gives.
"$peer" --binance-key k:s --binance-position "BTCUSDT:0.01:60000:60250:54321:200" >/dev/null 2>"$kw_home/usage.log"
rc=$?
((rc == 2)) && grep -q "takes SYMBOL:AMOUNT:ENTRY\[:MARK:LIQUIDATION:LEVERAGE\]" "$kw_home/usage.log" ||
  kw_fail "a leverage of 200 ended with $rc: $(cat "$kw_home/usage.log")"
# A history that is not SYMBOL:INTERVAL:DAYS, or of a symbol not listed.
for spec in "BTCUSDT:2m:3" "BTCUSDT:1m:0" "BTCUSDT:1m" "NOPEUSDT:1m:3"; do
  "$peer" --binance-history "$spec" >/dev/null 2>"$kw_home/usage.log"
  rc=$?
  ((rc == 2)) && grep -q -- "--binance-history" "$kw_home/usage.log" ||
    kw_fail "the history $spec ended with $rc: $(cat "$kw_home/usage.log")"
done

# With two days of BTCUSDT's 1m candles the peer serves them from two days
# back, newest last; the 15m series keep their 200 rows.
kw_peer_start "$peer" --binance-history BTCUSDT:1m:2 || kw_fail "the peer with a history printed no \"ready\""
python3 - "$KWELT_ENDPOINT_BINANCE_FUTURES_USDT_HTTP" <<'PY' || kw_fail "the peer's history is not the one asked for"
import json, sys, urllib.request
base = sys.argv[1]
def klines(query):
    return json.load(urllib.request.urlopen(base + "/fapi/v1/klines?" + query, timeout=10))
minute = 60_000
last = klines("symbol=BTCUSDT&interval=1m&limit=1")[0][0]
start = last - (2 * 1440 - 1) * minute
rows = klines("symbol=BTCUSDT&interval=1m&limit=1500&startTime=%d" % start)
assert len(rows) == 1500 and rows[0][0] == start, (len(rows), rows[0][0], start)
newest = klines("symbol=BTCUSDT&interval=1m&limit=1500&startTime=%d" % (start + 1500 * minute))
assert len(newest) == 2 * 1440 - 1500, len(newest)
assert len(klines("symbol=BTCUSDT&interval=15m&limit=1500")) == 200
assert len(klines("symbol=ETHUSDT&interval=1m&limit=1500")) == 200
PY
kw_peer_stop

kw_start_private_bus
export KWELT_SECRET_FALLBACK=1
kw_peer_start "$peer" --log-requests || kw_fail "the peer printed no \"ready\": $(cat "$kw_home/peer.log")"
[[ $KWELT_ENDPOINT_BINANCE_FUTURES_USDT_HTTP == http://127.0.0.1:* && $KWELT_ENDPOINT_BINANCE_SPOT_KLINE_WS == ws://127.0.0.1:* ]] ||
  kw_fail "the peer pointed elsewhere: $(env | grep KWELT_ENDPOINT_BINANCE)"
kw_start "$bin"
kw_wait_for "[startup] first frame" 30 || kw_fail "no \"[startup] first frame\" within 30 s"
cat <&"$kw_out" >>"$kw_log" &
kw_peer_wait_for "binance http GET /fapi/v1/klines" 30 ||
  kw_fail "the terminal fetched no candles from the peer; peer log: $(cat "$kw_home/peer.log")"
echo "the terminal fetched candles from the peer after ${SECONDS} s"
kw_stop
((kw_rc == 0)) || kw_fail "the terminal ended with $kw_rc"

kw_peer_drain
kw_peer_stop
((kw_peer_rc == 0)) || kw_fail "the peer ended with $kw_peer_rc when its input closed"

kw_peer_start "$peer" || kw_fail "a second peer printed no \"ready\""
pid=$kw_peer_pid
kill -TERM "$pid"
kw_peer_stop
((kw_peer_rc == 0)) || kw_fail "the peer ended with $kw_peer_rc on SIGTERM"
echo "PASS: candles from the peer; it ends with 0 on closed input and on SIGTERM"
