# The spot steps of the terminal's X server tests on the exchange peer
# (sourced after xvfb_terminal_lib.sh, inside a run_mode that logged in
# through the tree): the terminal restarted and switched to Spot (BTCUSDT's
# spot rules come from the peer's exchange information, as the exchange's
# would), and a limit buy with take profit and stop loss
# placed from the order window as one OTOCO list at the peer. Points are
# window coordinates at the first size (1330 x 748); the order window is
# 400 wide, its title bar 34 high.

spot_tab_x=${spot_tab_x:-370}  # the BTCUSDT tab under the spot board
spot_tab_y=${spot_tab_y:-565}

# True when the window's picture is the same after a second of reads.
steady_for_a_second() {
  local first i
  first=$(region_sum) || return 1
  for ((i = 0; i < 20; i++)); do
    sleep "$poll"
    [[ $(region_sum) == "$first" ]] || return 1
  done
}

order_window_closed() { [[ -z $(other_window) ]]; }

# The order window of the active panel: a click on the panel at ($1, $2),
# then Ctrl+N opens it as a window of its own; its id becomes $oid.
open_order_window() {
  point_at "$1" "$2" && xdotool click 1
  poll_until region_settled || fail "the board never settled before the order command"
  xdotool key --clearmodifiers ctrl+n
  order_open() { oid=$(other_window) && [[ -n $oid ]]; }
  poll_until order_open || { shot order-missing; fail "Ctrl+N opened no order window"; }
  in_window "$oid" poll_until region_settled || fail "the order window never settled"
}

# The terminal ended, started again at its first size with the account
# logged in, and the board switched to Spot. No maker service is at the
# peer: the spot catalog holds what the terminal read from the exchange.
restart_on_spot_board() {
  xvfb_close_by_red_light || fail "$xvfb_problem"
  wait "$drain_pid" 2>/dev/null
  start_terminal_at_first_size "$mode"
  account_badge_shown
  click_changes 1222 24 1 "" "the Spot switch"
  # The switch's progress card stays a moment after its last step.
  poll_until steady_for_a_second || fail "the spot board never settled"
  shot spot-board
}

# Ctrl+N on the BTCUSDT panel opens the order window ($oid); Limit, the
# quantity $1, TP/SL on with take profit $2 and stop loss $3, then Buy: the
# peer takes one OTOCO list and the window closes.
place_spot_limit_with_tp_sl() {
  open_order_window "$spot_tab_x" "$spot_tab_y"
  in_window "$oid" shot order-window
  in_window "$oid" click_changes 200 130 1 "" "the order type select"
  in_window "$oid" click_changes 200 209 1 "" "the Limit row"
  in_window "$oid" type_into 150 273 "$1"
  in_window "$oid" click_changes 22 360 1 "" "the TP/SL checkbox"
  in_window "$oid" type_into 60 423 "$2"
  in_window "$oid" type_into 250 423 "$3"
  in_window "$oid" point_at 380 16
  in_window "$oid" shot order-typed
  local placed
  placed=$(peer_count "binance order spot LIMIT BUY list=")
  in_window "$oid" point_at 200 471 && xdotool click 1
  poll_until peer_count_above "binance order spot LIMIT BUY list=" "$placed" ||
    { in_window "$oid" shot order-not-placed; fail "the buy button placed no order list"; }
  poll_until order_window_closed || fail "the order window stayed open after the order"
}
