#!/usr/bin/env bash
# The real terminal on an X server (Xvfb), once under openbox and once with
# no window manager, on the exchange peer (kw_exchange_peer: Binance on
# 127.0.0.1), driven by real pointer and key events (XTest, through
# xdotool). A Binance account is added and logged in through the resource
# tree; on the active chart panel the order command's key (Ctrl+N) opens
# the order window for its symbol; a quantity typed and a press on the buy
# tag place a futures market order at the peer and close the window. The
# red light then ends the terminal with 0.
# Then, restarted with BTCUSDT in its spot catalog (which the maker service
# fills, and the peer is not), on the spot board a limit buy with take
# profit and stop loss places an OTOCO order list at the peer.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-order-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-order in its build folder);
#   KW_XVFB_MODES="openbox" or "none" runs one of the two; KW_XVFB_FLOWS=
#   "futures" or "spot" one of the two orders.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
xvfb_peer_preamble xvfb-order "sqlite3" "$@"

api_key=xvfbOrderKey5T8
api_secret=xvfbOrderSecret3M6
remark=xvfb-orders
# Points in the order window (400 wide, its title bar 34 high).
futures_quantity_x=150
futures_quantity_y=201
buy_tag_x=60
buy_tag_y=331
spot_tab_x=370  # the BTCUSDT tab under the spot board
spot_tab_y=565
type_select_x=200
type_select_y=130

# The order window of the active panel: Ctrl+N opens it as a window of its
# own; its id becomes $oid.
open_order_window() {
  point_at "$1" "$2" && xdotool click 1
  poll_until region_settled || fail "the board never settled before the order command"
  xdotool key --clearmodifiers ctrl+n
  order_open() { oid=$(other_window) && [[ -n $oid ]]; }
  poll_until order_open || { shot order-missing; fail "Ctrl+N opened no order window"; }
  in_window "$oid" poll_until region_settled || fail "the order window never settled"
}

# True when the window's picture is the same after a second of reads.
steady_for_a_second() {
  local first i
  first=$(region_sum) || return 1
  for ((i = 0; i < 20; i++)); do
    sleep "$poll"
    [[ $(region_sum) == "$first" ]] || return 1
  done
}

order_closed() { [[ -z $(other_window) ]]; }

# A futures market buy from the buy tag.
futures_flow() {
  open_order_window 600 300
  in_window "$oid" shot futures-window
  echo "[$mode] the order window opened after ${SECONDS} s"
  in_window "$oid" type_into "$futures_quantity_x" "$futures_quantity_y" 500
  in_window "$oid" shot futures-typed
  local placed
  placed=$(peer_count "binance order futures MARKET BUY")
  in_window "$oid" point_at "$buy_tag_x" "$buy_tag_y" && xdotool click 1
  poll_until peer_count_above "binance order futures MARKET BUY" "$placed" || { in_window "$oid" shot futures-not-placed; fail "the buy tag placed no futures order"; }
  poll_until order_closed || fail "the order window stayed open after the order"
  shot futures-placed
  echo "[$mode] a futures market buy placed at the peer after ${SECONDS} s"
}

# A spot limit buy with take profit and stop loss: one OTOCO list.
spot_flow() {
  # The spot symbol in the terminal's catalog, which it reads at start-up
  # (the maker service that fills it is not at the peer).
  xvfb_close_by_red_light || fail "$xvfb_problem"
  wait "$drain_pid" 2>/dev/null
  local db
  db=$(db_file) && [[ -n $db ]] || fail "no database to hold the spot catalog"
  sqlite3 "$db" "INSERT INTO symbols (platform, type, mode, symbol, prefix, suffix, base_asset, quote_asset)
                 VALUES ('Binance', 'Spot', '', 'BTCUSDT', 'BTC', 'USDT', 'BTC', 'USDT');" ||
    fail "the spot catalog row was not stored"
  start_terminal_at_first_size "$mode"
  account_badge_shown
  click_changes 1222 24 1 "" "the Spot switch"
  # The switch's progress card stays a moment after its last step.
  poll_until steady_for_a_second || fail "the spot board never settled"
  shot spot-board
  open_order_window "$spot_tab_x" "$spot_tab_y"
  in_window "$oid" shot spot-window
  in_window "$oid" click_changes "$type_select_x" "$type_select_y" 1 "" "the order type select"
  in_window "$oid" shot spot-type-menu
  in_window "$oid" click_changes 200 209 1 "" "the Limit row"
  in_window "$oid" type_into 150 273 100
  in_window "$oid" click_changes 22 360 1 "" "the TP/SL checkbox"
  in_window "$oid" type_into 60 423 70000
  in_window "$oid" type_into 250 423 50000
  in_window "$oid" point_at 380 16
  in_window "$oid" shot spot-typed
  local placed
  placed=$(peer_count "binance order spot LIMIT BUY list=")
  in_window "$oid" point_at 200 471 && xdotool click 1
  poll_until peer_count_above "binance order spot LIMIT BUY list=" "$placed" ||
    { in_window "$oid" shot spot-not-placed; fail "the buy button placed no order list"; }
  poll_until peer_count_above "binance order spot TAKE_PROFIT" 0 || fail "the list has no take-profit leg"
  poll_until peer_count_above "binance order spot STOP_LOSS" 0 || fail "the list has no stop-loss leg"
  poll_until order_closed || fail "the order window stayed open after the order"
  shot spot-placed
  echo "[$mode] a spot limit buy with take profit and stop loss placed as an OTOCO list after ${SECONDS} s"
}

run_mode() {
  mode=$1
  start_terminal_on_peer "$mode"

  # The window at its first size: the tree in the left column's lower half.
  poll_until region_settled || fail "the home tab never settled"
  shot home-empty
  echo "[$mode] home tab with an empty tree after ${SECONDS} s"

  log_in_through_tree
  local flow
  for flow in ${KW_XVFB_FLOWS:-futures spot}; do
    "${flow}_flow"
  done

  # The red light closes the window, and the process ends with 0.
  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s: ${KW_XVFB_FLOWS:-futures spot}"
}


xvfb_run_modes
