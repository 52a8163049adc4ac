# Shared by the start-up tests (sourced): a temporary home, a private session
# bus on which no keyring can answer, and the terminal started with its
# output read line by line. Nothing here sleeps: reads wait for output, up
# to an overall deadline.

kw_home=
kw_pid=
kw_bus_pid=
kw_log=

kw_cleanup() {
  if [[ -n $kw_pid ]]; then kill -KILL "$kw_pid" 2>/dev/null; fi
  if [[ -n $kw_bus_pid ]]; then kill -TERM "$kw_bus_pid" 2>/dev/null; fi
  if [[ -n $kw_home ]]; then rm -rf "$kw_home"; fi
}

kw_fail() {
  echo "FAIL: $*"
  echo "--- output of kwelt ---"
  cat "$kw_log"
  exit 1
}

# An empty home for one run; every folder the terminal uses lies inside it.
kw_make_home() {
  kw_home=$(mktemp -d)
  mkdir -p "$kw_home"/{config,data,cache,state,runtime}
  chmod 700 "$kw_home/runtime"
  export HOME=$kw_home XDG_CONFIG_HOME=$kw_home/config XDG_DATA_HOME=$kw_home/data
  export XDG_CACHE_HOME=$kw_home/cache XDG_STATE_HOME=$kw_home/state XDG_RUNTIME_DIR=$kw_home/runtime
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
  kw_log=$kw_home/output.log
  : >"$kw_log"
}

# A session bus of our own without service folders: nothing can be started
# on it, so no keyring answers, and the user's own keyring is never reached.
kw_start_private_bus() {
  command -v dbus-daemon >/dev/null || kw_fail "dbus-daemon is missing (scripts/install-deps.sh installs it)"
  cat >"$kw_home/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$kw_home/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  local answer
  answer=$(dbus-daemon --config-file="$kw_home/bus.conf" --fork --print-address=1 --print-pid=1) ||
    kw_fail "the private session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$answer")
  kw_bus_pid=$(sed -n 2p <<<"$answer")
  export DBUS_SESSION_BUS_ADDRESS
}

# Starts the terminal with its output on the file descriptor kw_out.
kw_start() {
  coproc KWELT { exec "$@" 2>&1; }
  kw_pid=$KWELT_PID
  exec {kw_out}<&"${KWELT[0]}"
}

# Reads the output until a line holds the text; false after limit seconds
# or at the end of the output.
kw_wait_for() {
  local text=$1 limit=$2 line
  local deadline=$((SECONDS + limit))
  while ((SECONDS < deadline)); do
    if ! IFS= read -r -t $((deadline - SECONDS)) line <&"$kw_out"; then
      [[ -n $line ]] && printf '%s\n' "$line" >>"$kw_log"  # a last line without its newline
      return 1
    fi
    printf '%s\n' "$line" >>"$kw_log"
    if [[ $line == *"$text"* ]]; then return 0; fi
  done
  return 1
}

# Sends SIGTERM and reads the rest of the output until the terminal closes
# it by exiting (bounded); sets kw_rc to its exit code.
kw_stop() {
  kill -TERM "$kw_pid"
  local deadline=$((SECONDS + 15)) status=0 line
  while ((SECONDS < deadline)) || { status=142 && false; }; do
    IFS= read -r -t $((deadline - SECONDS)) line <&"$kw_out" || status=$?
    if [[ -n $line ]]; then printf '%s\n' "$line" >>"$kw_log"; fi
    if ((status != 0)); then break; fi
  done
  if ((status > 128)); then kw_fail "still running 15 s after SIGTERM"; fi
  wait "$kw_pid"
  kw_rc=$?
  kw_pid=
}
