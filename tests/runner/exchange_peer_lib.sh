# The exchange peer (kw_exchange_peer) beside the real terminal (sourced
# after startup_test_lib.sh, inside a kw_make_home run): started with its
# input held by this shell, so it ends with the shell at the latest (and
# with every process started after it, which inherit that input: it is
# closed for the drain here); the variables it prints are exported for the
# terminal started after it.
# Nothing here sleeps: reads wait for its output, up to a deadline.

kw_peer_pid=
kw_peer_in=
kw_peer_out=

# kw_peer_start PEER [ARGS...]: false when it printed no "ready" in 15 s.
kw_peer_start() {
  local fifo=$kw_home/peer.out line names=
  rm -f "$fifo" && mkfifo "$fifo" || return 1
  exec {kw_peer_in}> >(exec "$@" >"$fifo" 2>>"$kw_home/peer.log")
  kw_peer_pid=$!
  exec {kw_peer_out}<"$fifo"
  local deadline=$((SECONDS + 15))
  while ((SECONDS < deadline)) && IFS= read -r -t $((deadline - SECONDS)) line <&"$kw_peer_out"; do
    if [[ $line == ready ]]; then
      echo "exchange peer $kw_peer_pid points:$names"
      return 0
    fi
    [[ $line =~ ^(KWELT_[A-Z0-9_]+)=(.+)$ ]] || continue
    export "${BASH_REMATCH[1]}=${BASH_REMATCH[2]}"
    names+=" ${BASH_REMATCH[1]#KWELT_ENDPOINT_}"
  done
  return 1
}

# kw_peer_wait_for TEXT SECONDS: reads the peer's lines (with --log-requests,
# one per request) until one holds the text.
kw_peer_wait_for() {
  local text=$1 deadline=$((SECONDS + $2)) line
  while ((SECONDS < deadline)); do
    IFS= read -r -t $((deadline - SECONDS)) line <&"$kw_peer_out" || return 1
    [[ $line == *"$text"* ]] && return 0
  done
  return 1
}

# Keeps reading the peer's lines into peer.requests, so it never blocks on them.
kw_peer_drain() { cat <&"$kw_peer_out" {kw_peer_in}>&- >>"$kw_home/peer.requests" & }

# Closes the peer's input, which ends it once no other process holds it;
# sets kw_peer_rc (142 when it was still running 10 s later, and is then
# killed).
kw_peer_stop() {
  [[ -n $kw_peer_pid ]] || return 0
  exec {kw_peer_in}>&-
  local deadline=$((SECONDS + 10))
  while kill -0 "$kw_peer_pid" 2>/dev/null; do
    if ((SECONDS >= deadline)); then
      kill -KILL "$kw_peer_pid" 2>/dev/null
      kw_peer_rc=142
      kw_peer_pid=
      return 1
    fi
    # The peer's own output ends when it does.
    IFS= read -r -t 1 _ <&"$kw_peer_out"
  done
  wait "$kw_peer_pid" 2>/dev/null
  kw_peer_rc=$?
  kw_peer_pid=
}
