#!/usr/bin/env bash
# The blueprint editor's panels of the real terminal on an X server (Xvfb),
# on the exchange peer, driven by real pointer and key events (XTest,
# through xdotool): the blueprint tab opened, a blueprint created from the
# grid template on the list's templates tab (it opens fitted to the canvas;
# a click on the canvas and Ctrl+Alt+0 reset it to 100 %), a number
# parameter of a card changed in the property panel and an exposed value in
# its runtime tab, a
# Compare card dragged in from the node panel and wired to a template card,
# saved with the toolbar's button (its notice shows and goes), exported from
# the tree's menu through the save dialog to a package, and a quick backtest
# started from the toolbar: it runs in its window, which pauses at the end,
# switches tabs, plays on and closes; then the debug window from the
# toolbar: once its first replay has ended, the 1m timeframe chosen in its
# run settings (the peer serves a month of BTCUSDT's 1m candles) and a
# replay started from the toggle, paused, stepped along its ruler, resumed,
# stopped and closed. Closed by its red light and
# started again, the toolbar's Open brings the package in as a second
# blueprint. Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-blueprint-panels-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-blueprint-panels in its build folder);
#   KW_XVFB_MODES="openbox" or "none" runs one of the two.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
xvfb_peer_preamble xvfb-blueprint-panels "python3 xwininfo" "$@"

api_key=xvfbPanelsKey5R8
api_secret=xvfbPanelsSecret2K6
# The debug replay runs on BTCUSDT's 1m candles of a month and more.
peer_orders="--binance-history BTCUSDT:1m:35"

# The editor page at the first size (1330 x 748), from its layout: below
# the 48-high app bar and above the footer (from y 723), the left column
# 300 wide (the node panel over the 320-high blueprint list, whose bottom
# tabs close it), the right column 320 wide from x 1010, and between them
# the canvas column: its 37-high tab strip, the 36-high toolbar, then the
# canvas. Points inside the columns are measured on their pictures.
page_top=48
page_bottom=723
left_width=300
right_x=$((1330 - 320))
toolbar_y=$((page_top + 37 + 36 / 2))
canvas_top=$((page_top + 37 + 36))
# The blueprint list's templates tab and its first local row, the grid
# template's "Create" (the second card), the node panel's search field and
# its first tile's title.
template_tab=(130 $((page_bottom - 17)))
first_row=(124 489)
grid_create=(261 525)
search_field=(150 100)
first_tile=(120 142)
# The labels of the two bottom tabs; the selected one is white.
list_tab_label=56x16+18+$((page_bottom - 25))
template_tab_label=56x16+102+$((page_bottom - 25))
# The tree's rows below the first local one.
tree_below_first=270x80+10+500
# The property panel's runtime tab (the second of its two tabs), its
# Z-Index field for a chart plot and, in the runtime tab scrolled down by
# five wheel steps, the "OHLCV Bars" field.
runtime_tab=($((right_x + 240)) 68)
z_index_field=($((right_x + 156)) 588)
panel_middle=($((right_x + 156)) 400)
ohlcv_field=($((right_x + 156)) 528)
# The canvas toolbar's Open, Save and Start backtest.
open_button=(568 "$toolbar_y")
save_button=(638 "$toolbar_y")
backtest_button=(866 "$toolbar_y")
# The tree menu's "Export" (the menu opens above a row near the bottom),
# and the Confirm of the alerts that say an export or an import succeeded.
menu_export=(180 286)
alert_confirm=(665 428)
# The template's view at 100 % (the zoom reset centres it): the "Plot"
# card of the upper grid line (its note), the take-profit "Math
# Expression" card's Value output, and
# where the Compare card is dropped (its top-left); its first input sits
# 13,47 from there. The save notice shows at the canvas's top-left.
plot_card=(600 486)
sell_level_out=(756 288)
drop=(306 590)
save_notice=300x70+318+$((canvas_top + 15))
# The backtest window (1360 x 860): its red light, the toolbar's Play and
# end buttons and progress slider, the History and Log tabs, and what the
# toolbar and the tabs show.
bt_close=(20 16)
bt_play=(260 56)
bt_end=(773 56)
bt_slider=190x16+535+48
bt_toolbar=1320x40+0+36
bt_history_tab=(291 536)
bt_log_tab=(357 536)
bt_tab_content=1170x280+185+550
# The debug window (1500 x 920): its red light, the toolbar's start/pause
# and stop buttons and its three metrics (status, bar, time), the timeline
# ruler's track (the content column from x 181, under the chart) and the
# node-flow panel under the tab strip.
debug_button=(962 "$toolbar_y")
dbg_close=(20 16)
dbg_toggle=(207 56)
dbg_stop=(293 56)
dbg_metrics=420x40+1075+36
# The toggle's icon, orange (Pause) while the replay runs and green (Start)
# while it is paused or idle, and the status value, whose "Replaying" is
# whiter than "Idle".
dbg_toggle_icon=24x24+174+44
dbg_status=110x24+1150+52
# The run settings' timeframe field and, in the list it opens, "1m" (the
# second entry), and the field's text.
dbg_timeframe=(89 246)
dbg_timeframe_1m=(32 321)
dbg_timeframe_field=120x24+14+234
dbg_track_y=491
dbg_track=1260x24+181+479
dbg_panel=1300x330+190+575
# Regions that settle while the selected card's wires flow (their dashes
# move): the property panel below its tabs, the left column, and the
# alert in the middle.
panel=318x620+$((right_x + 1))+92
left_column=$((left_width - 2))x$((page_bottom - page_top - 10))+0+$((page_top + 2))
alert=330x190+500+280
# An empty spot of the canvas in the fitted view, below the cards.
empty_canvas=($((left_width + 40)) $((page_bottom - 14)))
# The canvas (blank while no tab is open).
canvas=$((right_x - left_width - 10))x590+$((left_width + 5))+$((canvas_top + 4))

# The workspace files of this home, one a line, oldest first (a file is
# named by its blueprint's id, which starts with its creation time).
workspace_files() { find "$(blueprint_workspace_folder)" -maxdepth 1 -name '*.blueprint' 2>/dev/null | sort; }
workspace_count() { workspace_files | grep -c . ; }

# What a workspace file holds (the $1-th, default the first): "template
# ID", the Z-Index of the upper grid line's plot, the OHLCV bar count as a
# node parameter and as an exposed value, "compares N" (the Compare cards)
# and one "wire FROM:PORT TO:PORT" line per wire into a Compare card.
workspace_text() {
  local file
  file=$(workspace_files | sed -n "${1:-1}p")
  [[ -n $file ]] || return 1
  python3 - "$file" <<'PY' 2>/dev/null
import json, sys
doc = json.load(open(sys.argv[1]))
meta = doc.get("metadata", {})
nodes = {n["id"]: n for n in doc.get("nodes", [])}
params = lambda node_id: nodes.get(node_id, {}).get("params", {})
print("template", meta.get("template", ""))
print("zIndex", params("n_grid_plot_upper").get("zIndex"))
print("limit", params("n_grid_ohlcv").get("limit"))
for p in meta.get("customParameters", []):
    if p.get("id") == "n_grid_ohlcv::limit":
        print("exposed limit", p.get("value"))
compares = {i for i, n in nodes.items() if n.get("schemaId") == "logic.compare"}
print("compares", len(compares))
for c in doc.get("connections", []):
    if c.get("toNodeId") in compares:
        print("wire", c["fromNodeId"] + ":" + c["fromPortKey"], c["toNodeId"] + ":" + c["toPortKey"])
PY
}

# Whether the line $1 is among what the $2-th file (default the first) holds.
workspace_has() { workspace_text "${2:-1}" | grep -qx "$1"; }

# Whether the file is a zip archive.
is_zip() { python3 -c 'import sys, zipfile; sys.exit(0 if zipfile.is_zipfile(sys.argv[1]) else 1)' "$1"; }

# In Qt's own file dialog $1 (a window), the path $2 typed into its file
# name field, which has the keyboard when the dialog opens, and accepted
# with Enter; waits until the dialog is gone. $3 names the screenshots.
choose_in_dialog() {
  local dialog=$1 path=$2
  poll_until in_window "$dialog" region_settled || fail "the file dialog never settled"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 15 "$path"
  in_window "$dialog" shot "$3-typed"
  xdotool key Return
  dialog_gone() { ! xdotool search --onlyvisible --pid "$kw_pid" --name '.' 2>/dev/null | grep -qx "$dialog"; }
  poll_until dialog_gone || { in_window "$dialog" shot "$3-still-open"; fail "the file dialog stayed open after Enter"; }
}

# The debug replay's state as its toolbar shows it (in the debug window).
debug_running() { (($(colour_pixels "$dbg_toggle_icon" '#FF5714') > 8)); }
debug_idle() { (($(white_pixels "$dbg_status") < 150)); }
debug_paused() { (($(colour_pixels "$dbg_toggle_icon" '#2EBD85') > 8)) && ! debug_idle; }

# Whether the bottom tab label region $1 is the selected (white) one.
tab_selected() { (($(white_pixels "$1") > 20)); }
tab_unselected() { (($(white_pixels "$1") < 3)); }

# One run on its own X server; $1 is openbox or none.
run_mode() {
  mode=$1
  start_terminal_on_peer "$mode"
  poll_until region_settled || fail "the home tab never settled"
  open_blueprint_tab
  shot blueprint-tab

  # The grid template from the list's templates tab: the dialog's default
  # name accepted with Enter; the list is back on its blueprint tab, the
  # file written.
  click_changes "${template_tab[@]}" 1 "" "the templates tab"
  poll_until region_settled || fail "the templates tab never settled"
  tab_selected "$template_tab_label" || fail "the templates tab is not selected after its click"
  shot templates
  click_changes "${grid_create[@]}" 1 "" "the grid template's \"Create\""
  poll_until region_settled || fail "the create dialog never settled"
  shot create-dialog
  xdotool key Return
  created() { workspace_has "template tpl_demo_grid_trading"; }
  poll_until created || { shot created-missing; fail "no workspace file of the grid template: $(workspace_text)"; }
  back_on_list() { tab_selected "$list_tab_label" && tab_unselected "$template_tab_label"; }
  poll_until back_on_list || { shot list-tab-missing; fail "the blueprint list is not back on its blueprint tab"; }
  poll_until region_settled || fail "the new blueprint's tab never settled"
  shot created
  echo "[$mode] created $(basename "$(workspace_files | head -1)") from the grid template after ${SECONDS} s"

  # The new blueprint opens fitted to the canvas; the picks below are at
  # 100 %, so the zoom is reset the way a user does it: a click on empty
  # canvas gives it the keyboard, then Ctrl+Alt+0.
  point_at "${empty_canvas[@]}" && xdotool click 1
  poll_until region_settled "$canvas" || fail "the canvas never settled after its click"
  local fitted
  fitted=$(region_sum "$canvas")
  xdotool key --clearmodifiers ctrl+alt+0
  poll_until region_changed_from "$canvas" "$fitted" || { shot zoom-reset-missing; fail "Ctrl+Alt+0 changed nothing on the canvas"; }
  poll_until region_settled "$canvas" || fail "the canvas never settled after the zoom reset"
  shot zoom-reset
  echo "[$mode] the fitted view reset to 100 % after ${SECONDS} s"

  # A card selected; its Z-Index typed in the property panel reaches the
  # file after the pause.
  click_changes "${plot_card[@]}" 1 "$panel" "the plot card"
  poll_until region_settled "$panel" || fail "the property panel never settled after the selection"
  shot selected
  workspace_has "zIndex 24" || fail "the plot's Z-Index is not the template's: $(workspace_text)"
  type_into "${z_index_field[@]}" 31
  z_changed() { workspace_has "zIndex 31"; }
  poll_until z_changed || { shot z-index-missing; fail "the Z-Index typed in the property panel is not in the file: $(workspace_text)"; }
  shot z-index
  echo "[$mode] the plot's Z-Index 31 in the file after ${SECONDS} s"

  # The runtime tab: the exposed "OHLCV Bars" typed reaches the file, as
  # the exposed value and as the node's parameter.
  click_changes "${runtime_tab[@]}" 1 "$panel" "the runtime tab"
  point_at "${panel_middle[@]}" && xdotool click --repeat 5 --delay 40 5
  poll_until region_settled "$panel" || fail "the runtime tab never settled after the scroll"
  shot runtime-tab
  workspace_has "exposed limit 240" || fail "the exposed bar count is not the template's: $(workspace_text)"
  type_into "${ohlcv_field[@]}" 480
  exposed_changed() { workspace_has "exposed limit 480" && workspace_has "limit 480"; }
  poll_until exposed_changed || { shot exposed-missing; fail "the exposed value typed is not in the file: $(workspace_text)"; }
  shot exposed-value
  echo "[$mode] the exposed bar count 480 in the file after ${SECONDS} s"

  # A Compare card dragged in from the node panel, then a wire from the
  # take-profit level's Value to its first input.
  type_into "${search_field[@]}" "compare"
  poll_until region_settled "$left_column" || fail "the node panel never settled after the search"
  shot searched
  drag_points "${first_tile[@]}" "${drop[@]}" 12
  dropped() { workspace_has "compares 1"; }
  poll_until dropped || { shot drop-missing; fail "the drop added no Compare card: $(workspace_text)"; }
  shot dropped
  drag_points "${sell_level_out[@]}" $((drop[0] + 13)) $((drop[1] + 47)) 10
  wired() { workspace_text | grep -q '^wire n_grid_sell_level:value node_[0-9_]*:left$'; }
  poll_until wired || { shot wire-missing; fail "the drag between the ports left no wire: $(workspace_text)"; }
  shot wired
  echo "[$mode] $(workspace_text | grep '^wire ' | cut -d' ' -f2-) after ${SECONDS} s"

  # Save: the notice shows over the canvas's top-left and goes again.
  poll_until region_settled "$save_notice" || fail "the canvas corner never settled before the save"
  local corner
  corner=$(region_sum "$save_notice")
  point_at "${save_button[@]}" && xdotool click 1
  poll_until region_changed_from "$save_notice" "$corner" || { shot save-notice-missing; fail "the save showed no notice"; }
  shot save-notice
  notice_gone() { [[ $(region_sum "$save_notice") == "$corner" ]]; }
  poll_until notice_gone || { shot save-notice-stays; fail "the save notice never went"; }
  echo "[$mode] saved, its notice shown and gone after ${SECONDS} s"

  # Export from the tree row's menu through the save dialog, the path
  # typed; the package is a zip and the alert says so.
  local package=$kw_home/export/grid.kbpz dialog=
  mkdir -p "$kw_home/export"
  click_changes "${first_row[@]}" 3 "$left_column" "a right click on the blueprint row"
  poll_until region_settled "$left_column" || fail "the tree menu never settled"
  shot tree-menu
  point_at "${menu_export[@]}" && xdotool click 1
  wait_for_window '^Save As$' dialog "save dialog"
  choose_in_dialog "$dialog" "$package" export
  exported() { [[ -s $package ]]; }
  poll_until exported || { shot export-missing; fail "no package at $package after the save dialog"; }
  is_zip "$package" || fail "the package is no zip: $(file "$package" 2>/dev/null)"
  poll_until region_settled "$alert" || fail "the export alert never settled"
  shot exported
  click_changes "${alert_confirm[@]}" 1 "$alert" "the export alert's Confirm"
  echo "[$mode] exported $(stat -c %s "$package") bytes of zip after ${SECONDS} s"

  # The quick backtest opens its window and runs there: the progress
  # slider moves, the end button pauses on the newest step, the history and
  # log tabs show, Play goes on, and the red light closes the window.
  local backtest= before=
  point_at "${backtest_button[@]}" && xdotool click 1
  wait_for_window '^Backtest result$' backtest "backtest window"
  in_window "$backtest" shot backtest-window
  before=$(in_window "$backtest" region_sum "$bt_slider")
  poll_until in_window "$backtest" region_changed_from "$bt_slider" "$before" ||
    { in_window "$backtest" shot backtest-still; fail "the backtest's progress never moved"; }
  in_window "$backtest" shot backtest-running
  echo "[$mode] the backtest runs in its window after ${SECONDS} s"
  # The toolbar changes with every step until the end button pauses it.
  in_window "$backtest" point_at "${bt_end[@]}" && xdotool click 1
  poll_until in_window "$backtest" region_settled "$bt_toolbar" ||
    { in_window "$backtest" shot backtest-not-paused; fail "the end button did not pause the backtest"; }
  in_window "$backtest" shot backtest-end
  in_window "$backtest" click_changes "${bt_history_tab[@]}" 1 "$bt_tab_content" "the history tab"
  in_window "$backtest" shot backtest-history
  in_window "$backtest" click_changes "${bt_log_tab[@]}" 1 "$bt_tab_content" "the log tab"
  in_window "$backtest" shot backtest-log
  in_window "$backtest" click_changes "${bt_play[@]}" 1 "$bt_toolbar" "the play button"
  in_window "$backtest" shot backtest-playing
  echo "[$mode] played back, paused at the end, tabs switched after ${SECONDS} s"
  in_window "$backtest" point_at "${bt_close[@]}" && xdotool click 1
  backtest_closed() { [[ -z $(window_titled '^Backtest result$') ]]; }
  poll_until backtest_closed || fail "the backtest window's red light did not close it"
  echo "[$mode] the backtest window closed after ${SECONDS} s"

  # The debug replay opens its window from the toolbar and runs there: its
  # bar metric moves while the cursor follows the replay; the toggle pauses
  # it (the metrics hold); clicks along the ruler move the cursor and the
  # node flow with it; the toggle resumes, stop ends it, the red light
  # closes the window.
  local debug=
  point_at "${debug_button[@]}" && xdotool click 1
  wait_for_window '^Blueprint debug$' debug "debug window"
  in_window "$debug" shot debug-window
  # The window replays the blueprint's month of 15m bars at once, which a
  # fast terminal ends within a moment. The run settings' 1m timeframe
  # (whose month the peer serves) makes the next replay tens of thousands
  # of bars, long enough on any build to be paused mid-run; the toggle
  # starts it once the first has ended.
  poll_until in_window "$debug" debug_idle || { in_window "$debug" shot debug-never-idle; fail "the first debug replay never ended"; }
  in_window "$debug" shot debug-first-ended
  in_window "$debug" click_changes "${dbg_timeframe[@]}" 1 "" "the timeframe field"
  in_window "$debug" shot debug-timeframes
  in_window "$debug" click_changes "${dbg_timeframe_1m[@]}" 1 "$dbg_timeframe_field" "the 1m timeframe"
  poll_until in_window "$debug" region_settled || fail "the debug window never settled after the timeframe"
  before=$(in_window "$debug" region_sum "$dbg_metrics")
  in_window "$debug" point_at "${dbg_toggle[@]}" && xdotool click 1
  poll_until in_window "$debug" region_changed_from "$dbg_metrics" "$before" ||
    { in_window "$debug" shot debug-still; fail "the debug replay's bar never moved"; }
  in_window "$debug" debug_running || { in_window "$debug" shot debug-not-running; fail "the toggle did not start the debug replay"; }
  # The start shows bar 0 while the month's candles still load (a slow
  # build takes seconds); the ruler has steps to click once the bar moves on.
  before=$(in_window "$debug" region_sum "$dbg_metrics")
  poll_until in_window "$debug" region_changed_from "$dbg_metrics" "$before" ||
    { in_window "$debug" shot debug-still; fail "the debug replay's bar never moved on from its start"; }
  in_window "$debug" shot debug-running
  echo "[$mode] the debug replay runs in its window after ${SECONDS} s"
  # The toggle pauses it; a replay that ended before the click took is
  # started again by the click, and the next one pauses it.
  local try
  for try in 1 2 3; do
    in_window "$debug" point_at "${dbg_toggle[@]}" && xdotool click 1
    limit=3 poll_until in_window "$debug" debug_paused && break
  done
  in_window "$debug" debug_paused || { in_window "$debug" shot debug-not-paused; fail "the toggle did not pause the debug replay"; }
  poll_until in_window "$debug" region_settled "$dbg_metrics" ||
    { in_window "$debug" shot debug-not-paused; fail "the metrics of the paused debug replay never settled"; }
  in_window "$debug" shot debug-paused
  # Where the replay paused depends on the machine's speed: when the first
  # click lands on the bar it paused at, the cursor has nowhere to go, and
  # the far end of the ruler is tried instead.
  local x first=500 last=1140
  ruler_click_moves() {
    local before
    point_at "$1" "$dbg_track_y" || fail "no window for a click on the ruler at $1"
    poll_until region_settled "$dbg_metrics" || fail "the picture never settled before a click on the ruler at $1"
    before=$(region_sum "$dbg_metrics")
    xdotool click 1
    limit=3 poll_until region_changed_from "$dbg_metrics" "$before"
  }
  if ! in_window "$debug" ruler_click_moves "$first"; then
    first=1140 last=500
    in_window "$debug" click_changes "$first" "$dbg_track_y" 1 "$dbg_metrics" "a click on the ruler at $first"
  fi
  poll_until in_window "$debug" region_settled "$dbg_panel" || fail "the node flow never settled at $first"
  in_window "$debug" shot "debug-step-$first"
  for x in 820 "$last"; do
    in_window "$debug" click_changes "$x" "$dbg_track_y" 1 "$dbg_metrics" "a click on the ruler at $x"
    poll_until in_window "$debug" region_settled "$dbg_panel" || fail "the node flow never settled at $x"
    in_window "$debug" shot "debug-step-$x"
  done
  echo "[$mode] stepped along the ruler after ${SECONDS} s"
  before=$(in_window "$debug" region_sum "$dbg_metrics")
  in_window "$debug" point_at "${dbg_toggle[@]}" && xdotool click 1
  poll_until in_window "$debug" region_changed_from "$dbg_metrics" "$before" ||
    { in_window "$debug" shot debug-not-resumed; fail "the toggle did not resume the debug replay"; }
  in_window "$debug" debug_paused && { in_window "$debug" shot debug-not-resumed; fail "the debug replay is still paused after the toggle"; }
  in_window "$debug" shot debug-resumed
  # Stop ends a running replay: one that ran to its end after the resume is
  # started again from the toggle first.
  if in_window "$debug" debug_idle; then
    in_window "$debug" point_at "${dbg_toggle[@]}" && xdotool click 1
    poll_until in_window "$debug" debug_running || fail "the toggle did not start the ended debug replay again"
  fi
  in_window "$debug" point_at "${dbg_stop[@]}" && xdotool click 1
  poll_until in_window "$debug" debug_idle ||
    { in_window "$debug" shot debug-not-stopped; fail "stop did not end the debug replay"; }
  poll_until in_window "$debug" region_settled "$dbg_metrics" ||
    { in_window "$debug" shot debug-not-stopped; fail "the metrics of the stopped debug replay never settled"; }
  in_window "$debug" shot debug-stopped
  echo "[$mode] resumed and stopped after ${SECONDS} s"
  in_window "$debug" point_at "${dbg_close[@]}" && xdotool click 1
  debug_closed() { [[ -z $(window_titled '^Blueprint debug$') ]]; }
  poll_until debug_closed || fail "the debug window's red light did not close it"
  echo "[$mode] the debug window closed after ${SECONDS} s"

  # Restarted, the toolbar's Open brings the package in: a second row in
  # the tree and a second workspace file.
  xvfb_close_by_red_light || fail "$xvfb_problem"
  start_terminal_at_first_size "$mode"
  poll_until region_settled || fail "the window never settled after the restart"
  open_blueprint_tab
  shot restarted
  (($(workspace_count) == 1)) || fail "$(workspace_count) workspace files after the restart, expected 1"
  # The editor starts with no tab open: a double click on the row opens one.
  local blank
  blank=$(region_sum "$canvas")
  point_at "${first_row[@]}" && xdotool click --repeat 2 --delay 80 1
  poll_until region_changed_from "$canvas" "$blank" || { shot reopen-missing; fail "a double click on the row opened no tab"; }
  shot reopened
  local rows
  rows=$(region_sum "$tree_below_first")
  point_at "${open_button[@]}" && xdotool click 1
  wait_for_window '^Open$' dialog "open dialog"
  choose_in_dialog "$dialog" "$package" import
  imported() { (($(workspace_count) == 2)); }
  poll_until imported || { shot import-missing; fail "$(workspace_count) workspace files after the open dialog, expected 2"; }
  poll_until region_changed_from "$tree_below_first" "$rows" || { shot second-row-missing; fail "the tree shows no second blueprint"; }
  poll_until region_settled "$alert" || fail "the import alert never settled"
  shot imported
  local wire
  wire=$(workspace_text | grep '^wire ')
  workspace_has "compares 1" 2 && workspace_has "$wire" 2 && workspace_has "exposed limit 480" 2 ||
    fail "the second blueprint is not the exported one: $(workspace_text 2)"
  click_changes "${alert_confirm[@]}" 1 "$alert" "the import alert's Confirm"
  echo "[$mode] the package opened as a second blueprint after ${SECONDS} s"

  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s"
}

xvfb_run_modes
