#!/usr/bin/env bash
# The real terminal on an X server (Xvfb), once under openbox and once with
# no window manager, on the exchange peer (kw_exchange_peer: Binance on
# 127.0.0.1), driven by real pointer events (XTest, through xdotool).
# The home tab's market list fills from the peer's tickers; a row's double
# click opens its chart as a panel on the board, its candles up to the
# newest at the right of its chart; the row's menu opens the
# depth window, which shows the peer's book (ten levels a side) and closes
# by its own button. A board panel's new-window button opens the panel as
# a chart window with the peer's candles, and the panel leaves the board.
# Dragging the chart window's title bar moves it; its lights are grey while
# the main window has the focus. Under openbox a double
# click on the bar maximises and restores it, its yellow light minimises
# it, the green one toggles full screen and the red one closes it. With no
# window manager nobody honours a request to maximise, minimise or go full
# screen: the bar's double click and those two lights leave the window as
# it is, and the red light closes it. The main window's red light then
# ends the terminal with 0.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-market-windows-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-market-windows in its
#   build folder); KW_XVFB_MODES="openbox" or "none" runs one of the two.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
xvfb_peer_preamble xvfb-market-windows "" "$@"

api_key=xvfbMarketKey6R1
api_secret=xvfbMarketSecret2J7
green='#5ECC89'  # a rising row's price
rise='#34B273'   # a rising candle's body
# The market list at the first size: rows of 36 px from y 190, the price
# column between x 120 and 220; the rows are sorted by price, highest first,
# so BNBUSDT (on no board panel) is the third.
list_top=190
row_h=36
btc_row_y=206
bnb_row_y=278
tab_strip=1000x24+320+554  # the board's panel tabs
# The right part of the BNBUSDT panel's plot (the new panel at the fifth
# cascade offset), left of its price axis.
bnb_plot_right=250x260+700+260
# The BTCUSDT panel at the board's top left: its new-window button.
detach_x=780
detach_y=109
# A window wholly on the screen (its picture is read).
on_screen="gx >= 0 && gy >= 0 && gx + gw <= screen_w && gy + gh <= screen_h"
# Points on the chart window's 34 px title bar: its empty part and the
# three lights.
bar_x=300
bar_y=17
close_x=21
minimise_x=41
full_x=61
lights=60x16+13+9  # the three 12 px lights, 15 px from the left
light_red='#FF5F57'
light_grey='#4B4C4E'  # all three while the window has no focus

# The market list: five rows shown with their tickers' prices, in green
# (a rise of 1.01 %); with no ticker a row's price is a white "--".
market_list_flow() {
  list_filled() { (($(bands_with_colour 100x120 "$list_top" "$row_h" 5 "$green" 20) == 5)); }
  poll_until list_filled || { shot list-missing; fail "the market list shows no five rows with ticker prices"; }
  peer_count_above "GET /fapi/v1/ticker/24hr" 0 || fail "the peer was asked for no tickers"
  poll_until region_settled || fail "the home tab never settled"
  shot market-list
  echo "[$mode] the market list shows the peer's tickers after ${SECONDS} s"

  # A double click on the BNBUSDT row: a panel of its own, with its candles
  # from the peer, and a tab under the board.
  local tabs
  tabs=$(region_sum "$tab_strip")
  point_at 60 "$bnb_row_y" && xdotool click --repeat 2 --delay 80 1
  poll_until peer_count_above "GET /fapi/v1/klines symbol=BNBUSDT" 0 ||
    { shot row-chart-missing; fail "the row's double click asked the peer for no BNBUSDT candles"; }
  poll_until region_changed_from "$tab_strip" "$tabs" || fail "the row's double click added no panel tab"
  poll_until region_settled || fail "the board never settled after the double click"
  shot row-chart-panel
  # The peer's long history reaches the newest candle at the right of the
  # panel's plot, not a few candles at its left edge before an empty plot.
  plot_filled() { (($(colour_pixels "$bnb_plot_right" "$rise") > 200)); }
  poll_until plot_filled || fail "the BNBUSDT panel shows no candles in the right part of its chart"
  echo "[$mode] the BNBUSDT row's double click opened its panel after ${SECONDS} s"

  # The BTCUSDT row's menu, opened at the pointer; its second entry opens
  # the depth window, a dialog of a fixed 490 x 570 over the main window.
  click_changes 60 "$btc_row_y" 3 "" "the row's right click"
  shot row-menu
  point_at $((60 + 75)) $((btc_row_y + 59)) && xdotool click 1
  local did
  depth_open() { did=$(window_named '^Trading depth$') && [[ -n $did ]]; }
  poll_until depth_open || { shot depth-missing; fail "the menu's depth entry opened no depth window"; }
  poll_until peer_count_above "GET /fapi/v1/depth symbol=BTCUSDT" 0 || fail "the depth window asked the peer for no book"
  in_window "$did" poll_until geometry_is "gw == 490 && gh == 570 && $on_screen" ||
    { in_window root shot depth-off-screen; fail "the depth window is at $(in_window "$did" geometry_text), not 490 x 570 on the screen"; }
  echo "[$mode] the depth window opened at $(in_window "$did" geometry_text)"
  local transient
  transient=$(xprop -id "$did" WM_TRANSIENT_FOR 2>/dev/null | grep -o '0x[0-9a-f]*')
  [[ -n $transient ]] && ((transient == wid)) ||
    fail "the depth window is transient for ${transient:-no window}, not for the main window"
  # Ten levels a side.
  depth_window_shows_book "$did"
  echo "[$mode] the depth window shows the peer's book after ${SECONDS} s"

  # Its close button.
  depth_window_closes "$did"
  echo "[$mode] the depth window closed after ${SECONDS} s"
}

# The window's geometry and state, to compare before and after a request
# nobody honours.
window_as_it_is() { echo "$(geometry_text) $(xprop -id "$wid" _NET_WM_STATE 2>/dev/null)"; }
viewable() { xwininfo -id "$wid" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# The chart window's title bar and lights ($wid is the chart window).
chart_bar_flow() {
  # Its bar's empty part drags it with the pointer.
  drag_and_check "$bar_x" "$bar_y" 4 2 120 60 "gx == sx + 120 && gy == sy + 60 && gw == sw && gh == sh" ||
    fail "dragging the chart window's title bar"
  shot chart-window-moved
  echo "[$mode] the chart window dragged to $(geometry_text) after ${SECONDS} s"

  # The main window given the focus greys the lights; the chart window
  # given it back colours them again. The focus is set on the window
  # itself, which raises nothing: the chart window stays on top, where its
  # picture can be read.
  lights_grey() { (($(colour_pixels "$lights" "$light_grey") > 200 && $(colour_pixels "$lights" "$light_red") < 20)); }
  lights_coloured() { (($(colour_pixels "$lights" "$light_red") > 60)); }
  poll_until lights_coloured || { shot chart-window-lights-missing; fail "the focused chart window's lights are not coloured"; }
  xdotool windowfocus "$main_wid"
  poll_until lights_grey || { shot chart-window-lights-not-grey; fail "the lights stayed coloured with the focus on the main window"; }
  shot chart-window-unfocused
  xdotool windowfocus "$wid"
  poll_until lights_coloured || fail "the lights stayed grey with the focus back on the chart window"
  echo "[$mode] the lights grey without the focus and colour with it after ${SECONDS} s"

  local before
  before=$(geometry_text)
  if [[ $mode == openbox ]]; then
    point_at "$minimise_x" "$bar_y" && xdotool click 1
    poll_until has_state HIDDEN || fail "the yellow light did not minimise: $(window_as_it_is)"
    xdotool windowactivate "$wid"
    shown_again() { ! has_state HIDDEN && [[ $(geometry_text) == "$before" ]]; }
    poll_until shown_again || fail "not shown again after minimising: $(window_as_it_is)"

    point_at "$full_x" "$bar_y" && xdotool click 1
    full() { has_state FULLSCREEN && geometry_is "gx == 0 && gy == 0 && gw == screen_w && gh == screen_h"; }
    poll_until full || fail "the green light did not make it full screen: $(window_as_it_is)"
    poll_until region_settled || fail "the full-screen chart never settled"
    shot chart-window-full-screen
    point_at "$full_x" "$bar_y" && xdotool click 1
    left_full() { ! has_state FULLSCREEN && [[ $(geometry_text) == "$before" ]]; }
    poll_until left_full || fail "the green light did not leave full screen: $(window_as_it_is), was $before"
    echo "[$mode] minimised and back, full screen and back after ${SECONDS} s"

    # A double click on the bar's empty part maximises; a second restores.
    # (The second press of a double click comes as a double-click event.)
    point_at "$bar_x" "$bar_y" && xdotool click --repeat 2 --delay 80 1
    maximised() { has_state MAXIMIZED_VERT && has_state MAXIMIZED_HORZ && geometry_is "gw == screen_w && gh == screen_h"; }
    poll_until maximised || { shot chart-window-not-maximised; fail "a double click on the bar did not maximise: $(window_as_it_is)"; }
    shot chart-window-maximised
    point_at "$bar_x" "$bar_y" && xdotool click --repeat 2 --delay 80 1
    restored() { ! has_state MAXIMIZED_VERT && [[ $(geometry_text) == "$before" ]]; }
    poll_until restored || fail "a second double click did not restore it: $(window_as_it_is), was $before"
    echo "[$mode] maximised and back after ${SECONDS} s"
  else
    # The double click and the two lights first, then a drag: once the
    # window moved, the clicks before it were handled, and the window must
    # be as it was but for the move.
    local as_it_was
    as_it_was=$(xprop -id "$wid" _NET_WM_STATE 2>/dev/null)
    point_at "$bar_x" "$bar_y" && xdotool click --repeat 2 --delay 80 1
    point_at "$minimise_x" "$bar_y" && xdotool click 1
    point_at "$full_x" "$bar_y" && xdotool click 1
    read_geometry
    local w=$gw h=$gh
    drag_and_check "$bar_x" "$bar_y" 4 2 -120 -60 "gx == sx - 120 && gy == sy - 60 && gw == $w && gh == $h" ||
      fail "without a window manager the bar's double click or a light changed the window's size, or a drag did not move it"
    viewable || fail "without a window manager the yellow light hid the window"
    [[ $(xprop -id "$wid" _NET_WM_STATE 2>/dev/null) == "$as_it_was" ]] ||
      fail "without a window manager the window's state changed: $(window_as_it_is)"
    shot chart-window-lights-unanswered
    echo "[$mode] no window manager: the double click and the yellow and green lights left the window as it was"
  fi

  point_at "$close_x" "$bar_y" && xdotool click 1
}

# A board panel detached into a chart window.
chart_window_flow() {
  local tabs cid
  tabs=$(region_sum "$tab_strip")
  point_at "$detach_x" "$detach_y" && xdotool click 1
  chart_open() { cid=$(window_named '^BTCUSDT . M15$') && [[ -n $cid ]]; }
  poll_until chart_open || { shot chart-window-missing; fail "the panel's new-window button opened no chart window"; }
  poll_until region_changed_from "$tab_strip" "$tabs" || fail "the detached panel's tab stayed under the board"
  in_window "$cid" poll_until geometry_is "gw == 1180 && gh == 760 && $on_screen" ||
    { in_window root shot chart-window-off-screen; fail "the chart window opened at $(in_window "$cid" geometry_text), not 1180 x 760 on the screen"; }
  # The peer's candles, rising and falling.
  echo "[$mode] the chart window opened at $(in_window "$cid" geometry_text)"
  poll_until chart_candles_shown "$cid" || { in_window "$cid" shot chart-window-no-candles; fail "the chart window shows no candles"; }
  in_window "$cid" poll_until region_settled || fail "the chart window never settled"
  in_window "$cid" shot chart-window
  shot chart-window-detached-board
  echo "[$mode] the BTCUSDT panel detached into a chart window after ${SECONDS} s"

  in_window "$cid" chart_bar_flow
  chart_closed() { [[ -z $(window_named '^BTCUSDT . M15$') ]]; }
  poll_until chart_closed || fail "the chart window's red light did not close it"
  kill -0 "$kw_pid" 2>/dev/null || fail "the terminal ended with the chart window"
  echo "[$mode] the chart window's red light closed it after ${SECONDS} s"
}

run_mode() {
  mode=$1
  start_terminal_on_peer "$mode"
  main_wid=$wid
  market_list_flow
  chart_window_flow
  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s: the market list, a row's panel and depth window, a chart window moved, its lights"
}

xvfb_run_modes
