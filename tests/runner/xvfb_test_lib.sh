# Shared by the X server tests of the real terminal (sourced after
# startup_test_lib.sh): bounded polls, the geometry and picture of a window,
# real pointer moves (XTest, through xdotool), and an Xvfb display with
# openbox or no window manager. The callers set limit (seconds for any one
# condition), poll (seconds between two tries), wid (the window looked at)
# and a fail function. Nothing waits longer than one poll interval at a time.

# Whether every named tool is on PATH; names the first missing one.
xvfb_tools_missing() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool"; return 0; }
  done
  return 1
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

# The window's picture above the footer, whose clock changes every second;
# from the row $1 down (default 0: the bar included).
picture_sum() {
  local top=${1:-0}
  read_geometry || return 1
  import -window "$wid" -crop "${gw}x$((gh - 40 - top))+0+${top}" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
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
    openbox --sm-disable >"$kw_home/openbox.log" 2>&1 &
    wm_pid=$!
    wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    poll_until wm_ready || { xvfb_problem="openbox did not start"; return 1; }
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
