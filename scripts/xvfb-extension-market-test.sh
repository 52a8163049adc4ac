#!/usr/bin/env bash
# The real terminal on an X server (Xvfb), once under openbox and once with
# no window manager, with its maker address on the exchange peer's
# extension market (kw_exchange_peer --market-package: HTTPS on 127.0.0.1),
# driven by real pointer and key events (XTest, through xdotool). The
# market tab lists the market's four extensions with their pictures; the
# "Trend" category and the "Futures" market type filter the list, a search
# by Enter finds one; its card's button installs it (the peer hands out the
# packaged trend template, which lands in the workspace's market folder)
# and its card opens its details, whose description and comment come from
# the peer; the score dialog rates it with five stars and a comment, which
# the peer stores, the alert confirms and the comments show at once. The blueprint tab then
# lists it among the market blueprints. A second launch with a "kwelt://"
# link, from the home tab, brings the market tab with that extension's
# details. The red light then ends it with 0.
# The peer's certificate authority reaches the terminal by
# KWELT_TEST_CA_FILE, which only a build with the tests reads (the release
# terminal trusts the system's authorities alone), so the road needs no
# rights of the machine.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-extension-market-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-extension-market in its build folder);
#   KW_XVFB_MODES="openbox" or "none" runs one of the two.
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
xvfb_peer_preamble xvfb-extension-market "" "$@"

api_key=xvfbMarketKey3F8
api_secret=xvfbMarketSecret5R1
kwelt_bin=$bin
template="$(dirname "$(dirname "$kwelt_bin")")/assets/templates/Trend Trading.kbpz"
[[ -f $template ]] || { echo "FAIL: no packaged template at $template"; exit 1; }

# The terminal as the runs start it, through a launcher in the folder $1
# that hands it the authority the peer wrote into $1/certs. It execs, so the
# terminal keeps the pid it was started with.
write_launcher() {
  local folder=$1
  mkdir -p "$folder/certs"
  cat >"$folder/kwelt" <<LAUNCHER
#!/bin/sh
[ -s "$folder/certs/market-ca.pem" ] || { echo "no certificate authority from the peer" >&2; exit 3; }
KWELT_TEST_CA_FILE="$folder/certs/market-ca.pem" exec "$kwelt_bin" "\$@"
LAUNCHER
  chmod +x "$folder/kwelt"
}

# The exchange peer with the market (the packaged template as every
# extension's package), the terminal started on it through the launcher
# for mode $1 (see start_terminal_on_peer); the launcher's folder goes when
# the run's shell exits.
start_terminal_on_market() {
  launcher_folder=$(mktemp -d) || fail "no folder for the launcher"
  local folder=$launcher_folder
  cp "$template" "$folder/package.kbpz" || fail "the template could not be copied"
  write_launcher "$folder"
  bin=$folder/kwelt
  peer_orders="--market-package $folder/package.kbpz --market-ca $folder/certs/market-ca.pem"
  start_terminal_on_peer "$1"
  trap 'xvfb_stop_with_peer; rm -rf "$launcher_folder"' EXIT
  [[ ${KWELT_SERVICE_BASE_URL:-} == https://127.0.0.1:* ]] || fail "the peer gave no market address"
  poll_until grep -q -- "\[tls\]\[test-trust\] trusting" "$kw_log" ||
    fail "the terminal does not trust the peer's authority (a build without the tests?)"
}

# Window points at the first size: the app bar's tabs; on the market tab
# the search field, the category chip "Trend" and the market-type chips
# "Spot" and "Futures" in the rail, the list's first card, and the
# thumbnails of its first two cards; the "My Extensions" panel's first
# item's picture. On the details page its big picture, the Install and
# Rate buttons at the top right and the comments further down; the score
# dialog's fifth star, its five stars, comment field and Submit; the alerts' confirm and
# success icon in the middle. On the blueprint tab the first row of the
# tree's Extensions folder.
tab_trade=(200 24)
tab_blueprint=(402 24)
tab_market=(499 24)
search_field=(500 193)
chip_trend=(1124 290)
chip_spot=(1066 374)
chip_futures=(1133 374)
first_card=(700 300)
# The orange mark under the open tab and the banner's search button.
tab_market_mark=60x2+470+46
search_button=80x28+660+180
tab_orange='#FF5A14'
first_thumb=96x96+339+257
second_thumb=96x96+339+386
list_region=640x470+328+245
panel_thumb=48x48+23+108
details_picture=120x120+335+105
install_button=(1270 117)
rate_button=(1166 117)
fifth_star=(614 313)
score_stars=160x30+471+298
star_gold='#FEBC2E'
comment_field=(664 414)
submit_button=(810 498)
alert_confirm=(665 428)
alert_icon=40x40+526+339
success_green='#1FA971'
comments_region=660x150+331+545
tree_market_row=260x24+10+537
# A blueprint's name in the tree (an empty folder's "No blueprints" is darker).
tree_entry_grey='#B2B2B2'
# The listings' picture colours (the peer's): Grid Pilot, Trend Rider,
# Breakout Scout.
grid_blue='#3772E6'
trend_orange='#E67E22'
scout_magenta='#B03A8C'

maker_count() { peer_count "maker $1"; }
maker_asked() { (($(maker_count "$1") > ${2:-0})); }
market_file() { find "$(blueprint_workspace_folder)/market" -name '*.blueprint' 2>/dev/null | head -1; }

# Waits until the region shows more than $3 pixels of the colour $2; $4 names it.
region_shows() {
  enough() { (($(colour_pixels "$1" "$2") > $3)); }
  poll_until enough "$1" "$2" "$3" ||
    { shot "missing-$5"; fail "$4 (pixels of $2 in $1: $(colour_pixels "$1" "$2"); it shows $(region_colours "$1"))"; }
}
region_lacks() {
  few() { (($(colour_pixels "$1" "$2") < 50)); }
  poll_until few "$1" "$2" || { shot "stays-$4"; fail "$3"; }
}

# A click on a filter chip at $1,$2 and the list settled after it; $3 names it.
click_filter() {
  click_changes "$1" "$2" 1 "" "the chip $3"
  poll_until region_settled "$list_region" || fail "the list never settled after $3"
}

# One run on its own X server; $1 is openbox or none.
run_mode() {
  mode=$1
  start_terminal_on_market "$mode"
  poll_until region_settled || fail "the home tab never settled"
  shot home
  poll_until maker_asked "GET /api/extend/list" || fail "the terminal never asked the market for its list"

  # The market tab: the four listings with the pictures the peer serves.
  click_changes "${tab_market[@]}" 1 "" "the market tab"
  region_shows "$tab_market_mark" "$tab_orange" 40 "the click on the market tab did not open it" market-tab
  region_shows "$search_button" "$tab_orange" 1000 "the market tab shows no banner with its search button" market-banner
  region_shows "$first_thumb" "$grid_blue" 4000 "the first card shows no picture from the market" first-picture
  region_shows "$second_thumb" "$trend_orange" 4000 "the second card shows no picture from the market" second-picture
  poll_until region_settled || fail "the market tab never settled"
  shot market
  local picture
  for picture in 1 2 3 4; do
    (($(maker_count "GET /files/p-$picture.png") > 0)) || fail "the picture of p-$picture was never fetched"
  done
  echo "[$mode] the market tab lists the market with its pictures after ${SECONDS} s"

  # Filters: "Trend" leaves Trend Rider and Breakout Scout; "Spot" then
  # leaves Breakout Scout (it is for every market), "Futures" both again.
  click_filter "${chip_trend[@]}" '"Trend"'
  region_shows "$first_thumb" "$trend_orange" 4000 "\"Trend\" does not put Trend Rider first" trend-first
  region_shows "$second_thumb" "$scout_magenta" 4000 "\"Trend\" does not put Breakout Scout second" trend-second
  shot filter-trend
  click_filter "${chip_spot[@]}" '"Spot"'
  region_shows "$first_thumb" "$scout_magenta" 4000 "\"Spot\" does not leave Breakout Scout alone" spot-first
  region_lacks "$second_thumb" "$scout_magenta" "\"Spot\" left a second card" spot-second
  shot filter-trend-spot
  click_filter "${chip_futures[@]}" '"Futures"'
  region_shows "$first_thumb" "$trend_orange" 4000 "\"Futures\" does not bring Trend Rider back" futures-first
  region_shows "$second_thumb" "$scout_magenta" 4000 "\"Futures\" dropped Breakout Scout" futures-second
  shot filter-trend-futures
  # A search by Enter finds the one.
  point_at "${search_field[@]}" && xdotool click 1
  xdotool type --delay 15 "rider"
  poll_until region_settled "$list_region" || fail "the list never settled while typing"
  xdotool key Return
  region_lacks "$second_thumb" "$scout_magenta" "the search by Enter kept Breakout Scout" search
  region_shows "$first_thumb" "$trend_orange" 4000 "the search lost Trend Rider" search-first
  poll_until region_settled || fail "the list never settled after the search"
  shot search
  echo "[$mode] filtered by category and market type and searched after ${SECONDS} s"

  # The card opens its details, from the market's detail and comments.
  local details comments
  details=$(maker_count "GET /api/extend/detail/p-2")
  comments=$(maker_count "GET /api/extend/comment/list/p-2")
  point_at "${first_card[@]}" && xdotool click 1
  poll_until maker_asked "GET /api/extend/detail/p-2" "$details" || fail "the card asked the market for no details"
  poll_until maker_asked "GET /api/extend/comment/list/p-2" "$comments" || fail "the details asked for no comments"
  region_shows "$details_picture" "$trend_orange" 8000 "the details page shows no picture" details-picture
  poll_until region_settled || fail "the details page never settled"
  shot details
  echo "[$mode] the details page opened after ${SECONDS} s"

  # Install: the package from the market lands in the market folder, the
  # alert says so and the panel lists it.
  [[ -z $(market_file) ]] || fail "a market blueprint was there before the install"
  point_at "${install_button[@]}" && xdotool click 1
  poll_until maker_asked "GET /files/p-2.kbpz" || fail "Install downloaded no package"
  installed() { [[ -n $(market_file) ]] && grep -q 'p-2' "$(market_file)"; }
  poll_until installed || fail "no market blueprint of p-2 in $(blueprint_workspace_folder)/market"
  shows_colour "$alert_icon" "$success_green" 400 install-alert "no success alert after the install"
  point_at "${alert_confirm[@]}" && xdotool click 1
  region_shows "$panel_thumb" "$trend_orange" 1500 "the panel does not list the installed extension" panel-item
  poll_until region_settled || fail "the details page never settled after the install"
  shot installed
  echo "[$mode] installed into $(basename "$(market_file)") after ${SECONDS} s"

  # Rate: five stars and a comment; the market stores it, an alert says so
  # and the comments show it.
  local before saved
  before=$(region_sum "$comments_region")
  saved=$(maker_count "POST /api/user/extend/score/save")
  click_changes "${rate_button[@]}" 1 "" "the Rate button"
  poll_until region_settled || fail "the score dialog never settled"
  shot score-dialog
  # The stars preview what the pointer is over; the fifth one clicked, the
  # five stay lit once the pointer moves on to the comment.
  point_at "${fifth_star[@]}" && xdotool click 1
  point_at "${comment_field[@]}" && xdotool click 1
  region_shows "$score_stars" "$star_gold" 960 "the fifth star chose no score" stars
  xdotool type --delay 15 "Clean entries on the hourly trend."
  poll_until region_settled || fail "the score dialog never settled while typing"
  shot score-typed
  point_at "${submit_button[@]}" && xdotool click 1
  poll_until maker_asked "POST /api/user/extend/score/save" "$saved" || fail "Submit sent the market no score"
  shows_colour "$alert_icon" "$success_green" 400 rate-alert "no success alert after the rating"
  point_at "${alert_confirm[@]}" && xdotool click 1
  alert_gone() { (($(colour_pixels "$alert_icon" "$success_green") < 50)); }
  poll_until alert_gone || { shot rate-alert-stays; fail "the rating's alert did not close"; }
  poll_until region_changed_from "$comments_region" "$before" || fail "the comments did not show the rating"
  poll_until region_settled || fail "the details page never settled after the rating"
  shot rated
  echo "[$mode] rated after ${SECONDS} s"

  # The editor lists it among the market blueprints.
  click_changes "${tab_blueprint[@]}" 1 "" "the blueprint tab"
  poll_until region_settled || fail "the blueprint tab never settled"
  region_shows "$tree_market_row" "$tree_entry_grey" 40 "the tree's Extensions folder lists no blueprint" blueprint-row
  shot blueprint-tab
  echo "[$mode] the blueprint tab lists the market blueprint after ${SECONDS} s"

  # A second launch with a link, from the trade tab, hands the link over:
  # the market tab opens with Breakout Scout's details.
  click_changes "${tab_trade[@]}" 1 "" "the trade tab"
  poll_until region_settled || fail "the trade tab never settled"
  details=$(maker_count "GET /api/extend/detail/p-4")
  timeout 20 "$bin" "kwelt://extension/p-4" >"$kw_home/second.log" 2>&1 ||
    { cat "$kw_home/second.log" >>"$kw_log"; fail "the second launch with a link did not end with 0"; }
  grep -qF "[startup]" "$kw_home/second.log" && fail "the second launch started a terminal of its own"
  poll_until maker_asked "GET /api/extend/detail/p-4" "$details" || fail "the link asked the market for no details"
  region_shows "$details_picture" "$scout_magenta" 8000 "the link did not open Breakout Scout's details" link-details
  poll_until region_settled || fail "the details page never settled after the link"
  shot link-details
  echo "[$mode] the link opened its details after ${SECONDS} s"

  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s"
}

xvfb_run_modes
