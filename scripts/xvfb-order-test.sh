#!/usr/bin/env bash
# The real terminal on an X server (Xvfb), once under openbox and once with
# no window manager, on the exchange peer (kw_exchange_peer: Binance on
# 127.0.0.1), driven by real pointer and key events (XTest, through
# xdotool). A Binance account is added and logged in through the resource
# tree; on the active chart panel the order command's key (Ctrl+N) opens
# the order window for its symbol; a quantity typed and a press on the buy
# tag place a futures market order at the peer and close the window. The
# peer holds its positions answer: the position's row under the board
# reads (OCR) Long at the fill's price, "--" for its liquidation and
# current prices; the answer released, the row reads the liquidation price,
# the mark price and the leverage the peer holds. The red light then ends
# the terminal with 0.
# Then, restarted, on the spot board a limit buy with take profit and stop
# loss places an OTOCO order list at the peer; no maker service is there,
# the spot rules are those the terminal read from the peer's exchange
# information.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-order-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-order in its build folder);
#   KW_XVFB_MODES="openbox" or "none" runs one of the two; KW_XVFB_FLOWS=
#   "futures" or "spot" one of the two orders.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
source "$root/tests/runner/xvfb_spot_lib.sh"
xvfb_peer_preamble xvfb-order "sqlite3" "$@"

api_key=xvfbOrderKey5T8
api_secret=xvfbOrderSecret3M6
remark=xvfb-orders
# A flat BTCUSDT position the buy fills into, and what the exchange tells
# of it once it answers; for the futures order, its positions answer is
# held until the row was read without it.
peer_orders="--binance-position BTCUSDT:0:60000:60250.5:54321:10"
[[ ${KW_XVFB_FLOWS:-futures} == *futures* ]] && peer_orders+=" --binance-hold-positions"
# Points in the order window (400 wide, its title bar 34 high).
futures_quantity_x=150
futures_quantity_y=201
buy_tag_x=60
buy_tag_y=331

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
  poll_until order_window_closed || fail "the order window stayed open after the order"
  shot futures-placed
  echo "[$mode] a futures market buy placed at the peer after ${SECONDS} s"
  futures_position_reads
}

# The position's row in the panel under the board (at its first row), read
# before and after the peer answers the positions (before: no liquidation
# price, the window's leverage, the last candle's close as the current
# price); then the table scrolled right, the current price beside the margin. Prices are written at the
# symbol's tick or at four places.
futures_position_reads() {
  local i
  region_reads 70x20+575+657 '^Long$' "the position's side"
  region_reads 230x20+750+657 '^60,000\.00(00)? -{1,2}$' "the liquidation price before the answer" '0123456789.,-'
  # The leverage the window set, until the exchange says its own.
  region_is_picture 66x12+494+667 leverage-badge-10x.png "the window's leverage before the answer"
  point_at 800 666
  for ((i = 0; i < 6; i++)); do xdotool click 7; done
  region_reads 100x20+1180+626 '^Current price$' "the current price's header"
  # Before the exchange's mark price, the last candle's close.
  region_reads 95x20+1180+657 '^[0-9]{2},[0-9]{3}\.[0-9]{2,4}$' "the current price before the answer" '0123456789.,-'
  shot position-unanswered
  echo "release positions" >&"$kw_peer_in"
  region_reads 95x20+1180+657 '^60,250\.50(00)?$' "the current price" '0123456789.,-'
  for ((i = 0; i < 6; i++)); do xdotool click 6; done
  # Off the row, which lights up under the pointer.
  point_at 800 711
  region_reads 230x20+750+657 '^60,000\.00(00)? 54,321\.00(00)?$' "the entry and liquidation prices" '0123456789.,-'
  # The badge's letters are too small for OCR: its picture is the stored one of 10x.
  region_is_picture 66x12+494+667 leverage-badge-10x.png "the position's leverage"
  shot position-answered
  echo "[$mode] the position's row read \"--\" for the liquidation price and the window's 10x before the peer answered, and its figures after ${SECONDS} s"
}

# A spot limit buy with take profit and stop loss: one OTOCO list.
spot_flow() {
  restart_on_spot_board
  # The spot rules the window checks the order against are the exchange's own.
  poll_until peer_count_above "binance http GET /api/v3/exchangeInfo" 0 ||
    fail "the terminal never read the peer's spot exchange information"
  place_spot_limit_with_tp_sl 100 70000 50000
  poll_until peer_count_above "binance order spot TAKE_PROFIT" 0 || fail "the list has no take-profit leg"
  poll_until peer_count_above "binance order spot STOP_LOSS" 0 || fail "the list has no stop-loss leg"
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
