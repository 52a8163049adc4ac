#!/usr/bin/env bash
# The real terminal on an X server (Xvfb), once under openbox and once with
# no window manager, on the exchange peer (kw_exchange_peer: Binance on
# 127.0.0.1), driven by real pointer and key events (XTest, through
# xdotool). A Binance account is added and logged in through the resource
# tree; on the active chart panel the order command's key (Ctrl+N) opens
# the order window for its symbol; a quantity typed and a press on the buy
# tag place a futures market order at the peer and close the window. The
# red light then ends the terminal with 0.
# The spot flow (KW_XVFB_FLOWS=spot, not run by default) fills a limit buy
# with take profit and stop loss on the spot board and expects an OTOCO
# list at the peer; it stops at the buy button for now: a spot order needs
# the symbol in the maker service's catalog, which the terminal reads only
# over https, and the peer serves none.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-order-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-order in its build folder);
#   KW_XVFB_MODES="openbox" or "none" runs one of the two; KW_XVFB_FLOWS=
#   "futures spot" runs both orders.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
bin=${1:-$root/build/dev/bin/kwelt}
peer=${2:-$(dirname "$(dirname "$bin")")/tests/kw_exchange_peer}
artefacts=${3:-$(dirname "$(dirname "$bin")")/artefacts/xvfb-order}
source "$root/tests/runner/startup_test_lib.sh"
source "$root/tests/runner/xvfb_test_lib.sh"
source "$root/tests/runner/exchange_peer_lib.sh"

screen_w=1920
screen_h=1080
limit=15  # seconds for any one condition
poll=0.05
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

if missing=$(xvfb_tools_missing Xvfb xdotool openbox xprop import convert sqlite3); then
  echo "FAIL: $missing is missing (scripts/install-deps.sh installs it)"
  exit 1
fi
[[ -x $bin ]] || { echo "FAIL: no kwelt at $bin"; exit 1; }
[[ -x $peer ]] || { echo "FAIL: no kw_exchange_peer at $peer"; exit 1; }
mkdir -p "$artefacts"

fail() {
  echo "FAIL [$mode]: $*"
  echo "--- output of kwelt ---"
  cat "$kw_log" 2>/dev/null
  echo "--- requests the peer saw ---"
  sort "$kw_home/peer.requests" 2>/dev/null | uniq -c
  exit 1
}

shot() { import -window "$wid" "$artefacts/$mode-$1.png" 2>/dev/null || fail "no screenshot $1"; }

# The picture of a window region (WxH+X+Y in window coordinates; the
# default is the picture_sum one, above the footer's clock).
region_sum() {
  [[ -n ${1:-} ]] || { picture_sum; return; }
  import -window "$wid" -crop "$1" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

# True once the region's picture differs from $2 and two reads in a row agree.
region_changed_from() {
  local a b
  a=$(region_sum "$1") && b=$(region_sum "$1") && [[ $a == "$b" && $a != "$2" ]]
}

region_settled() {
  local a b
  a=$(region_sum "${1:-}") && b=$(region_sum "${1:-}") && [[ $a == "$b" ]]
}

# How many pixels of the window region are within 8 % of the colour (white
# ones are first made black, so that only the colour's own count).
colour_pixels() {
  import -window "$wid" miff:- 2>/dev/null |
    convert miff:- -crop "$1" +repage -fuzz 0 -fill black -opaque white -fuzz 8% -fill white -opaque "$2" \
      -fuzz 0 -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:
}

# How many pixels of the window region are white or nearly.
white_pixels() {
  import -window "$wid" miff:- 2>/dev/null |
    convert miff:- -crop "$1" +repage -fuzz 10% -fill white -opaque white -fill black +opaque white \
      -format '%[fx:round(mean*w*h)]' info:
}

# Pointer to a window point, then, once the picture under a hover settled,
# a press of button $3 (default 1); waits until the region $4 (default the
# window above its footer) shows something else. $5 names the step.
click_changes() {
  local x=$1 y=$2 button=${3:-1} region=${4:-} what=${5:-"a click at $1,$2"} before
  point_at "$x" "$y" || fail "no window for $what"
  poll_until region_settled "$region" || fail "the picture never settled before $what"
  before=$(region_sum "$region")
  xdotool click "$button"
  poll_until region_changed_from "$region" "$before" || fail "$what changed nothing"
}

# Types into the field at a window point: a click there, its text selected
# and replaced.
type_into() {
  point_at "$1" "$2" && xdotool click 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 15 "$3"
}

# The requests the peer saw with that text ("GET /sapi/v1/account/apiRestrictions").
peer_count() { grep -c -- "$1" "$kw_home/peer.requests" 2>/dev/null || true; }
peer_count_above() { (($(peer_count "$1") > $2)); }

# A click at the window point after which the peer is asked for the key's
# restrictions; $3 names the step.
click_asks_restrictions() {
  local asked
  asked=$(peer_count "GET /sapi/v1/account/apiRestrictions")
  point_at "$1" "$2" && xdotool click 1
  poll_until peer_count_above "GET /sapi/v1/account/apiRestrictions" "$asked" || fail "$3 asked the peer nothing"
}

# Waits until the region holds more than $3 pixels of the colour $2 and the
# picture settled, then keeps the screenshot $4; else fails with $5.
shows_colour() {
  enough_colour() { (($(colour_pixels "$1" "$2") > $3)); }
  poll_until enough_colour "$1" "$2" "$3" || { shot "$4-missing"; fail "$5"; }
  poll_until region_settled || fail "the picture never settled for $4"
  shot "$4"
}

db_file() { find "$kw_home/data" -name database.db 2>/dev/null | head -1; }
accounts_text() {
  local db
  db=$(db_file) && [[ -n $db ]] && sqlite3 -readonly "$db" "SELECT platform || ':' || name FROM api_accounts ORDER BY id;" 2>/dev/null
}
accounts_are() { [[ $(accounts_text) == "$1" ]]; }

# A visible window of the terminal other than the main one, if any.
other_window() {
  xdotool search --onlyvisible --pid "$kw_pid" --name '.' 2>/dev/null | grep -vx "$wid" | head -1
}


# The order window of the active panel: Ctrl+N opens it as a window of its
# own; its id becomes $oid.
open_order_window() {
  local main=$wid
  point_at "$1" "$2" && xdotool click 1
  poll_until region_settled || fail "the board never settled before the order command"
  xdotool key --clearmodifiers ctrl+n
  order_open() { oid=$(other_window) && [[ -n $oid ]]; }
  poll_until order_open || { shot order-missing; fail "Ctrl+N opened no order window"; }
  wid=$oid
  poll_until region_settled || fail "the order window never settled"
  wid=$main
}

# Runs "$@" with the order window as the window that points, clicks and
# shots address.
in_order_window() {
  local main=$wid
  wid=$oid
  "$@"
  local rc=$?
  wid=$main
  return $rc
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
  in_order_window shot futures-window
  echo "[$mode] the order window opened after ${SECONDS} s"
  in_order_window type_into "$futures_quantity_x" "$futures_quantity_y" 500
  in_order_window shot futures-typed
  local placed
  placed=$(peer_count "binance order futures MARKET BUY")
  in_order_window point_at "$buy_tag_x" "$buy_tag_y" && xdotool click 1
  poll_until peer_count_above "binance order futures MARKET BUY" "$placed" || { in_order_window shot futures-not-placed; fail "the buy tag placed no futures order"; }
  poll_until order_closed || fail "the order window stayed open after the order"
  shot futures-placed
  echo "[$mode] a futures market buy placed at the peer after ${SECONDS} s"
}

# A spot limit buy with take profit and stop loss: one OTOCO list.
spot_flow() {
  click_changes 1222 24 1 "" "the Spot switch"
  # The switch's progress card stays a moment after its last step.
  poll_until steady_for_a_second || fail "the spot board never settled"
  shot spot-board
  open_order_window "$spot_tab_x" "$spot_tab_y"
  in_order_window shot spot-window
  in_order_window click_changes "$type_select_x" "$type_select_y" 1 "" "the order type select"
  in_order_window shot spot-type-menu
  in_order_window click_changes 200 209 1 "" "the Limit row"
  in_order_window type_into 150 273 100
  in_order_window click_changes 22 360 1 "" "the TP/SL checkbox"
  in_order_window type_into 60 423 70000
  in_order_window type_into 250 423 50000
  in_order_window point_at 380 16
  in_order_window shot spot-typed
  local placed
  placed=$(peer_count "binance order spot LIMIT BUY list=")
  in_order_window point_at 200 471 && xdotool click 1
  poll_until peer_count_above "binance order spot LIMIT BUY list=" "$placed" ||
    { in_order_window shot spot-not-placed; fail "the buy button placed no order list"; }
  poll_until peer_count_above "binance order spot TAKE_PROFIT" 0 || fail "the list has no take-profit leg"
  poll_until peer_count_above "binance order spot STOP_LOSS" 0 || fail "the list has no stop-loss leg"
  poll_until order_closed || fail "the order window stayed open after the order"
  shot spot-placed
  echo "[$mode] a spot limit buy with take profit and stop loss placed as an OTOCO list after ${SECONDS} s"
}

run_mode() {
  mode=$1
  xvfb_pid= wm_pid= drain_pid=
  trap 'kill_mode' EXIT
  kw_make_home
  kw_start_private_bus
  unset LC_ALL LC_MESSAGES LANGUAGE
  export KWELT_SECRET_FALLBACK=1 QT_QPA_PLATFORM=xcb LANG=C.UTF-8
  # Every exchange at a refusing local port; the peer's variables then
  # point each Binance address at it.
  xvfb_refuse_exchanges
  kw_peer_start "$peer" --binance-key "$api_key:$api_secret:spot,futures" --log-requests >/dev/null ||
    fail "the exchange peer did not start: $(cat "$kw_home/peer.log" 2>/dev/null)"
  kw_peer_drain

  xvfb_start "$screen_w" "$screen_h" "$mode" || fail "$xvfb_problem"
  kw_start "$bin"
  kw_wait_for "[startup] first frame" 30 || fail "no \"[startup] first frame\" within 30 s"
  cat <&"$kw_out" {kw_peer_in}>&- >>"$kw_log" &
  drain_pid=$!

  xvfb_find_main_window || fail "no visible Kwelt window"
  if [[ $mode == openbox ]]; then
    # Maximised at start-up; a double click on the bar gives the first size.
    poll_until geometry_is "gw == screen_w && gh == screen_h" || fail "not maximised after start-up: $(geometry_text)"
    point_at 120 24 && xdotool click --repeat 2 --delay 80 1
  fi
  poll_until geometry_is "gw == 1330 && gh == 748" || fail "not at its first size: $(geometry_text)"

  # The window at its first size: the tree in the left column's lower half.
  poll_until region_settled || fail "the home tab never settled"
  shot home-empty
  echo "[$mode] home tab with an empty tree after ${SECONDS} s"

  login_flow
  local flow
  for flow in ${KW_XVFB_FLOWS:-futures}; do
    "${flow}_flow"
  done

  # The red light closes the window, and the process ends with 0.
  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s: ${KW_XVFB_FLOWS:-futures}"
}

login_flow() {
  local row=464 menu_x=200
  click_changes 285 426 1 "" "the tree's Add"
  shot add-dialog-empty
  type_into 662 129 "$remark"
  type_into 662 396 "$api_key"
  type_into 640 469 "$api_secret"
  shot add-dialog-typed

  # Verify: the peer is asked for the key's restrictions; every row passes
  # and the green Finish button shows.
  click_asks_restrictions 662 516 "Verify"
  shows_colour 300x30+515+457 '#5ECC89' 4000 verify-passed "the verification did not pass every row"
  click_changes 665 471 1 "" "Finish"
  shot add-dialog-verified

  # Confirm: stored, logged in (a listen key for the user stream), the
  # dialog gone and the node with its badge.
  point_at 822 678 && xdotool click 1
  poll_until accounts_are "Binance:$remark" || fail "the account was not stored: $(accounts_text)"
  logged_in_at_peer() {
    peer_count_above "POST /fapi/v1/listenKey" 0 || peer_count_above "POST /api/v3/userDataStream" 0
  }
  poll_until logged_in_at_peer || fail "the login opened no user stream at the peer"
  badge_shown() { (($(white_pixels 60x18+242+455) > 30)); }
  poll_until badge_shown || { shot logged-in-missing; fail "the account node shows no \"Logged in\" badge"; }
  poll_until region_settled || fail "the tree never settled after the login"
  shot logged-in
  echo "[$mode] account added, verified, stored encrypted and logged in after ${SECONDS} s"

}

# The peer last: what was started after it holds its input too.
kill_mode() {
  xvfb_stop
  kw_peer_stop >/dev/null 2>&1
  return 0
}

xvfb_run_modes
