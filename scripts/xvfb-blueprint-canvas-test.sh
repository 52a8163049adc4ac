#!/usr/bin/env bash
# The blueprint editor of the real terminal on an X server (Xvfb), on the
# exchange peer, driven by real pointer and key events (XTest, through
# xdotool): the blueprint tab opened, a blueprint created from the blank
# canvas, the NOT node type dragged twice from the node panel onto the
# canvas and the two cards wired output to input; Alt and the wheel zoom,
# Space held with a drag pans, undo takes the wire out of the workspace
# file and redo brings it back. Closed by its red light and started again,
# the file still holds both cards and the wire.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-blueprint-canvas-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-blueprint-canvas in its build folder);
#   KW_XVFB_MODES="openbox" or "none" runs one of the two.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
xvfb_peer_preamble xvfb-blueprint-canvas "python3" "$@"

api_key=xvfbCanvasKey7Q2
api_secret=xvfbCanvasSecret4M9

# Window points at the first size (1330 x 748): the blank canvas's "Create
# new blueprint", the node panel's search field and its first tile's
# title, and the canvas column (below its tab strip, left of the
# properties column).
create_link=(654 443)
search_field=(150 100)
first_tile=(120 142)
canvas=690x600+310+90
# Where the two cards are dropped (their top-left, zoom 1), and an empty
# spot of the canvas for the zoom and the pan.
a=(330 250)
b=(640 420)
empty=(820 650)
node_width=228

# The workspace file of the blueprint created in this home (the only one).
workspace_file() {
  find "$(blueprint_workspace_folder)" -maxdepth 1 -name '*.blueprint' 2>/dev/null | head -1
}

# What the workspace file holds: "nodes N" (the NOT cards), then one
# "node ID X Y" line per NOT card in file order, then "wires M" (wires from
# one NOT card to another) and "wire FROM:PORT TO:PORT" per wire.
workspace_text() {
  local file
  file=$(workspace_file)
  [[ -n $file ]] || return 1
  python3 - "$file" <<'PY' 2>/dev/null
import json, sys
doc = json.load(open(sys.argv[1]))
nots = [n for n in doc.get("nodes", []) if n.get("schemaId") == "logic.boolean_not"]
ids = {n["id"] for n in nots}
print("nodes", len(nots))
for n in nots:
    p = n.get("position", {})
    print("node", n["id"], round(p.get("dx", 0)), round(p.get("dy", 0)))
wires = [c for c in doc.get("connections", []) if c.get("fromNodeId") in ids and c.get("toNodeId") in ids]
print("wires", len(wires))
for c in wires:
    print("wire", c["fromNodeId"] + ":" + c["fromPortKey"], c["toNodeId"] + ":" + c["toPortKey"])
PY
}

workspace_has() { workspace_text | grep -qx "$1"; }

# Drags the node panel's first tile onto the canvas, its top-left at $1,$2.
drop_tile_at() {
  drag_points "${first_tile[0]}" "${first_tile[1]}" "$1" "$2" 12
}

# The canvas picture settled, then the command run; waits until the canvas
# shows something else ($1 names the step).
canvas_changes() {
  local what=$1 before
  shift
  poll_until region_settled "$canvas" || fail "the canvas never settled before $what"
  before=$(region_sum "$canvas")
  "$@"
  poll_until region_changed_from "$canvas" "$before" || { shot "$what-unchanged"; fail "$what changed nothing on the canvas"; }
  # An empty picture: the window left the screen (a window manager's binding).
  region_sum "$canvas" >/dev/null || fail "the window is off the screen after $what"
}

# The distance in pixels between neighbouring grid lines most often seen
# across a strip of empty canvas below the cards (from the columns'
# brightness): it grows with a zoom in and stays with a pan.
grid_strip=600x120+330+560
grid_spacing() {
  import -window "$wid" -crop "$grid_strip" -depth 8 rgb:- 2>/dev/null | python3 -c '
import collections, sys
w, h = (int(v) for v in sys.argv[1].split("+")[0].split("x"))
d = sys.stdin.buffer.read()
if len(d) < 3 * w * h: sys.exit(1)
cols = [sum(d[3 * (y * w + x)] for y in range(h)) / h for x in range(w)]
base = sorted(cols)[w // 2]
lines = [x for x in range(w) if abs(cols[x] - base) > 0.5]
starts = [x for i, x in enumerate(lines) if i == 0 or lines[i - 1] != x - 1]
gaps = collections.Counter(b - a for a, b in zip(starts, starts[1:]))
print(gaps.most_common(1)[0][0] if gaps else 0)' "$grid_strip"
}

# A part of the window's picture (WxH+X+Y) as a picture file $2.
region_picture() { import -window "$wid" -crop "$1" +repage "$2" 2>/dev/null; }

# How many pixels of the two picture files differ.
pixels_differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

alt_wheel_up() {
  point_at "${empty[@]}" || return 1
  xdotool keydown alt click 4 keyup alt
}

# Space held, the empty canvas dragged by -90,-60.
space_drag() {
  xdotool keydown space
  drag_points "${empty[0]}" "${empty[1]}" $((empty[0] - 90)) $((empty[1] - 60)) 6
  xdotool keyup space
}

# Openbox's own configuration binds Alt with the wheel over any window to
# a desktop switch, so the canvas would never see the Alt wheel: its
# window manager runs with a copy of that configuration without those two
# bindings (found through XDG_CONFIG_DIRS; the home's own folder is empty).
openbox_without_alt_wheel() {
  local system=/etc/xdg/openbox/rc.xml folder=$artefacts/openbox-config
  [[ -f $system ]] || return 0
  mkdir -p "$folder/openbox"
  python3 - "$system" "$folder/openbox/rc.xml" <<'PY' || fail "the window manager's configuration could not be copied"
import re, sys
text = open(sys.argv[1]).read()
text = re.sub(r'<mousebind button="A-(Up|Down)" action="Click">.*?</mousebind>', "", text, flags=re.S)
open(sys.argv[2], "w").write(text)
PY
  export XDG_CONFIG_DIRS="$folder:${XDG_CONFIG_DIRS:-/etc/xdg}"
}

# One run on its own X server; $1 is openbox or none.
run_mode() {
  mode=$1
  [[ $mode == openbox ]] && openbox_without_alt_wheel
  start_terminal_on_peer "$mode"
  poll_until region_settled || fail "the home tab never settled"
  open_blueprint_tab
  shot blank-canvas

  # Create: the dialog's default name accepted with Enter; a tab opens and
  # its file is written.
  local blank
  blank=$(region_sum "$canvas")
  click_changes "${create_link[@]}" 1 "" "\"Create new blueprint\""
  poll_until region_settled || fail "the create dialog never settled"
  shot create-dialog
  xdotool key Return
  created() { workspace_has "nodes 0"; }
  poll_until created || { shot created-missing; fail "no workspace file after the create dialog: $(workspace_text)"; }
  poll_until region_changed_from "$canvas" "$blank" || { shot canvas-missing; fail "no canvas after the create dialog"; }
  poll_until region_settled || fail "the new blueprint's tab never settled"
  shot created
  echo "[$mode] created $(basename "$(workspace_file)") after ${SECONDS} s"

  # Two NOT cards dragged from the node panel; their distance in the file
  # is the pointer's (zoom 1).
  type_into "${search_field[@]}" "boolean_not"
  poll_until region_settled || fail "the node panel never settled after the search"
  shot searched
  drop_tile_at "${a[@]}"
  one_dropped() { workspace_has "nodes 1"; }
  poll_until one_dropped || { shot first-drop-missing; fail "the first drop added no NOT card: $(workspace_text)"; }
  drop_tile_at "${b[@]}"
  two_dropped() { workspace_has "nodes 2"; }
  poll_until two_dropped || { shot second-drop-missing; fail "the second drop added no NOT card: $(workspace_text)"; }
  poll_until region_settled || fail "the canvas never settled after the drops"
  shot dropped
  local na nb ax ay bx by
  read -r _ na ax ay < <(workspace_text | grep '^node ' | sed -n 1p)
  read -r _ nb bx by < <(workspace_text | grep '^node ' | sed -n 2p)
  ((bx - ax == b[0] - a[0] && by - ay == b[1] - a[1])) ||
    fail "the cards are at $ax,$ay and $bx,$by in the file; the drops were $((b[0] - a[0])),$((b[1] - a[1])) apart"
  echo "[$mode] dropped $na at $ax,$ay and $nb at $bx,$by after ${SECONDS} s"

  # The wire: pressed on A's output port, released on B's input port.
  drag_points $((a[0] + node_width - 13)) $((a[1] + 47)) $((b[0] + 13)) $((b[1] + 47)) 10
  wired() { workspace_has "wires 1"; }
  poll_until wired || { shot wire-missing; fail "the drag between the ports left no wire: $(workspace_text)"; }
  local wire
  wire=$(workspace_text | grep '^wire ')
  [[ $wire == "wire $na:"*" $nb:"* ]] || fail "the wire runs the wrong way: $wire"
  poll_until region_settled || fail "the canvas never settled after the wire"
  shot wired
  echo "[$mode] ${wire#wire } after ${SECONDS} s"

  # View gestures: Alt and the wheel zoom, Space held with a drag pans;
  # neither edits the file.
  local spacing zoomed_spacing differing
  spacing=$(grid_spacing)
  canvas_changes "the Alt wheel" alt_wheel_up
  poll_until region_settled "$canvas" || fail "the canvas never settled after the zoom"
  shot zoomed
  zoomed_spacing=$(grid_spacing)
  ((zoomed_spacing > spacing)) ||
    fail "the grid lines are $zoomed_spacing px apart after the Alt wheel and $spacing px before: no zoom in"
  # The pan moves the picture with the pointer: the empty canvas left of
  # and above where it was is the same picture, to the pixel.
  region_picture 400x150+560+540 "$kw_home/before-pan.png" || fail "no picture before the pan"
  canvas_changes "the Space drag" space_drag
  poll_until region_settled "$canvas" || fail "the canvas never settled after the pan"
  shot panned
  region_picture 400x150+470+480 "$kw_home/after-pan.png" || fail "no picture after the pan"
  differing=$(pixels_differing "$kw_home/before-pan.png" "$kw_home/after-pan.png")
  ((differing <= 60)) || fail "the Space drag did not move the canvas by the pointer's 90,60: $differing pixels differ"
  [[ $(grid_spacing) == "$zoomed_spacing" ]] || fail "the Space drag changed the zoom"
  workspace_has "wires 1" || fail "the view gestures changed the file: $(workspace_text)"

  # Undo takes the wire out of the file, redo brings it back.
  xdotool key --clearmodifiers ctrl+z
  unwired() { workspace_has "wires 0" && workspace_has "nodes 2"; }
  poll_until unwired || { shot undo-missing; fail "undo left the file at: $(workspace_text)"; }
  poll_until region_settled "$canvas" || fail "the canvas never settled after undo"
  shot undone
  xdotool key --clearmodifiers ctrl+shift+z
  rewired() { workspace_has "$wire"; }
  poll_until rewired || { shot redo-missing; fail "redo left the file at: $(workspace_text)"; }
  # No settling here: the wire of the selected card flows (dashes that move).
  shot redone
  echo "[$mode] zoomed, panned, undone and redone after ${SECONDS} s"

  xvfb_close_by_red_light || fail "$xvfb_problem"
  start_terminal_at_first_size "$mode"
  poll_until region_settled || fail "the window never settled after the restart"
  kept() { workspace_has "nodes 2" && workspace_has "$wire"; }
  kept || fail "after the restart the file holds: $(workspace_text)"
  open_blueprint_tab
  shot restarted
  echo "[$mode] both cards and the wire kept after the restart, ${SECONDS} s"

  xvfb_close_by_red_light || fail "$xvfb_problem"
  echo "PASS [$mode] after ${SECONDS} s"
}

xvfb_run_modes
