# Shared by the X server tests of the real terminal (sourced after
# startup_test_lib.sh): their common start, bounded polls, the geometry and
# picture of a window, real pointer moves and drags (XTest, through
# xdotool), and an Xvfb display with openbox or no window manager. The
# callers set wid (the window looked at), artefacts and a fail function;
# limit (seconds for any one condition) and poll (seconds between two
# tries) have defaults. Nothing waits longer than one poll interval at a
# time.

# Whether every named tool is on PATH; names the first missing one.
xvfb_tools_missing() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool"; return 0; }
  done
  return 1
}

# The start every X server test shares, run before its first mode: the
# screen (1920 x 1080), the limit of one condition (15 s) and the poll
# interval (0.05 s) unless the script set them, one thread for the picture
# tools and the OCR; the common tools and those
# in $1 (a space list) on PATH; then, per NAME PATH pair, an executable at
# PATH; and the folder $artefacts made. Ends the script with 1 when a
# piece is missing.
xvfb_preamble() {
  local extra=$1 missing
  shift
  screen_w=${screen_w:-1920} screen_h=${screen_h:-1080} limit=${limit:-15} poll=${poll:-0.05}
  # The picture tools and the OCR start a spinning thread per core each; on
  # a busy machine, roads side by side then spend minutes on one small
  # region. One thread each reads it as fast.
  export OMP_THREAD_LIMIT=1 MAGICK_THREAD_LIMIT=1
  # shellcheck disable=SC2086 # $extra is a list of names
  if missing=$(xvfb_tools_missing Xvfb xdotool openbox xprop import convert $extra); then
    echo "FAIL: $missing is missing (scripts/install-deps.sh installs it)"
    exit 1
  fi
  while (($# >= 2)); do
    [[ -x $2 ]] || { echo "FAIL: no $1 at $2"; exit 1; }
    shift 2
  done
  mkdir -p "$artefacts"
}

# Runs the command until it succeeds; false after $limit seconds.
poll_until() {
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep "$poll"
  done
}

# Sets gx gy gw gh to the window's geometry on the screen.
read_geometry() {
  local WINDOW= SCREEN= X= Y= WIDTH= HEIGHT=
  eval "$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null)" || return 1
  [[ -n $WIDTH ]] || return 1
  gx=$X gy=$Y gw=$WIDTH gh=$HEIGHT
}

geometry_text() { read_geometry && echo "${gx},${gy} ${gw}x${gh}"; }

# True when the window's geometry satisfies the arithmetic test; the
# geometry is read into gx gy gw gh first.
geometry_is() { read_geometry && (($1)); }

# The digest of the picture bytes on standard input; false, printing
# nothing, when there are none: a window that was unmapped for a moment
# gives import nothing to read, and two empty reads must not count as a
# picture that settled.
picture_digest() {
  local sum
  sum=$(md5sum | cut -d' ' -f1)
  [[ $sum != "$no_picture_digest" ]] && echo "$sum"
}
no_picture_digest=$(md5sum </dev/null | cut -d' ' -f1)

# The window's picture above the footer, whose clock changes every second;
# from the row $1 down (default 0: the bar included).
picture_sum() {
  local top=${1:-0}
  read_geometry || return 1
  import -window "$wid" -crop "${gw}x$((gh - 40 - top))+0+${top}" rgb:- 2>/dev/null | picture_digest
}

# True once the window's picture differs from $1 and two reads in a row agree.
picture_settled_from() {
  local a b
  a=$(picture_sum) && b=$(picture_sum) && [[ $a == "$b" && $a != "$1" ]]
}

# The window that has the focus, as the window manager says.
active_window() { xdotool getactivewindow 2>/dev/null; }

# The top one of the windows the window manager stacks.
topmost_window() { xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | grep -o '0x[0-9a-f]*' | tail -1; }

# Pointer to a screen point; --sync waits for the motion, which never comes
# when the pointer is there already.
pointer_to() {
  local X= Y= SCREEN= WINDOW=
  eval "$(xdotool getmouselocation --shell 2>/dev/null)"
  [[ $X == "$1" && $Y == "$2" ]] || xdotool mousemove --sync "$1" "$2"
}

# Pointer at a point of the window (window coordinates).
point_at() {
  read_geometry || return 1
  pointer_to $((gx + $1)) $((gy + $2))
}

# Pointer at a point of the window $1, counted from its own top-left as
# the X server places it: xdotool's geometry of a window a window manager
# framed is off by the frame's title bar.
point_in_window() {
  local x y
  read -r x y < <(xwininfo -id "$1" 2>/dev/null |
    awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
  [[ -n $x && -n $y ]] || return 1
  pointer_to $((x + $2)) $((y + $3))
}

# Presses at a window point and moves the pointer by (dx, dy) at a time,
# up to ten times, until the window reacts (the move or resize has begun;
# after the last step it may take 3 s, for a loaded machine),
# then by (mx, my) more in eight steps, each noted for the smallest size,
# and waits until the window passes the check $7: an arithmetic test on
# gx gy gw gh and on the geometry when the window first reacted (sx sy sw
# sh). Releases in any case; answers 2 when the window never reacted, 1
# when the check failed.
drag_and_check() {
  local px=$1 py=$2 dx=$3 dy=$4 mx=$5 my=$6 check=$7
  local ox oy ow oh i ok=0 x y
  read_geometry || return 1
  ox=$gx oy=$gy ow=$gw oh=$gh
  x=$((gx + px)) y=$((gy + py))
  pointer_to "$x" "$y" && xdotool mousedown 1
  sx= sy= sw= sh=
  local moved="gx != ox || gy != oy || gw != ow || gh != oh"
  for ((i = 1; i <= 10; i++)); do
    x=$((x + dx)) y=$((y + dy))
    pointer_to "$x" "$y"
    if poll_briefly "$moved" || { ((i == 10)) && poll_briefly "$moved" 60; }; then
      sx=$gx sy=$gy sw=$gw sh=$gh
      break
    fi
  done
  if [[ -z $sx ]]; then
    echo "the window did not react to a press at $px,$py and a move of $((10 * dx)),$((10 * dy))"
    ok=2
  else
    local steps=8
    for ((i = 1; i <= steps; i++)); do
      pointer_to $((x + mx * i / steps)) $((y + my * i / steps))
      read_geometry && check_smallest
    done
    if ! poll_until geometry_is "$check"; then
      echo "the window is at $(geometry_text), started at ${sx},${sy} ${sw}x${sh}; expected: $check"
      ok=1
    fi
  fi
  xdotool mouseup 1
  return $ok
}

# A short wait ($2 polls, 6 unless told: 0.3 s) for the reaction to one
# pointer step; a reaction that comes later is seen after the next step.
poll_briefly() {
  local n
  for ((n = 0; n < ${2:-6}; n++)); do
    geometry_is "$1" && return 0
    sleep "$poll"
  done
  return 1
}

smallest_w=100000
smallest_h=100000
check_smallest() {
  ((gw < smallest_w)) && smallest_w=$gw
  ((gh < smallest_h)) && smallest_h=$gh
  return 0
}

# Runs the command "${@:2}" with the window $1 as the one that points,
# clicks, pictures and shots address; $wid is then as it was.
in_window() {
  local outer=$wid rc
  wid=$1
  "${@:2}"
  rc=$?
  wid=$outer
  return $rc
}

# Whether the window manager lists the state (_NET_WM_STATE_$1) on the window.
has_state() { xprop -id "$wid" _NET_WM_STATE 2>/dev/null | grep -q "_NET_WM_STATE_$1"; }

# An Xvfb display of $1 x $2 for this run, exported as DISPLAY, with openbox
# on it when $3 is openbox; sets xvfb_pid and wm_pid. False, with the
# reason in xvfb_problem, when either does not come up.
xvfb_start() {
  local width=$1 height=$2 manager=$3
  xvfb_pid= wm_pid= xvfb_problem=
  Xvfb -displayfd 5 -screen 0 "${width}x${height}x24" -nolisten tcp 5>"$kw_home/display" 2>"$kw_home/xvfb.log" &
  xvfb_pid=$!
  poll_until test -s "$kw_home/display" || { xvfb_problem="Xvfb did not start"; return 1; }
  export DISPLAY=:$(head -1 "$kw_home/display")
  if [[ $manager == openbox ]]; then
    # On a loaded machine (the whole suite at once) openbox can miss its
    # first start; it gets a second one before the run gives up.
    wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    local attempt
    for attempt in 1 2; do
      openbox --sm-disable >>"$kw_home/openbox.log" 2>&1 &
      wm_pid=$!
      poll_until wm_ready && return 0
      kill "$wm_pid" 2>/dev/null
      wait "$wm_pid" 2>/dev/null
    done
    wm_pid=
    xvfb_problem="openbox did not start; its output: $(tail -5 "$kw_home/openbox.log" 2>/dev/null | tr '\n' ' ')"
    return 1
  fi
  return 0
}

# Points every exchange at a refusing local port, unless the caller set its
# host already; a peer's own variables then replace single addresses.
xvfb_refuse_exchanges() {
  local exchange var
  for exchange in BINANCE BYBIT OKX BITGET HTX; do
    var=KWELT_ENDPOINT_${exchange}_HOST
    export "$var=${!var:-127.0.0.1:9}"
  done
}

# Sets wid to the terminal's visible main window; false after $limit seconds.
xvfb_find_main_window() {
  main_window_shown() {
    wid=$(xdotool search --onlyvisible --pid "$kw_pid" --name '^Kwelt$' 2>/dev/null | head -1)
    [[ -n $wid ]]
  }
  poll_until main_window_shown
}

# The red light (the window point 21,24) closes the window; true when the
# process then ends with 0 and printed no unhandled error, else false with
# the reason in xvfb_problem.
xvfb_close_by_red_light() {
  point_at 21 24 && xdotool click 1
  ended() { ! kill -0 "$kw_pid" 2>/dev/null; }
  poll_until ended || { xvfb_problem="still running after the red light"; return 1; }
  wait "$kw_pid"
  local rc=$?
  kw_pid=
  ((rc == 0)) || { xvfb_problem="exit code $rc after the red light, expected 0"; return 1; }
  ! grep -q "Unhandled error" "$kw_log" || { xvfb_problem="the output carries an unhandled error"; return 1; }
}

# Ends what one run started: the output drain (drain_pid), the window
# manager, the terminal and its home, then the X server.
xvfb_stop() {
  [[ -n ${drain_pid:-} ]] && kill "$drain_pid" 2>/dev/null
  [[ -n ${wm_pid:-} ]] && kill "$wm_pid" 2>/dev/null
  kw_cleanup
  [[ -n ${xvfb_pid:-} ]] && kill "$xvfb_pid" 2>/dev/null
  return 0
}

# Runs run_mode once for each mode of KW_XVFB_MODES (default "openbox
# none"), each in a subshell of its own, and ends with 1 when one failed.
xvfb_run_modes() {
  local status=0 m
  for m in ${KW_XVFB_MODES:-openbox none}; do
    (run_mode "$m") || status=1
  done
  echo "screenshots in $artefacts"
  exit $status
}
