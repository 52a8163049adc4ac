#!/usr/bin/env bash
# The real terminal on an X server (Xvfb), once under openbox and once with
# no window manager, on the exchange peer (kw_exchange_peer: Binance on
# 127.0.0.1) whose first key holds a long BTCUSDT position of 0.01 (its
# mark price 60250.5, liquidation price 54321, leverage 10) and a futures
# limit buy of BTCUSDT at 59000. A Binance account is added and logged in
# through the resource tree; the positions and orders panel under the board
# lists the position, its row reading (OCR) Long, those prices and 10x. A
# right click on its row, "Close all" in its
# menu and "Confirm" in the caution alert close it at the peer, which
# reports the position flat. On the open-order tab a click on the limit
# order's price, a new price typed and Return re-place the order at the
# peer: the old one cancelled, one new one at the typed price.
# The red light then ends the terminal with 0.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-positions-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-positions in its build
#   folder); KW_XVFB_MODES="openbox" or "none" runs one of the two.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
xvfb_peer_preamble xvfb-positions "" "$@"

api_key=xvfbPanelKey6R1
api_secret=xvfbPanelSecret2N7
remark=xvfb-panel
peer_orders="--binance-order futures:BTCUSDT:BUY:59000:0.01 --binance-position BTCUSDT:0.01:60000:60250.5:54321:10"
# Window points at the first size (1330 x 748): the panel's tabs, its first
# table row, the limit order's price cell.
: "${tab_y:=607}"
: "${positions_tab_x:=413}"
: "${orders_tab_x:=556}"
: "${row_x:=400}"
: "${row_y:=666}"
: "${price_x:=900}"
# The menu's first item: near the window's foot the menu opens above the pointer.
: "${close_all_x:=465}"
: "${close_all_y:=479}"
panel_region=${panel_region:-1000x130+325+590}

# The position's row is drawn (the row's region is not the empty panel's).
row_shown() { (($(white_pixels "300x20+$((row_x - 40))+$((row_y - 10))") > 40)); }

# The row reads what the peer holds: the side, the liquidation price beside
# the entry price, the leverage in the symbol's badge and, the table
# scrolled right, the current price (the mark price). Prices are written at
# the symbol's tick or at four places.
position_row_reads() {
  region_reads 70x20+575+657 '^Long$' "the position's side"
  region_reads 230x20+750+657 '^60,000\.00(00)? 54,321\.00(00)?$' "the entry and liquidation prices" '0123456789.,-'
  # The badge's letters are too small for OCR: its picture is the stored one of 10x.
  region_is_picture 66x12+494+667 leverage-badge-10x.png "the position's leverage"
  local i
  point_at 800 "$row_y"
  for ((i = 0; i < 6; i++)); do xdotool click 7; done
  region_reads 100x20+1180+626 '^Current price$' "the current price's header"
  region_reads 95x20+1180+657 '^60,250\.50(00)?$' "the current price" '0123456789.,-'
  shot position-scrolled
  for ((i = 0; i < 6; i++)); do xdotool click 6; done
  # Off the row, which lights up under the pointer.
  point_at 800 711
  region_reads 70x20+575+657 '^Long$' "the side, scrolled back"
}

run_mode() {
  mode=$1
  start_logged_in_on_peer "$mode"

  # The login refreshed the lists: the panel shows the position.
  point_at "$positions_tab_x" "$tab_y" && xdotool click 1
  poll_until row_shown || { shot no-position; fail "the panel lists no position"; }
  poll_until region_settled "$panel_region" || fail "the panel never settled"
  shot position-listed
  position_row_reads

  # Right click, Close all, then the caution alert's Confirm.
  local before
  before=$(peer_count "binance position futures BTCUSDT")
  point_at "$row_x" "$row_y" && xdotool click 3
  poll_until region_settled || fail "the window never settled after the right click"
  shot position-menu
  point_at "$close_all_x" "$close_all_y" && xdotool click 1
  poll_until region_settled || fail "the window never settled after Close all"
  shot close-all-alert
  ((before == $(peer_count "binance position futures BTCUSDT"))) || fail "the position closed before it was confirmed"
  xdotool key --clearmodifiers Return
  poll_until peer_count_above "binance position futures BTCUSDT" "$before" ||
    { shot not-closed; fail "the confirmed Close all closed nothing at the peer"; }
  local closed
  closed=$(grep -- "binance position futures BTCUSDT" "$kw_home/peer.requests" | tail -1)
  [[ $closed == "binance position futures BTCUSDT 0.000" ]] || { shot closed-wrong; fail "the peer reports \"$closed\""; }
  poll_until region_settled || fail "the window never settled after the close"
  shot position-closed
  echo "[$mode] the peer reports \"$closed\" after ${SECONDS} s"

  # The limit order's price moved in place.
  point_at "$orders_tab_x" "$tab_y" && xdotool click 1
  poll_until region_settled "$panel_region" || fail "the open-order tab never settled"
  shot orders-listed
  # The order is re-placed at the new price: the old one cancelled first.
  local cancelled
  cancelled=$(peer_count "binance order futures LIMIT BUY cancelled")
  point_at "$price_x" "$row_y" && xdotool click 1
  poll_until region_settled "$panel_region" || fail "the price cell never settled"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 15 "58800"
  shot price-typed
  xdotool key --clearmodifiers Return
  poll_until peer_count_above "binance order futures LIMIT BUY at 58800" 0 ||
    { shot not-moved; fail "the price edit placed no order at 58800 at the peer"; }
  peer_count_above "binance order futures LIMIT BUY cancelled" "$cancelled" ||
    { shot not-cancelled; fail "the order at 59000 was not cancelled before its replacement"; }
  (($(peer_count "binance order futures LIMIT BUY at 58800") == 1)) || fail "the new price was placed twice"
  poll_until region_settled || fail "the window never settled after the move"
  shot price-moved
  echo "[$mode] the peer cancelled the order at 59000 and took one at 58800 after ${SECONDS} s"

  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s: the position closed, the order re-placed at 58800"
}

xvfb_run_modes
