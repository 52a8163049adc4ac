#!/usr/bin/env bash
# The real terminal on an X server (Xvfb), once under openbox and once with
# no window manager, driven by real pointer events (XTest, through xdotool):
# dragging the app bar moves the window, dragging its bottom-right corner
# resizes it and never below 800 x 600, each navigation item shows its tab
# (a screenshot of each is kept), each of the home board's chart panels
# shows its top bar (fed candles by a local stand-in for the exchange), a
# "kwelt://" link from a second launch selects the extensions tab (where
# an alert says the extension was not found, as no maker address is set), the
# settings button opens a settings window, transient for the main one, that
# its own bar closes, and the red light ends the process with 0. Under
# openbox a double click on the bar also maximises and restores it, the
# green light toggles full screen, the yellow one minimises, and a click on
# the main window leaves the settings window on top and active; with no
# window manager those two lights change nothing.
# Every wait is a bounded poll on the window's geometry or picture.
# Usage: scripts/xvfb-window-test.sh [path/to/kwelt] [artefact folder]
#   (defaults: the dev build, and artefacts/xvfb in its build folder);
#   KW_XVFB_MODES="openbox" or "none" runs one of the two.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
bin=${1:-$root/build/dev/bin/kwelt}
artefacts=${2:-$(dirname "$(dirname "$bin")")/artefacts/xvfb}
source "$root/tests/runner/startup_test_lib.sh"
source "$root/tests/runner/xvfb_test_lib.sh"

min_w=800
min_h=600
content_top=50  # the first row under the app bar
xvfb_preamble python3 kwelt "$bin"

# How many pixels of the window's region $1 (WxH+X+Y, window coordinates)
# have the blue of the quick-trade panel's Buy side.
buy_blue_pixels() {
  import -window "$wid" miff:- 2>/dev/null |
    convert miff:- -crop "$1" +repage -fuzz 15% -fill white -opaque '#1B8AC6' -fill black +opaque white \
      -format '%[fx:round(mean*w*h)]' info:
}

# True when each of the home board's four panels (the quarters of the board
# right of the 320 px column, between the toolbar and the tab strip, at the
# first size) shows its top bar with the quick-trade panel open under it:
# its Buy side is a block of some 6,400 such pixels, where a panel's candles
# and lines give a few hundred. The counts are kept in top_bar_counts.
top_bars_shown() {
  read_geometry || return 1
  local half=$(((gw - 320) / 2)) region count shown=0
  top_bar_counts=
  for region in "${half}x230+320+90" "${half}x230+$((320 + half))+90" "${half}x225+320+330" \
    "${half}x225+$((320 + half))+330"; do
    count=$(buy_blue_pixels "$region") || count=0
    top_bar_counts+=" $count"
    ((count >= 3000)) && ((shown += 1))
  done
  ((shown == 4))
}

# Double click on the bar's empty part.
double_click_bar() {
  point_at 120 24 && xdotool click --repeat 2 --delay 80 1
}

fail() {
  echo "FAIL [$mode]: $*"
  echo "--- output of kwelt ---"
  cat "$kw_log" 2>/dev/null
  exit 1
}

# One run of the terminal on its own X server; $1 is openbox or none.
run_mode() {
  mode=$1
  xvfb_pid= wm_pid= drain_pid= peer_pid=
  trap 'kill_mode' EXIT
  kw_make_home
  kw_start_private_bus
  unset LC_ALL LC_MESSAGES LANGUAGE
  export KWELT_SECRET_FALLBACK=1 QT_QPA_PLATFORM=xcb LANG=C.UTF-8
  # Exchanges at a refusing local port: nothing here reaches a peer. Only
  # Binance's futures REST base answers, from the candle stand-in, so that
  # the home board's panels (futures, the first mode) show charts.
  xvfb_refuse_exchanges
  python3 "$root/tests/runner/candle_peer.py" >"$kw_home/candle_peer.port" 2>"$kw_home/candle_peer.log" &
  peer_pid=$!
  poll_until test -s "$kw_home/candle_peer.port" || fail "the candle stand-in did not start"
  export KWELT_ENDPOINT_BINANCE_FUTURES_USDT_HTTP=http://127.0.0.1:$(head -1 "$kw_home/candle_peer.port")

  xvfb_start "$screen_w" "$screen_h" "$mode" || fail "$xvfb_problem"

  kw_start "$bin"
  kw_wait_for "[startup] first frame" 30 || fail "no \"[startup] first frame\" within 30 s"
  # The rest of the output goes to the log, so the terminal never blocks on it.
  cat <&"$kw_out" >>"$kw_log" &
  drain_pid=$!

  xvfb_find_main_window || fail "no visible Kwelt window"

  if [[ $mode == openbox ]]; then
    # The start-up maximises the main window; a double click restores it,
    # centred on its screen.
    poll_until geometry_is "gw == screen_w && gh == screen_h" || fail "not maximised after start-up: $(geometry_text)"
    double_click_bar
    poll_until geometry_is "gw == 1330 && gh == 748 && gx == (screen_w - gw) / 2 && gy == (screen_h - gh) / 2" ||
      fail "a double click did not restore it centred: $(geometry_text)"
  else
    poll_until geometry_is "gw == 1330 && gh == 748" || fail "not at its first size: $(geometry_text)"
  fi
  echo "[$mode] window $(geometry_text) after ${SECONDS} s"

  # The home board's chart panels carry their top bars.
  poll_until top_bars_shown || fail "not every chart panel shows its top bar (Buy-blue pixels per panel:$top_bar_counts)"
  echo "[$mode] top bars on the four panels (Buy-blue pixels:$top_bar_counts) after ${SECONDS} s"

  # Each navigation item shows its tab; the home tab is the first one.
  local names=(home market_trade blueprint market) items=(200 295 402 499) before i extensions
  before=$(picture_sum)
  import -window "$wid" "$artefacts/$mode-${names[0]}.png" || fail "no screenshot"
  for i in 1 2 3 0; do
    point_at "${items[i]}" 24 && xdotool click 1
    poll_until picture_settled_from "$before" || fail "clicking navigation item $i changed nothing"
    before=$(picture_sum)
    ((i == 3)) && extensions=$(picture_sum $content_top)
    [[ $i == 0 ]] || import -window "$wid" "$artefacts/$mode-${names[i]}.png" || fail "no screenshot"
  done

  # A second launch with a link hands it over and ends with 0; the running
  # window then shows the extensions tab (the tab area as clicked before).
  timeout 20 "$bin" "kwelt://extension/xvfb-check" >"$kw_home/second.log" 2>&1 ||
    fail "a second launch with a link did not end with 0"
  shows_extensions() { [[ $(picture_sum $content_top) == "$extensions" ]]; }
  # The maker's service is not set here, so the linked extension is not
  # found and an alert over the tab says so: its orange Confirm button,
  # centred under the message, closes it and leaves the tab as it was.
  confirm_shown() {
    local orange
    orange=$(import -window "$wid" miff:- 2>/dev/null |
      convert miff:- -crop 240x20+545+419 +repage -fuzz 12% -fill white -opaque '#FF5F15' -fill black +opaque white \
        -format '%[fx:round(mean*w*h)]' info:)
    ((orange > 3000))
  }
  poll_until confirm_shown || fail "no alert said the linked extension was not found"
  poll_until picture_settled_from none || fail "the bar never settled"  # the underline glides
  import -window "$wid" "$artefacts/$mode-link.png" || fail "no screenshot"
  point_at 665 429 && xdotool click 1
  closed_on_extensions() { ! confirm_shown && shows_extensions; }
  poll_until closed_on_extensions || fail "the alert's Confirm did not leave the extensions tab showing"

  # The bar's empty part drags the window with the pointer.
  drag_and_check 120 24 4 2 120 60 "gx == sx + 120 && gy == sy + 60 && gw == sw && gh == sh" ||
    fail "dragging the bar"
  echo "[$mode] four tabs and the link after ${SECONDS} s; dragged to $(geometry_text)"

  # The bottom-right corner resizes: out first, then far in, held at the least size.
  read_geometry
  drag_and_check $((gw - 2)) $((gh - 2)) 4 4 60 40 "gw == sw + 60 && gh == sh + 40 && gx == sx && gy == sy"
  (($? == 0)) || fail "resizing outwards"
  read_geometry
  drag_and_check $((gw - 2)) $((gh - 2)) -4 -4 -900 -700 "gw == min_w && gh == min_h" ||
    fail "resizing inwards to the least size"
  ((smallest_w >= min_w && smallest_h >= min_h)) || fail "the window went down to ${smallest_w}x${smallest_h}"
  echo "[$mode] resized to $(geometry_text) after ${SECONDS} s"

  if [[ $mode == openbox ]]; then
    double_click_bar
    poll_until geometry_is "gw == screen_w && gh == screen_h" || fail "a double click did not maximise: $(geometry_text)"
    double_click_bar
    poll_until geometry_is "gw == min_w && gh == min_h && gx == (screen_w - gw) / 2 && gy == (screen_h - gh) / 2" ||
      fail "a second double click did not restore it centred: $(geometry_text)"
    echo "[$mode] maximised and restored to $(geometry_text) after ${SECONDS} s"

    # The green light toggles full screen; leaving it gives the window back as it was.
    local before_full
    before_full=$(geometry_text)
    point_at 61 24 && xdotool click 1
    poll_until geometry_is "gw == screen_w && gh == screen_h && gx == 0 && gy == 0" && has_state FULLSCREEN ||
      fail "the green light did not make it full screen: $(geometry_text)"
    point_at 61 24 && xdotool click 1
    leaves_full() { [[ $(geometry_text) == "$before_full" ]] && ! has_state FULLSCREEN; }
    poll_until leaves_full || fail "the green light did not leave full screen: $(geometry_text), was $before_full"

    # The yellow light minimises; the window manager shows it again.
    point_at 41 24 && xdotool click 1
    poll_until has_state HIDDEN || fail "the yellow light did not minimise"
    xdotool windowactivate "$wid"
    shown_again() { ! has_state HIDDEN && [[ $(geometry_text) == "$before_full" ]]; }
    poll_until shown_again || fail "not shown again after minimising: $(geometry_text)"
    echo "[$mode] full screen and back, minimised and back after ${SECONDS} s"
  fi

  # Without a window manager the green and yellow lights change nothing;
  # the settings click after them is handled after them, so once its window
  # shows, their answer would have come.
  local before_lights
  read_geometry
  before_lights=$(geometry_text)
  if [[ $mode == none ]]; then
    point_at 61 24 && xdotool click 1
    point_at 41 24 && xdotool click 1
  fi
  # The settings button opens one settings window beside the main one.
  point_at $((gw - 175)) 24 && xdotool click 1
  two_windows() { (($(xdotool search --onlyvisible --pid "$kw_pid" --name '.' 2>/dev/null | wc -l) >= 2)); }
  poll_until two_windows || fail "the settings button opened no window"
  if [[ $mode == none ]]; then
    [[ $(geometry_text) == "$before_lights" ]] && ! has_state FULLSCREEN && ! has_state HIDDEN ||
      fail "a light changed the window without a window manager: $(geometry_text), was $before_lights"
  fi
  echo "[$mode] settings window open after ${SECONDS} s"
  # It is modal: its own bar closes it (the close button 8 px from its right
  # edge, in the middle of the 34 px bar).
  local sid
  sid=$(xdotool search --onlyvisible --pid "$kw_pid" --name '.' 2>/dev/null | grep -vx "$wid" | head -1)
  [[ -n $sid ]] || fail "no settings window beside the main one"
  import -window "$sid" "$artefacts/$mode-settings.png" || fail "no screenshot of the settings window"
  eval "$(xdotool getwindowgeometry --shell "$sid" | sed 's/^/s_/')"
  # It is transient for the main window, so a window manager keeps it above.
  local transient
  transient=$(xprop -id "$sid" WM_TRANSIENT_FOR 2>/dev/null | grep -o '0x[0-9a-f]*')
  [[ -n $transient ]] && ((transient == wid)) ||
    fail "the settings window is transient for ${transient:-no window}, not for the main window ($(printf 0x%x "$wid"))"
  if [[ $mode == openbox ]]; then
    # The main window made active by the window manager, then clicked beside
    # the settings window: the settings window comes forward, on top and active.
    read_geometry
    ((gx + 10 < s_X)) || fail "the settings window ($s_WIDTH x $s_HEIGHT at $s_X,$s_Y) leaves no part of the main window to click"
    xdotool windowactivate "$wid" 2>/dev/null
    main_active() { local a; a=$(active_window) && [[ -n $a ]] && ((a == wid)); }
    poll_until main_active || fail "the window manager did not activate the main window"
    point_at 10 $((gh / 2)) && xdotool click 1
    settings_forward() {
      local a t
      a=$(active_window) && t=$(topmost_window) && [[ -n $a && -n $t ]] && ((a == sid && t == sid))
    }
    poll_until settings_forward ||
      fail "after a click on the main window the active window is $(active_window) and the top one $(topmost_window), not the settings window $sid"
    echo "[$mode] the settings window stays above the clicked main window after ${SECONDS} s"
  fi
  xdotool mousemove $((s_X + s_WIDTH - 17)) $((s_Y + 17)) click 1
  one_window() { (($(xdotool search --onlyvisible --pid "$kw_pid" --name '.' 2>/dev/null | wc -l) == 1)); }
  poll_until one_window || fail "the settings window's close button did not close it"
  echo "[$mode] settings window closed by its bar after ${SECONDS} s"

  # The red light closes the window, and the process ends with 0.
  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s: top bars, moved, resized (least ${smallest_w}x${smallest_h}), four tabs, the link, the modal settings window, closed with 0"
}

kill_mode() {
  [[ -n $peer_pid ]] && kill "$peer_pid" 2>/dev/null
  xvfb_stop
}

xvfb_run_modes
