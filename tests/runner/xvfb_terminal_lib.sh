# The steps the terminal's X server tests on the exchange peer share
# (sourced first: it sources the libraries it builds on), inside a run whose
# $wid is the window pointed at and shot, $mode, $artefacts, $kw_home,
# $kw_log and $kw_pid are set: the scripts' common start, failing with the
# terminal's and the peer's output, screenshots, pictures of window regions,
# clicks that must change them, typing into fields, drags, the blueprint
# tab and its workspace folder, windows by title, colour bands, the text
# a region reads (OCR), the depth and chart windows' pictures, the peer's
# request counts, the stored accounts, starting the terminal beside the
# peer, and adding a Binance account through the resource tree.

kw_runner_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$kw_runner_dir/startup_test_lib.sh"
source "$kw_runner_dir/xvfb_test_lib.sh"
source "$kw_runner_dir/exchange_peer_lib.sh"

# The start of a script on the peer, given its artefacts' name, the tools it
# needs beyond the common ones (a space list) and its own arguments: bin,
# peer and artefacts from those (by default the dev build's kwelt and
# kw_exchange_peer, and artefacts/NAME in its build folder), then the
# common checks (xvfb_preamble), tesseract among the tools: the account's
# verification is read (region_text).
xvfb_peer_preamble() {
  local name=$1 tools=$2
  shift 2
  bin=${1:-$kw_runner_dir/../../build/dev/bin/kwelt}
  peer=${2:-$(dirname "$(dirname "$bin")")/tests/kw_exchange_peer}
  artefacts=${3:-$(dirname "$(dirname "$bin")")/artefacts/$name}
  xvfb_preamble "$tools tesseract" kwelt "$bin" kw_exchange_peer "$peer"
}

# Ends what one run started; the peer last, since what was started after it
# holds its input too.
xvfb_stop_with_peer() {
  xvfb_stop
  kw_peer_stop >/dev/null 2>&1
  return 0
}

fail() {
  echo "FAIL [$mode]: $*"
  echo "--- output of kwelt ---"
  cat "$kw_log" 2>/dev/null
  echo "--- requests the peer saw ---"
  sort "$kw_home/peer.requests" 2>/dev/null | uniq -c
  exit 1
}

# Keeps the window's screenshot $1; a window unmapped for a moment (as one
# without a window manager is while Qt maps it anew) is asked again.
shot() {
  grabbed() { import -window "$wid" "$artefacts/$mode-$1.png" 2>/dev/null; }
  poll_until grabbed "$1" || fail "no screenshot $1"
}

# The picture of a window region (WxH+X+Y in window coordinates; the
# default is the picture_sum one, above the footer's clock).
region_sum() {
  [[ -n ${1:-} ]] || { picture_sum; return; }
  import -window "$wid" -crop "$1" rgb:- 2>/dev/null | picture_digest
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

# The four commonest colours of the window region with their pixel counts,
# for a failure's message ("#262626 5120, #3772E6 310, ...").
region_colours() {
  import -window "$wid" miff:- 2>/dev/null |
    convert miff:- -crop "$1" +repage -format %c histogram:info: 2>/dev/null |
    sort -rn | head -4 | awk '{ sub(":", "", $1); printf "%s%s %s", (NR > 1 ? ", " : ""), $3, $1 }'
}

# The line of text in a window region (WxH+X+Y), as OCR (tesseract) reads
# it: the region in grey, scaled up four times, its light text made dark on
# a white ground (the grey of a row's background levelled away), which is
# what the reader knows best; $2, when given, the only characters it may
# read (a whitelist for figures). A lone "--" is too small a mark for it:
# read one beside a figure.
region_text() {
  import -window "$wid" miff:- 2>/dev/null |
    convert miff:- -crop "$1" +repage -colorspace Gray -filter Catrom -resize 400% -negate -level 0%,70% \
      -bordercolor white -border 24 png:- |
    tesseract stdin stdout --psm 7 ${2:+-c tessedit_char_whitelist="$2"} 2>/dev/null | tr -s '\n' ' ' | sed 's/ *$//'
}

# Waits until the text of the region (region_text; $4 its characters, if
# any) matches the pattern $2 (a bash regular expression, anchored by the
# caller); else keeps the screenshot and fails naming $3 and what it read.
region_reads() {
  local region=$1 pattern=$2 what=$3 chars=${4:-} seen=
  reads_pattern() { seen=$(region_text "$region" "$chars") && [[ $seen =~ $pattern ]]; }
  poll_until reads_pattern || { shot "unread-${what// /-}"; fail "$what reads \"$seen\", not /$pattern/"; }
}

# Waits until the window region (WxH+X+Y) is, pixel for pixel, the stored
# picture $2 (a PNG in tests/runner/xvfb_pictures): for text too small for
# OCR to read, such as a badge's digits. Else keeps the region's picture
# (the one to store, once looked at) and fails naming $3.
region_is_picture() {
  local region=$1 stored
  stored=$(convert "$kw_runner_dir/xvfb_pictures/$2" -depth 8 rgb:- | picture_digest) || fail "no stored picture $2"
  shown() { import -window "$wid" miff:- 2>/dev/null | convert miff:- -crop "$region" +repage -depth 8 rgb:- | picture_digest; }
  shows_stored() { [[ $(shown) == "$stored" ]]; }
  poll_until shows_stored || {
    import -window "$wid" -crop "$region" +repage "$artefacts/$mode-shown-instead-of-$2" 2>/dev/null
    shot "unshown-${3// /-}"
    fail "$3 is not the picture $2 (what it shows is kept as $mode-shown-instead-of-$2)"
  }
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

# A left-button drag with real events from one window point to another:
# pressed, moved there in $5 steps (the first one past the drag distance),
# released; each move waits for its motion.
drag_points() {
  local x0=$1 y0=$2 x1=$3 y1=$4 steps=$5 i
  point_at "$x0" "$y0" || fail "no window for a drag from $x0,$y0"
  xdotool mousedown 1
  for ((i = 1; i <= steps; i++)); do
    point_at $((x0 + (x1 - x0) * i / steps)) $((y0 + (y1 - y0) * i / steps))
  done
  # One more motion at the end point, so that the last one seen is there.
  point_at $((x1 + 1)) "$y1" && point_at "$x1" "$y1"
  xdotool mouseup 1
}

# Opens the blueprint tab from the app bar (the window point 402,24 at the
# first size) and waits until it settled.
open_blueprint_tab() {
  click_changes 402 24 1 "" "the blueprint tab"
  poll_until region_settled || fail "the blueprint tab never settled"
}

# The folder of the blueprint workspace files, beside the home's database.
blueprint_workspace_folder() {
  echo "$(dirname "$(db_file)")/blueprint"
}

# The id of the terminal's visible window other than the main one
# ($main_wid) whose title matches $1, if any.
window_named() {
  local wid=$main_wid
  window_titled "$1"
}

# How many of $4 bands of $3 px from the window row $2, each cut to the
# columns $1 (WxX: width and left edge), hold more than $6 pixels within 8 %
# of the colour $5. The window is taken once for all bands.
bands_with_colour() {
  local columns=$1 top=$2 step=$3 count=$4 colour=$5 least=$6 i n found=0
  import -window "$wid" "$kw_home/bands.miff" 2>/dev/null || return 1
  for ((i = 0; i < count; i++)); do
    n=$(convert "$kw_home/bands.miff" -crop "${columns%x*}x${step}+${columns#*x}+$((top + i * step))" +repage \
      -fuzz 0 -fill black -opaque white -fuzz 8% -fill white -opaque "$colour" -fuzz 0 -fill black +opaque white \
      -format '%[fx:round(mean*w*h)]' info:) || return 1
    ((n > least)) && ((found += 1))
  done
  echo "$found"
}

# The depth window $1 lists ten levels a side, one row of 24 px each from
# y 325: the bids' prices green at the left, the asks' red at the right.
depth_bids() { in_window "$1" bands_with_colour 60x15 325 24 10 '#5ECC89' 15; }
depth_asks() { in_window "$1" bands_with_colour 60x255 325 24 10 '#ED201D' 15; }
depth_book_shown() { (($(depth_bids "$1") == 10 && $(depth_asks "$1") == 10)); }

# Waits until the depth window $1 lists its book and settled, then keeps
# the screenshot $2 (default depth-window); then its close button, at the
# right of its 34 px title bar, must close it.
depth_window_shows_book() {
  poll_until depth_book_shown "$1" || {
    in_window "$1" shot depth-no-book
    fail "the depth window lists no ten levels a side (bids: $(depth_bids "$1"), asks: $(depth_asks "$1"))"
  }
  in_window "$1" poll_until region_settled || fail "the depth window never settled"
  in_window "$1" shot "${2:-depth-window}"
}
depth_window_closes() {
  in_window "$1" point_at $((490 - 17)) 17 && xdotool click 1
  depth_closed() { [[ -z $(window_named '^Trading depth$') ]]; }
  poll_until depth_closed || fail "the depth window's close button did not close it"
}

# The chart window $1 shows rising and falling candles in its chart area,
# under the tools bar.
chart_candles_shown() {
  (($(in_window "$1" colour_pixels 1100x600+0+100 '#34B273') > 2000)) &&
    (($(in_window "$1" colour_pixels 1100x600+0+100 '#DB2A2B') > 2000))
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

# The visible window of the terminal titled $1 (a pattern), other than the
# main one, if any.
window_titled() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$kw_pid" --name "$1" 2>/dev/null); do
    [[ $w == "$wid" ]] || { echo "$w"; return 0; }
  done
  return 1
}

# Waits for the window titled $1 and sets $2 to it; $3 names it.
wait_for_window() {
  local found
  titled() { found=$(window_titled "$1") && [[ -n $found ]]; }
  poll_until titled "$1" || { shot "$3-missing"; fail "no $3 opened"; }
  printf -v "$2" '%s' "$found"
}

# Adds the account $remark with $api_key and $api_secret through the tree's
# Add: typed, verified on the peer, confirmed, stored and logged in. Points
# are window coordinates at the first size: the add-account dialog 450 wide
# in the middle.
add_account_through_tree() {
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
  # Each row says what it found, beside its green tick.
  local step=0 passed
  for passed in "API key verified" "Spot trading permission enabled" "Futures trading permission enabled" \
    "Withdrawal permission disabled"; do
    region_reads "280x20+505+$((304 + 34 * step))" "^$passed\$" "the verification's row $((step += 1))"
  done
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
}

# The terminal started on the peer for mode $1, its home tab settled and a
# Binance account added and logged in through the tree.
start_logged_in_on_peer() {
  start_terminal_on_peer "$1"
  poll_until region_settled || fail "the home tab never settled"
  shot home-empty
  log_in_through_tree
}

# A Binance account added through the tree, logged in and its badge shown.
log_in_through_tree() {
  add_account_through_tree
  account_badge_shown
  echo "[$mode] account added, verified and logged in after ${SECONDS} s"
}

# Waits until the account's node on the tree's first row shows its "Logged
# in" badge.
account_badge_shown() {
  badge_shown() { (($(white_pixels 60x18+242+455) > 30)); }
  poll_until badge_shown || { shot logged-in-missing; fail "the account node shows no \"Logged in\" badge"; }
  poll_until region_settled || fail "the tree never settled after the login"
  shot logged-in
}

# A fresh home, the exchange peer with the key $api_key:$api_secret (every
# other exchange at a refusing port), an X server for mode $1, and the
# terminal started there and brought to its first size (1330 x 748); all of
# it ended when the run's shell exits.
start_terminal_on_peer() {
  xvfb_pid= wm_pid= drain_pid=
  trap xvfb_stop_with_peer EXIT
  kw_make_home
  kw_start_private_bus
  unset LC_ALL LC_MESSAGES LANGUAGE
  export KWELT_SECRET_FALLBACK=1 QT_QPA_PLATFORM=xcb LANG=C.UTF-8
  # Every exchange at a refusing local port; the peer's variables then
  # point each Binance address at it.
  xvfb_refuse_exchanges
  # $peer_orders: further peer arguments (--binance-order ...), if any.
  kw_peer_start "$peer" --binance-key "$api_key:$api_secret:spot,futures" ${peer_orders:-} --log-requests >/dev/null ||
    fail "the exchange peer did not start: $(cat "$kw_home/peer.log" 2>/dev/null)"
  kw_peer_drain

  xvfb_start "$screen_w" "$screen_h" "$1" || fail "$xvfb_problem"
  start_terminal_at_first_size "$1"
}

# The terminal started on the running X server (mode $1) in the current
# home, its main window found as $wid and brought to its first size.
start_terminal_at_first_size() {
  kw_start "$bin"
  kw_wait_for "[startup] first frame" 30 || fail "no \"[startup] first frame\" within 30 s"
  cat <&"$kw_out" {kw_peer_in}>&- >>"$kw_log" &
  drain_pid=$!

  xvfb_find_main_window || fail "no visible Kwelt window"
  if [[ $1 == openbox ]]; then
    # Maximised at start-up; a double click on the bar gives the first size.
    poll_until geometry_is "gw == screen_w && gh == screen_h" || fail "not maximised after start-up: $(geometry_text)"
    point_at 120 24 && xdotool click --repeat 2 --delay 80 1
  fi
  poll_until geometry_is "gw == 1330 && gh == 748" || fail "not at its first size: $(geometry_text)"
}
