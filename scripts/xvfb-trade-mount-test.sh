#!/usr/bin/env bash
# The real terminal on an X server (Xvfb), once under openbox and once with
# no window manager, on the exchange peer (kw_exchange_peer: Binance on
# 127.0.0.1), driven by real pointer events (XTest, through xdotool). The
# workspace holds the packaged trend template, saved with a 1 h interval;
# a Binance account is added and logged in through the resource tree. The
# template's row is dragged from the tree onto the BTCUSDT board panel: the
# panel lights up and the mount window opens for BTCUSDT futures; confirmed
# on paper, the mount is stored running and its log says it started on
# paper, the peer sees no leverage request, the panel shows the mount's
# badge and the strategy's scene with its table of trend values, and its
# interval follows the blueprint's (M15 to H1). Edited from the tree's menu and switched to live, its
# Confirm asks first: Cancel keeps the window and the stored paper mount;
# Confirm on the caution stores it live and confirmed, starts it live and
# sends the one leverage request. The menu's order records open their
# window; its Stop stops the mount (stored and logged), whose scene and
# table go.
# The red light then ends it with 0.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-trade-mount-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-trade-mount in its build folder);
#   KW_XVFB_MODES="openbox" or "none" runs one of the two.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
xvfb_peer_preamble xvfb-trade-mount "python3" "$@"

api_key=xvfbMountKey4N7
api_secret=xvfbMountSecret8C3
remark=xvfb-mount
template="$(dirname "$(dirname "$bin")")/assets/templates/Trend Trading.kbpz"
[[ -f $template ]] || { echo "FAIL: no packaged template at $template"; exit 1; }

# Window points at the first size, with the account logged in: the
# template's row in the tree's local folder, a point on the BTCUSDT panel
# (the board's first) and the panel's left edge, where the drop target's
# accent frame shows while a blueprint hovers it; the panel's header from
# its interval label on (the badge follows the label), its plot, and its
# tab in the strip under the board. Once mounted, the mount's row sits
# under the account, and its menu opens at the pointer.
template_row=(123 573)
panel_point=(575 230)
drop_frame=1x150+330+150
frame_accent='#C94714'
panel_label=32x16+484+96
panel_header=240x18+484+95
panel_plot=420x170+332+126
panel_tab=135x16+328+557
mount_row=(180 499)
menu_stop=(228 522)
menu_records=(228 594)
menu_edit=(228 630)
# The scene's slow EMA line (the template's amber).
scene_amber='#F59E0B'
# The strategy's table in the plot's top right corner, clear of the price
# axis, and its slate panel; it covers the right part of the plot, so less
# of the amber line shows beside it.
panel_table=216x140+530+150
table_slate='#1E293B'
# The mount window (450 x 550): its Info tab, runtime mode selector and
# that list's "Live trading", the footer's Confirm, and the live caution's
# Cancel and Confirm in its middle.
mount_info_tab=(56 50)
mount_mode=(267 254)
mount_live_item=(150 335)
mount_confirm=(390 524)
caution_cancel=(151 340)
caution_confirm=(296 340)
caution=240x150+98+200

# The template's document as a workspace file, its interval (and the bar
# event's timeframe) set to 1 h, unlike the board's M15 panels.
seed_workspace() {
  local folder
  folder=$(blueprint_workspace_folder)
  [[ -d $folder ]] || fail "the first start made no blueprint folder"
  python3 - "$template" "$folder/1700000000000000_123456.blueprint" <<'PY' || fail "the template could not be unpacked"
import json, sys, zipfile
doc = json.loads(zipfile.ZipFile(sys.argv[1]).read("blueprint.json"))
meta = doc["metadata"]
meta["interval"] = "1h"
meta.setdefault("execution", {})["interval"] = "1h"
for p in meta.get("parameterSchema", []):
    if p.get("id") == "n_trend_onbar::timeframe":
        p["value"] = "1h"
for n in doc["nodes"]:
    if n["id"] == "n_trend_onbar":
        n["params"]["timeframe"] = "1h"
json.dump(doc, open(sys.argv[2], "w"))
PY
}

# The stored mounts, one "SYMBOL MARKET MODE STATUS liveConfirmed=BOOL
# leverage=N" line each.
mounts_text() {
  python3 - "$(blueprint_workspace_folder)/mounts.json" <<'PY' 2>/dev/null
import json, sys
for m in json.load(open(sys.argv[1])).get("mounts", []):
    risk = m.get("riskConfig", {})
    print(m["symbol"], m["marketType"], m["runtimeMode"], m["status"],
          "liveConfirmed=%s" % str(risk.get("liveConfirmed", False)).lower(), "leverage=%s" % risk.get("leverage"))
PY
}
mounts_are() { [[ $(mounts_text) == "$1" ]]; }

# The mounts' log entries in order, one a line: the entry's type, and for
# a start its runtime mode ("mount_started paper").
mount_log_text() {
  python3 - "$(blueprint_workspace_folder)/mount_logs" <<'PY' 2>/dev/null
import glob, json, sys
for path in sorted(glob.glob(sys.argv[1] + "/*.jsonl")):
    for line in open(path):
        entry = json.loads(line)
        mode = entry.get("payload", {}).get("runtimeMode", "") if entry["type"] == "mount_started" else ""
        print((entry["type"] + " " + mode).strip())
PY
}
last_start_is() { [[ $(mount_log_text | grep '^mount_started' | tail -1) == "mount_started $1" ]]; }
last_log_is() { [[ $(mount_log_text | tail -1) == "$1" ]]; }

leverage_requests() { peer_count "POST /fapi/v1/leverage symbol=BTCUSDT"; }

window_gone() { [[ -z $(window_titled "$1") ]]; }

# Drags with real events from the tree row at $1,$2 to the board point
# $3,$4 and releases there. The pointer goes on to the board once the row
# shows that its drag runs (it dims), and is released once the panel
# answered it (its frame lights up): a drag between windows of the X
# server drops only where the pointer was answered.
drag_blueprint_to_panel() {
  local x0=$1 y0=$2 x1=$3 y1=$4 steps=20 i nudge=0 resting
  local row=200x16+$((x0 - 50))+$((y0 - 8))
  # A first press selects the row, which builds it anew: the drag starts
  # from the selected row, pressed further along it (a second press at the
  # same point would make a double click).
  point_at $((x0 - 40)) "$y0" && xdotool click 1
  poll_until region_settled || fail "the tree never settled after the row's selection"
  resting=$(region_sum "$row")
  point_at "$x0" "$y0" || fail "no window for the drag"
  xdotool mousedown 1
  # Each try moves the pointer a little further, past the drag distance.
  dragging() {
    nudge=$((nudge + 4))
    point_at $((x0 + nudge)) "$y0"
    region_changed_from "$row" "$resting"
  }
  if ! poll_until dragging; then
    xdotool mouseup 1
    shot drag-missing
    fail "the blueprint's row started no drag"
  fi
  local sx=$((x0 + nudge))
  for ((i = 1; i <= steps; i++)); do
    point_at $((sx + (x1 - sx) * i / steps)) $((y0 + (y1 - y0) * i / steps))
  done
  # Each try moves the pointer by a pixel, so that the panel is asked again.
  nudge=0
  frame_lit() {
    nudge=$((1 - nudge))
    point_at $((x1 + nudge)) "$y1"
    (($(colour_pixels "$drop_frame" "$frame_accent") > 100))
  }
  if ! poll_until frame_lit; then
    shot drop-frame-missing
    xdotool key Escape
    xdotool mouseup 1
    fail "the panel never lit up under the dragged blueprint"
  fi
  shot drop-frame
  xdotool mouseup 1
}

# Opens the mount row's menu and takes the item at $1,$2; $3 names it.
mount_menu() {
  click_changes "${mount_row[@]}" 3 "" "a right click on the mount"
  poll_until region_settled || fail "the mount's menu never settled"
  point_at "$1" "$2" && xdotool click 1
}

# How many pixels of the panel's plot are in the scene's amber.
scene_pixels() { colour_pixels "$panel_plot" "$scene_amber"; }
# How many pixels of the table's corner are in its slate.
table_pixels() { colour_pixels "$panel_table" "$table_slate"; }

# One run on its own X server; $1 is openbox or none.
run_mode() {
  mode=$1
  start_terminal_on_peer "$mode"
  poll_until region_settled || fail "the home tab never settled"
  xvfb_close_by_red_light || fail "$xvfb_problem"
  seed_workspace
  start_terminal_at_first_size "$mode"
  poll_until region_settled || fail "the home tab never settled after the restart"
  shot home
  log_in_through_tree

  # Dragged from the tree onto the BTCUSDT panel: the mount window opens.
  local label header plot tab amber slate
  label=$(region_sum "$panel_label")
  header=$(region_sum "$panel_header")
  tab=$(region_sum "$panel_tab")
  plot=$(region_sum "$panel_plot")
  amber=$(scene_pixels)
  slate=$(table_pixels)
  drag_blueprint_to_panel "${template_row[@]}" "${panel_point[@]}"
  local mw=
  wait_for_window '^Mount Blueprint$' mw "mount window"
  # A first paint of the window's form can take long on a loaded machine.
  limit=30 in_window "$mw" poll_until region_settled || { in_window "$mw" shot mount-unsettled; fail "the mount window never settled"; }
  in_window "$mw" shot mount-window
  echo "[$mode] the drop opened the mount window after ${SECONDS} s"

  # On paper: stored running; no leverage at the peer; the badge, the
  # scene and the blueprint's interval on the panel.
  in_window "$mw" point_at "${mount_confirm[@]}" && xdotool click 1
  poll_until window_gone '^Mount Blueprint$' || { in_window "$mw" shot mount-still-open; fail "Confirm left the mount window open"; }
  poll_until mounts_are "BTCUSDT futures paper running liveConfirmed=false leverage=10" ||
    fail "the paper mount was not stored running: $(mounts_text)"
  interval_followed() { region_changed_from "$panel_label" "$label" && region_changed_from "$panel_tab" "$tab"; }
  poll_until interval_followed || { shot interval-missing; fail "the panel's interval did not follow the blueprint's"; }
  poll_until region_changed_from "$panel_header" "$header" || { shot badge-missing; fail "the panel shows no mount badge"; }
  scene_drawn() { (($(scene_pixels) > amber + 25)); }
  poll_until scene_drawn || { shot scene-missing; fail "the panel draws no scene (amber pixels $(scene_pixels), $amber before)"; }
  table_drawn() { (($(table_pixels) > slate + 5000)); }
  poll_until table_drawn || { shot table-missing; fail "the panel shows no strategy table (slate pixels $(table_pixels), $slate before)"; }
  poll_until region_settled || fail "the board never settled after the mount"
  shot paper-mounted
  (($(leverage_requests) == 0)) || fail "a paper mount sent the account a leverage request"
  poll_until last_start_is paper || fail "the mount log has no paper start: $(mount_log_text | tr '\n' ',')"
  echo "[$mode] mounted on paper with its badge, scene, table and interval after ${SECONDS} s"

  # Live, from the tree's Edit: the caution asks first; Cancel keeps the
  # window and the stored paper mount, Confirm stores it live.
  mount_menu "${menu_edit[@]}"
  wait_for_window '^Mount Blueprint$' mw "mount window of the edit"
  in_window "$mw" click_changes "${mount_info_tab[@]}" 1 "" "the Info tab"
  in_window "$mw" click_changes "${mount_mode[@]}" 1 "" "the runtime mode selector"
  in_window "$mw" click_changes "${mount_live_item[@]}" 1 "" "\"Live trading\""
  in_window "$mw" poll_until region_settled || fail "the mount window never settled on live"
  in_window "$mw" shot mount-live
  in_window "$mw" click_changes "${mount_confirm[@]}" 1 "$caution" "Confirm on live"
  in_window "$mw" poll_until region_settled || fail "the live caution never settled"
  in_window "$mw" shot live-caution
  in_window "$mw" click_changes "${caution_cancel[@]}" 1 "$caution" "the caution's Cancel"
  [[ -n $(window_titled '^Mount Blueprint$') ]] || fail "Cancel on the caution closed the mount window"
  mounts_are "BTCUSDT futures paper running liveConfirmed=false leverage=10" ||
    fail "Cancel on the caution changed the stored mount: $(mounts_text)"
  (($(leverage_requests) == 0)) || fail "Cancel on the caution sent a leverage request"
  last_start_is paper || fail "Cancel on the caution started the mount live: $(mount_log_text | tr '\n' ',')"
  in_window "$mw" poll_until region_settled || fail "the mount window never settled after the cancel"
  in_window "$mw" shot live-cancelled
  in_window "$mw" click_changes "${mount_confirm[@]}" 1 "$caution" "Confirm on live again"
  in_window "$mw" point_at "${caution_confirm[@]}" && xdotool click 1
  poll_until window_gone '^Mount Blueprint$' || { in_window "$mw" shot live-still-open; fail "the caution's Confirm left the mount window open"; }
  poll_until mounts_are "BTCUSDT futures live running liveConfirmed=true leverage=10" ||
    fail "the live mount was not stored confirmed and running: $(mounts_text)"
  poll_until peer_count_above "POST /fapi/v1/leverage symbol=BTCUSDT" 0 || fail "the live mount sent no leverage request"
  poll_until scene_drawn || { shot live-scene-missing; fail "the live mount's panel draws no scene"; }
  poll_until table_drawn || { shot live-table-missing; fail "the live mount's panel shows no strategy table"; }
  poll_until region_settled || fail "the board never settled after the live mount"
  shot live-mounted
  (($(leverage_requests) == 1)) || fail "$(leverage_requests) leverage requests, expected 1"
  poll_until last_start_is live || fail "the mount log has no live start: $(mount_log_text | tr '\n' ',')"
  echo "[$mode] mounted live after the caution's Confirm, leverage set once, after ${SECONDS} s"

  # The order records of the mount in their own window.
  mount_menu "${menu_records[@]}"
  local rw=
  wait_for_window '^Order Records$' rw "order record window"
  in_window "$rw" poll_until geometry_is "gw == 650 && gh == 700" || fail "the order record window is $(in_window "$rw" geometry_text)"
  in_window "$rw" poll_until region_settled || fail "the order record window never settled"
  in_window "$rw" shot order-records
  echo "[$mode] the order records opened after ${SECONDS} s"
  in_window "$rw" point_at $((650 - 17)) 17 && xdotool click 1
  poll_until window_gone '^Order Records$' || fail "the order record window's close button did not close it"

  # Stopped from the tree: stored stopped, the scene gone.
  mount_menu "${menu_stop[@]}"
  poll_until mounts_are "BTCUSDT futures live stopped liveConfirmed=true leverage=10" ||
    fail "Stop did not stop the stored mount: $(mounts_text)"
  poll_until last_log_is mount_stopped || fail "the mount log does not end with the stop: $(mount_log_text | tr '\n' ',')"
  scene_gone() { (($(scene_pixels) < amber + 20)); }
  poll_until scene_gone || { shot stop-scene-stays; fail "the scene stayed on the panel after Stop"; }
  table_gone() { (($(table_pixels) < slate + 1000)); }
  poll_until table_gone || { shot stop-table-stays; fail "the strategy table stayed on the panel after Stop"; }
  poll_until region_settled || fail "the board never settled after Stop"
  shot stopped
  echo "[$mode] stopped from the tree after ${SECONDS} s"

  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s"
}

xvfb_run_modes
