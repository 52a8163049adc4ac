#!/usr/bin/env bash
# The market quotes tab of the real terminal on an X server (Xvfb), once
# under openbox and once with no window manager, on the exchange peer
# (kw_exchange_peer: Binance on 127.0.0.1), driven by real pointer and key
# events (XTest, through xdotool). The tab opens on the grid of the peer's
# six USDT tickers, one green card each; the list button shows them as
# rows. Typing in the search field keeps the matching row; a click on the
# "Latest price" title sorts the rows by price, lowest first, and a second
# click highest first. The grid button shows the cards again and the list
# button the rows. A press on the ETHUSDT row's star stores it among the
# favourites; closed and started again, the terminal lists it alone on the
# watchlist tab, starred. That row's double click opens its chart window
# with the peer's candles, and its menu's depth entry the depth window with
# the peer's book, as does Ctrl+D once the row is pressed; each closes by
# its own button, and the main window's red light ends the terminal with 0.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-market-quotes-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-market-quotes in its
#   build folder); KW_XVFB_MODES="openbox" or "none" runs one of the two.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
xvfb_peer_preamble xvfb-market-quotes "sqlite3" "$@"

api_key=xvfbQuotesKey3T8
api_secret=xvfbQuotesSecret5W1
green='#5ECC89'  # a rising row's price
card='#45BB73'   # a card whose price rose between 1 % and 3 %
star='#F0B90B'   # a favourite's star on the list
# Window points at the first size (1330 x 748): the app bar's "Market
# quotes" tab, the quotes bar's search field, its watchlist tab and its list
# and grid buttons.
quotes_tab=(294 24)
search_field=(140 79)
watchlist_tab=(316 79)
list_button=(1263 79)
grid_button=(1301 79)
# The list: the header's "Latest price" title, rows of 36 px from y 140 (32
# of band, 4 of gap), the price column between x 266 and 443, the star of a
# row 17 px from the left.
price_title=(320 124)
price_icon=16x16+348+117  # its sort icon
list_top=140
row_h=36
star_x=17
row_text=420x20+20+146  # the first row's pair and price texts
grid_cards=1330x120+0+109  # the grid's first row of cards

# How many of the list's first eight rows show a green price.
rows_shown() { bands_with_colour 170x270 "$list_top" "$row_h" 8 "$green" 20; }
rows_are() { (($(rows_shown) == $1)); }

# The grid's first row: six green cards.
cards_shown() { (($(colour_pixels "$grid_cards" "$card") > 6 * 5000)); }
# The list's first row shows the picture $1.
first_row_is() { [[ $(region_sum "$row_text") == "$1" ]]; }
# The star of the list row whose middle is at y $1 is lit.
starred_at() { (($(colour_pixels "14x14+$((star_x - 7))+$(($1 - 7))" "$star") > 8)); }

favorites_text() {
  local db
  db=$(db_file) && [[ -n $db ]] && sqlite3 -readonly "$db" "SELECT mode || ':' || symbol FROM favorites ORDER BY id;" 2>/dev/null
}
favorites_are() { [[ $(favorites_text) == "$1" ]]; }

# Waits until the list shows $1 rows and settled, then keeps the screenshot
# $2; else fails with $3.
list_shows() {
  poll_until rows_are "$1" || { shot "$2-missing"; fail "$3 (the list shows $(rows_shown) rows)"; }
  poll_until region_settled || fail "the list never settled for $2"
  shot "$2"
}

# The tab, its views, the search, the sort and a star.
quotes_flow() {
  click_changes "${quotes_tab[@]}" 1 "" "the market quotes tab"
  # The grid first: six green cards in its first row.
  poll_until cards_shown || { shot grid-missing; fail "the quotes tab shows no grid of six green cards"; }
  peer_count_above "GET /fapi/v1/ticker/24hr" 0 || peer_count_above "GET /api/v3/ticker/24hr" 0 ||
    fail "the peer was asked for no tickers"
  poll_until region_settled || fail "the grid never settled"
  shot grid
  echo "[$mode] the quotes tab shows the peer's tickers as cards after ${SECONDS} s"

  point_at "${list_button[@]}" && xdotool click 1
  list_shows 6 list "the list button shows no six rows"
  echo "[$mode] the list shows six rows after ${SECONDS} s"

  # The search keeps the matching row: DOGEUSDT, whose picture on the first
  # row is kept to compare with the sorted list's first row.
  type_into "${search_field[@]}" doge
  list_shows 1 search-doge "the search for doge kept no single row"
  local doge
  doge=$(region_sum "$row_text")
  type_into "${search_field[@]}" btc
  list_shows 1 search-btc "the search for btc kept no single row"
  local btc
  btc=$(region_sum "$row_text")
  [[ $btc != "$doge" ]] || fail "the rows of the two searches look alike"
  point_at "${search_field[@]}" && xdotool click 1 && xdotool key --clearmodifiers ctrl+a BackSpace
  list_shows 6 search-cleared "the cleared search shows no six rows"
  echo "[$mode] the search kept one row and its clearing all six after ${SECONDS} s"

  # "Latest price": lowest first (DOGEUSDT on top), then highest first,
  # then the default order, which is also highest first: the title's sort
  # icon tells the last two apart.
  point_at "${price_title[@]}" || fail "no window for the price title"
  poll_until region_settled || fail "the list never settled before the sort"
  local unsorted up
  unsorted=$(region_sum "$price_icon")
  xdotool click 1
  poll_until first_row_is "$doge" || { shot sort-up-missing; fail "sorting by price put no DOGEUSDT first"; }
  poll_until region_settled || fail "the list never settled after the sort"
  up=$(region_sum "$price_icon")
  [[ $up != "$unsorted" ]] || fail "the price title's icon shows no sort"
  shot sorted-by-price-up
  xdotool click 1
  sorted_down() { first_row_is "$btc" && region_changed_from "$price_icon" "$up" && [[ $(region_sum "$price_icon") != "$unsorted" ]]; }
  poll_until sorted_down || { shot sort-down-missing; fail "the second sort click put no BTCUSDT first under a sort icon"; }
  poll_until region_settled || fail "the list never settled after the second sort"
  shot sorted-by-price-down
  xdotool click 1
  unsorted_again() { [[ $(region_sum "$price_icon") == "$unsorted" ]] && first_row_is "$btc"; }
  poll_until unsorted_again || { shot sort-off-missing; fail "the third sort click left a sort on"; }
  echo "[$mode] the price title sorted the rows both ways and back after ${SECONDS} s"

  # The grid and back.
  point_at "${grid_button[@]}" && xdotool click 1
  poll_until cards_shown || { shot grid-again-missing; fail "the grid button showed no cards"; }
  poll_until region_settled || fail "the grid never settled"
  shot grid-again
  point_at "${list_button[@]}" && xdotool click 1
  list_shows 6 list-again "the list button showed no six rows again"
  echo "[$mode] list to grid and back after ${SECONDS} s"

  # ETHUSDT, second highest, is the second row; its star stores it.
  local eth_y=$((list_top + row_h + 16))
  point_at "$star_x" "$eth_y" && xdotool click 1
  poll_until favorites_are "Futures:ETHUSDT" || fail "the star stored no favourite: $(favorites_text)"
  poll_until starred_at "$eth_y" || { shot star-missing; fail "the ETHUSDT row's star is not lit"; }
  poll_until region_settled || fail "the list never settled after the star"
  shot starred
  echo "[$mode] ETHUSDT starred and stored after ${SECONDS} s"
}

# After the restart: the watchlist holds ETHUSDT alone, which opens its
# chart and depth windows.
watchlist_flow() {
  favorites_are "Futures:ETHUSDT" || fail "after the restart the favourites are: $(favorites_text)"
  click_changes "${quotes_tab[@]}" 1 "" "the market quotes tab after the restart"
  poll_until cards_shown || { shot restart-grid-missing; fail "after the restart the tab shows no cards"; }
  poll_until region_settled || fail "the grid never settled after the restart"
  shot restart-grid
  point_at "${list_button[@]}" && xdotool click 1
  list_shows 6 restart-list "after the restart the list shows no six rows"
  click_changes "${watchlist_tab[@]}" 1 "" "the watchlist tab"
  list_shows 1 watchlist "the watchlist shows no single row"
  local eth_y=$((list_top + 16))
  starred_at "$eth_y" || fail "the watchlist's row has no lit star"
  echo "[$mode] the watchlist lists the starred row after ${SECONDS} s"

  # Its double click: the chart window with the peer's candles.
  local cid
  point_at 120 "$eth_y" && xdotool click --repeat 2 --delay 80 1
  chart_open() { cid=$(window_named '^ETHUSDT . M15$') && [[ -n $cid ]]; }
  poll_until chart_open || { shot chart-window-missing; fail "the row's double click opened no chart window"; }
  poll_until peer_count_above "GET /fapi/v1/klines symbol=ETHUSDT" 0 ||
    peer_count_above "GET /api/v3/klines symbol=ETHUSDT" 0 || fail "the chart window asked the peer for no ETHUSDT candles"
  poll_until chart_candles_shown "$cid" || { in_window "$cid" shot chart-window-no-candles; fail "the chart window shows no candles"; }
  in_window "$cid" poll_until region_settled || fail "the chart window never settled"
  in_window "$cid" shot chart-window
  echo "[$mode] the row's double click opened its chart window after ${SECONDS} s"
  in_window "$cid" point_at 21 17 && xdotool click 1
  chart_closed() { [[ -z $(window_named '^ETHUSDT . M15$') ]]; }
  poll_until chart_closed || fail "the chart window's red light did not close it"

  # Its menu's second entry: the depth window with the peer's book.
  click_changes 120 "$eth_y" 3 "" "the row's right click"
  shot row-menu
  point_at $((120 + 75)) $((eth_y + 39)) && xdotool click 1
  local did
  depth_open() { did=$(window_named '^Trading depth$') && [[ -n $did ]]; }
  poll_until depth_open || { shot depth-missing; fail "the menu's depth entry opened no depth window"; }
  poll_until peer_count_above "depth symbol=ETHUSDT" 0 || fail "the depth window asked the peer for no ETHUSDT book"
  depth_window_shows_book "$did"
  echo "[$mode] the row's menu opened its depth window after ${SECONDS} s"
  depth_window_closes "$did"

  # The row pressed, Ctrl+D opens its depth window too.
  local asked
  asked=$(peer_count "depth symbol=ETHUSDT")
  point_at 120 "$eth_y" && xdotool click 1
  xdotool key --clearmodifiers ctrl+d
  poll_until depth_open || { shot depth-key-missing; fail "Ctrl+D on the pressed row opened no depth window"; }
  poll_until peer_count_above "depth symbol=ETHUSDT" "$asked" || fail "the depth window of Ctrl+D asked the peer for no ETHUSDT book"
  depth_window_shows_book "$did" depth-window-by-key
  echo "[$mode] Ctrl+D on the pressed row opened its depth window after ${SECONDS} s"
  depth_window_closes "$did"
}

run_mode() {
  mode=$1
  start_terminal_on_peer "$mode"
  main_wid=$wid
  quotes_flow
  xvfb_close_by_red_light || fail "$xvfb_problem"
  start_terminal_at_first_size "$mode"
  main_wid=$wid
  poll_until region_settled || fail "the window never settled after the restart"
  watchlist_flow
  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s: the quotes tab's views, search, sort and star; the watchlist after a restart, a row's chart and depth windows"
}

xvfb_run_modes
