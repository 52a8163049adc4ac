#!/usr/bin/env bash
# The real terminal on an X server (Xvfb), once under openbox and once with
# no window manager, on the exchange peer (kw_exchange_peer: Binance on
# 127.0.0.1), driven by real pointer and key events (XTest, through
# xdotool). In the home tab's resource tree: "Add" opens the add-account
# dialog, where the remark, key and secret are typed; Verify passes every
# row on the peer; Confirm stores the account (encrypted: neither key nor
# secret is found in the clear in the data folders), logs it in (the peer
# issues a listen key) and the node shows its "Logged in" badge. The node's
# menu checks the permission (the peer is asked again and the alert says
# so), renames the account (the stored name follows) and deletes it after
# its confirmation (the tree is as it was before the account came). In the
# settings window the language becomes Chinese and the rise colour a blue;
# Confirm stores both and the open main window follows (its navigation and
# the empty tree in Chinese, its candles blue). The red light then ends it
# with 0.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-accounts-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-accounts in its build folder);
#   KW_XVFB_MODES="openbox" or "none" runs one of the two; KW_XVFB_FLOWS=
#   "accounts" or "settings" one of the two flows.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
xvfb_peer_preamble xvfb-accounts "sqlite3" "$@"

api_key=xvfbAccountKey7Q2
api_secret=xvfbAccountSecret9W4
remark=xvfb-main
renamed=xvfb-renamed
rise_blue='#3772E6'  # the palette swatch picked below
rise_green='#34CE81' # the default rise colour

# One run of the terminal on its own X server; $1 is openbox or none.
run_mode() {
  mode=$1
  start_terminal_on_peer "$mode"

  # The window at its first size: the tree in the left column's lower half.
  local tree=300x300+10+380 nav=380x40+170+4 board=990x450+330+95
  poll_until region_settled || fail "the home tab never settled"
  local empty_tree english_nav green_before blue_before
  empty_tree=$(region_sum "$tree")
  english_nav=$(region_sum "$nav")
  shot home-empty
  echo "[$mode] home tab with an empty tree after ${SECONDS} s"

  local flow
  for flow in ${KW_XVFB_FLOWS:-accounts settings}; do
    "${flow}_flow"
  done

  # The red light closes the window, and the process ends with 0.
  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s: ${KW_XVFB_FLOWS:-accounts settings}"
}

# Adds, verifies, logs in, checks, renames and deletes one Binance account
# through the tree. Points are window coordinates at the first size: the
# add-account dialog 450 wide in the middle, the alerts and the remark
# dialog in the middle too, the account's node on the tree's first row and
# its menu at the pointer.
accounts_flow() {
  local row=464 menu_x=200
  add_account_through_tree
  local place
  for place in "$kw_home/data" "$kw_home/config"; do
    grep -rqa -e "$api_secret" -e "$api_key" "$place" && fail "the key or secret is stored in the clear under $place"
  done
  account_badge_shown
  echo "[$mode] account added, verified, stored encrypted and logged in after ${SECONDS} s"

  # Check permission: the peer is asked again and the success alert (its
  # green icon) opens; its confirm closes it.
  click_changes 120 $row 3 "" "a right click on the account"
  shot account-menu
  click_asks_restrictions $menu_x $((row + 95)) "Check permission"
  shows_colour 40x40+526+339 '#1FA971' 400 permission-ok "no success alert after the permission check"
  click_changes 665 428 1 "" "the alert's confirm"

  # Edit: the remark dialog renames the account.
  click_changes 120 $row 3 "" "a right click on the account"
  click_changes $menu_x $((row + 59)) 1 "" "the menu's Edit"
  type_into 664 374 "$renamed"
  shot rename-typed
  point_at 775 429 && xdotool click 1
  poll_until accounts_are "Binance:$renamed" || fail "the rename was not stored: $(accounts_text)"
  poll_until region_settled || fail "the tree never settled after the rename"
  shot renamed

  # Delete: asked first; confirmed, the account is gone and the tree is as
  # it was before.
  click_changes 120 $row 3 "" "a right click on the account"
  click_changes $menu_x $((row + 131)) 1 "" "the menu's Delete"
  shot delete-asked
  accounts_are "Binance:$renamed" || fail "the account went before its deletion was confirmed"
  point_at 737 428 && xdotool click 1
  poll_until accounts_are "" || fail "the account was not deleted: $(accounts_text)"
  tree_empty_again() { [[ $(region_sum "$tree") == "$empty_tree" ]]; }
  point_at 700 650
  poll_until tree_empty_again || { shot deleted-tree; fail "the tree did not go back to its empty state"; }
  shot deleted
  echo "[$mode] permission checked, renamed and deleted after ${SECONDS} s"
}

# Chinese and a blue rise colour through the settings window.
settings_flow() {
  green_before=$(colour_pixels "$board" "$rise_green")
  blue_before=$(colour_pixels "$board" "$rise_blue")
  point_at $((1330 - 175)) 24 && xdotool click 1
  local sid=
  settings_open() { sid=$(other_window) && [[ -n $sid ]]; }
  poll_until settings_open || fail "the settings button opened no window"
  local main=$wid
  wid=$sid
  poll_until region_settled || fail "the settings window never settled"
  shot settings-general
  # General: the language selector, then its "Simplified Chinese".
  click_changes 492 75 1 "" "the language selector"
  click_changes 484 190 1 "" "Simplified Chinese"
  # Chart: its colours further down; the rise colour's swatch opens the
  # picker, whose blue is chosen and confirmed.
  click_changes 39 127 1 "" "the Chart tab"
  point_at 370 300
  local i
  for ((i = 0; i < 6; i++)); do xdotool click 5; done
  poll_until region_settled || fail "the chart tab never settled after scrolling"
  click_changes 552 154 1 "" "the rise colour's swatch"
  click_changes 440 417 1 "" "a blue in the picker"
  shot settings-picker
  click_changes 543 470 1 "" "the picker's confirm"
  shot settings-chart
  point_at 535 469 && xdotool click 1
  wid=$main
  settings_closed() { [[ -z $(other_window) ]]; }
  poll_until settings_closed || fail "Confirm did not close the settings window"

  local config
  config=$(find "$kw_home/data" -name config.toml | head -1)
  grep -q 'app_locale = "zh_CN"' "$config" || fail "the language was not stored: $(grep app_locale "$config")"
  grep -qi "up_color = \"#FF${rise_blue#\#}\"" "$config" || fail "the rise colour was not stored: $(grep up_color "$config")"
  nav_follows() { [[ $(region_sum "$nav") != "$english_nav" ]]; }
  poll_until nav_follows || fail "the navigation did not change its language"
  tree_follows() { [[ $(region_sum "$tree") != "$empty_tree" ]]; }
  poll_until tree_follows || fail "the resource tree did not change its language"
  blue_follows() {
    local blue green
    blue=$(colour_pixels "$board" "$rise_blue") && green=$(colour_pixels "$board" "$rise_green") &&
      ((blue > blue_before + 500 && green < green_before / 2))
  }
  poll_until blue_follows ||
    fail "the candles did not turn blue (rise-green pixels $green_before before, blue $blue_before)"
  poll_until region_settled || fail "the home tab never settled after the settings"
  shot settings-followed
  echo "[$mode] Chinese and a blue rise colour on the main window after ${SECONDS} s"
}

xvfb_run_modes
