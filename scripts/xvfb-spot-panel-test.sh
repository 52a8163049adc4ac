#!/usr/bin/env bash
# The real terminal on an X server (Xvfb), once under openbox and once with
# no window manager, on the exchange peer (kw_exchange_peer: Binance on
# 127.0.0.1), in Spot mode. A Binance account is added and logged in
# through the resource tree; restarted (the spot rules read from the
# peer's exchange information), on the spot board the order window places a limit buy with take profit and
# stop loss, one OTOCO list at the peer. The positions and orders panel
# under the board lists the list as one row on its "Open orders" tab. A
# click on the row's take-profit cell, a new price typed and Return replace
# the list at the peer: its three orders cancelled, a new list with the new
# take profit. The row's "Cancel order" button then cancels that list at
# the peer. The red light ends the terminal with 0.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-spot-panel-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-spot-panel in its build
#   folder); KW_XVFB_MODES="openbox" or "none" runs one of the two.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
source "$root/tests/runner/xvfb_spot_lib.sh"
xvfb_peer_preamble xvfb-spot-panel "sqlite3" "$@"

api_key=xvfbSpotPanelKey4W9
api_secret=xvfbSpotPanelSecret8Q3
remark=xvfb-spot-panel
# Window points at the first size (1330 x 748): the panel's "Open orders"
# tab, its first table row (x for a point on the row), the row's
# take-profit cell, and its "Cancel order" button once the table is
# scrolled to its right end.
: "${tab_y:=607}"
: "${open_orders_tab_x:=413}"
: "${row_y:=666}"
: "${row_x:=400}"
: "${tp_x:=1305}"
: "${cancel_x:=1275}"
panel_region=${panel_region:-1000x130+325+590}

# The list's orders as the peer reported them: "binance order spot TYPE SIDE list=ID ...".
peer_list_lines() { grep -- "binance order spot .* list=$1\( \|$\)" "$kw_home/peer.requests" 2>/dev/null; }
list_count() { peer_list_lines "$1" | grep -c -- "$2" || true; }
list_count_is() { (($(list_count "$1" "$2") == $3)); }
# The client id of the newest list whose entry the peer took.
newest_list() {
  grep -o -- "binance order spot LIMIT BUY list=[^ ]*" "$kw_home/peer.requests" 2>/dev/null | tail -1 | sed 's/.*list=//'
}

# The row's region holds a drawn row (the empty table's is blank).
row_shown() { (($(white_pixels "600x20+330+$((row_y - 10))") > 40)); }

run_mode() {
  mode=$1
  start_logged_in_on_peer "$mode"
  restart_on_spot_board

  # 1. The order: one OTOCO list at the peer.
  place_spot_limit_with_tp_sl 100 70000 50000
  local first
  first=$(newest_list)
  [[ -n $first ]] || fail "the peer named no list"
  poll_until list_count_is "$first" "SELL" 2 || fail "the list $first has not its two exit orders: $(peer_list_lines "$first")"
  peer_list_lines "$first" | grep -q -- "TAKE_PROFIT.* stop 70000" || fail "the list $first has no take profit at 70000: $(peer_list_lines "$first")"
  echo "[$mode] the order window placed the list $first after ${SECONDS} s"

  # 2. One row for the list on the "Open orders" tab.
  point_at "$open_orders_tab_x" "$tab_y" && xdotool click 1
  poll_until row_shown || { shot no-row; fail "the open-order tab lists no row"; }
  poll_until region_settled "$panel_region" || fail "the open-order tab never settled"
  # One row: the next one's region stays blank once the lists settled.
  one_row() { (($(white_pixels "600x20+330+$((row_y + 36 - 10))") < 40)) && region_settled "$panel_region"; }
  poll_until one_row || { shot two-rows; fail "the list shows as more than one row"; }
  shot list-row

  # 3. The take profit typed into its cell: the list replaced at the peer.
  point_at "$tp_x" "$row_y" && xdotool click 1
  poll_until region_settled "$panel_region" || fail "the take-profit cell never settled"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 15 "71000"
  shot tp-typed
  xdotool key --clearmodifiers Return
  poll_until list_count_is "$first" "cancelled" 3 ||
    { shot not-cancelled; fail "the list $first was not cancelled: $(peer_list_lines "$first")"; }
  replaced() { local id; id=$(newest_list) && [[ -n $id && $id != "$first" ]]; }
  poll_until replaced || { shot not-replaced; fail "no new list after the cancel of $first"; }
  local second
  second=$(newest_list)
  poll_until list_count_is "$second" "SELL" 2 || fail "the list $second has not its two exit orders: $(peer_list_lines "$second")"
  peer_list_lines "$second" | grep -q -- "TAKE_PROFIT.* stop 71000" ||
    fail "the new list has no take profit at 71000: $(peer_list_lines "$second")"
  peer_list_lines "$second" | grep -q -- "STOP_LOSS.* stop 50000" ||
    fail "the new list lost its stop loss at 50000: $(peer_list_lines "$second")"
  (($(peer_count "binance order spot LIMIT BUY list=") == 2)) || fail "the take profit placed more than one new list"
  poll_until region_settled "$panel_region" || fail "the panel never settled after the replacement"
  shot tp-changed
  echo "[$mode] the peer replaced the list $first by $second with its take profit at 71000 after ${SECONDS} s"

  # 4. The row's "Cancel order" button, at the table's right end: the new
  # list cancelled.
  point_at "$row_x" "$row_y"
  xdotool click --repeat 30 7
  poll_until region_settled "$panel_region" || fail "the table never settled after scrolling right"
  shot scrolled-right
  point_at "$cancel_x" "$row_y" && xdotool click 1
  poll_until list_count_is "$second" "cancelled" 3 ||
    { shot list-not-cancelled; fail "the cancel button left the list $second open: $(peer_list_lines "$second")"; }
  gone() { ! row_shown; }
  poll_until gone || { shot row-left; fail "the cancelled list's row stayed"; }
  poll_until region_settled "$panel_region" || fail "the panel never settled after the cancel"
  shot list-cancelled
  (($(peer_count "binance order spot LIMIT BUY list=") == 2)) || fail "the cancel placed a list"
  echo "[$mode] the cancel button cancelled the list $second after ${SECONDS} s"

  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s: the list shown as one row, its take profit moved, the list cancelled"
}

xvfb_run_modes
