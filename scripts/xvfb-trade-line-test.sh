#!/usr/bin/env bash
# The real terminal on an X server (Xvfb), once under openbox and once with
# no window manager, on the exchange peer (kw_exchange_peer: Binance on
# 127.0.0.1) whose book holds a futures limit buy of BTCUSDT at 59000. A
# Binance account is added and logged in through the resource tree; on the
# BTCUSDT futures panel of the board the order lines are shown (Ctrl+Shift+O),
# and a real pointer drag (XTest, through xdotool) of the limit order's
# line by its grip moves the order at the peer, which reports the new
# price. A click on the moved line's close mark then cancels the order at
# the peer, and the chart shows its line no more. The red light then ends
# the terminal with 0.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-trade-line-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-trade-line in its build
#   folder); KW_XVFB_MODES="openbox" or "none" runs one of the two.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
xvfb_peer_preamble xvfb-trade-line "" "$@"

api_key=xvfbLineKey8Q2
api_secret=xvfbLineSecret4W9
remark=xvfb-lines
peer_orders="--binance-order futures:BTCUSDT:BUY:59000:0.01"
# The BTCUSDT futures panel at the board's top left (window coordinates at
# the first size), its chart below the panel's header, left of the price axis.
panel_x=330
panel_y=125
panel_w=430
panel_h=170
limit_colour='#F59E0B'  # the limit-order line and its label pill

# The limit line's label pill on the panel: "W H X Y" of its box in window
# coordinates, found by its colour with the thin line itself worn away.
limit_pill() {
  local box
  box=$(import -window "$wid" miff:- 2>/dev/null |
    convert miff:- -crop "${panel_w}x${panel_h}+${panel_x}+${panel_y}" +repage -fuzz 0 -fill black -opaque white \
      -fuzz 7% -fill white -opaque "$limit_colour" -fuzz 0 -fill black +opaque white \
      -morphology Erode Rectangle:1x9 -trim -format '%w %h %X %Y' info: 2>/dev/null) || return 1
  local w h x y
  read -r w h x y <<<"$box"
  ((w > 40 && w < 300 && h > 4 && h < 30)) || return 1
  echo "$w $h $((panel_x + x)) $((panel_y + y))"
}
pill_shown() { pill=$(limit_pill) && [[ -n $pill ]]; }
pill_gone() { ! limit_pill >/dev/null; }

# The line's grip: the pill's dotted handle, near its left end.
drag_limit_line() {
  # (Not gx and gy: point_at reads the window's place into those.)
  local w h x y grip_x grip_y step
  read -r w h x y <<<"$pill"
  grip_x=$((x + 15))
  grip_y=$((y + h / 2))
  point_at "$grip_x" "$grip_y" || fail "no window for the drag"
  xdotool mousedown 1
  # 40 px down: a lower price.
  for step in 1 2 3 4 5 6 7 8; do
    point_at "$grip_x" $((grip_y + 5 * step))
  done
  shot dragging
  xdotool mouseup 1
}

# The line's close mark: near the pill's right end.
cancel_limit_line() {
  local w h x y
  read -r w h x y <<<"$pill"
  point_at $((x + w - 16)) $((y + h / 2)) || fail "no window for the cancel"
  xdotool click 1
}

run_mode() {
  mode=$1
  start_logged_in_on_peer "$mode"

  # The panel active, its order lines shown: the limit order's line comes
  # from the lists the login refreshed.
  point_at 700 290 && xdotool click 1
  poll_until region_settled || fail "the board never settled before the order lines"
  # The chart setting may start either way: a second press when the first
  # one hid them.
  xdotool key --clearmodifiers ctrl+shift+o
  if ! poll_until pill_shown; then
    shot no-line-first
    xdotool key --clearmodifiers ctrl+shift+o
    poll_until pill_shown || { shot no-line; fail "no limit line on the BTCUSDT panel"; }
  fi
  shot line-shown
  echo "[$mode] the limit order's line at $pill (w h x y) after ${SECONDS} s"

  local before
  before=$(peer_count "binance order futures LIMIT BUY moved")
  drag_limit_line
  poll_until peer_count_above "binance order futures LIMIT BUY moved" "$before" ||
    { shot not-moved; fail "the drag moved no order at the peer"; }
  local moved price
  moved=$(grep -- "binance order futures LIMIT BUY moved" "$kw_home/peer.requests" | tail -1)
  price=${moved##* }
  # Dragged down from 59000: the order is lower now, and still above the
  # panel's lowest price.
  awk -v p="$price" 'BEGIN { exit !(p < 59000 && p > 57000) }' ||
    { shot moved-wrong; fail "the order moved to $price, not below 59000"; }
  poll_until region_settled || fail "the board never settled after the move"
  shot line-moved
  echo "[$mode] the peer reports \"$moved\" after ${SECONDS} s"

  # The moved order cancelled from its line's close mark: once the peer has
  # it cancelled, the chart keeps no line of it.
  local cancels
  cancels=$(peer_count "binance order futures LIMIT BUY cancelled")
  poll_until pill_shown || { shot no-line-after-move; fail "no limit line after the move"; }
  cancel_limit_line
  poll_until peer_count_above "binance order futures LIMIT BUY cancelled" "$cancels" ||
    { shot not-cancelled; fail "the close mark cancelled no order at the peer"; }
  poll_until pill_gone || { shot line-stays; fail "the cancelled order's line stays on the chart"; }
  poll_until region_settled || fail "the board never settled after the cancel"
  shot line-gone
  echo "[$mode] the cancelled order's line is gone after ${SECONDS} s"

  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s: ${moved#binance order }"
}

xvfb_run_modes
