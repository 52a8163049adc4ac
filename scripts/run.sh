#!/usr/bin/env bash
# Installs what is missing, builds the terminal and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
# Configure once; a later start only builds what changed (the build itself
# re-runs CMake when a CMakeLists.txt changed), printing nothing when there
# is nothing to do.
if [[ ! -f build/release/CMakeCache.txt ]]; then
  cmake --preset release >/dev/null
fi
cmake --build --preset release --target kwelt -- --quiet | { grep -vx 'ninja: no work to do\.' || true; }

# The terminal keeps its master key and login token in the desktop's
# keyring. Where no keyring service is on the session bus (a bare X server,
# a minimal window manager), it may keep them in a private file instead,
# but only when KWELT_SECRET_FALLBACK=1 says so; without either it cannot
# start. Allow the file only when no keyring can answer, and say so.
keyring_answers() {
  command -v dbus-send >/dev/null 2>&1 || return 1
  [[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || return 1
  local names
  names=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames 2>/dev/null; dbus-send --session --print-reply \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListActivatableNames 2>/dev/null) || true
  grep -qE '"(org\.freedesktop\.secrets|org\.kde\.kwalletd5|org\.kde\.kwalletd6)"' <<<"$names"
}
if [[ -z ${KWELT_SECRET_FALLBACK:-} ]] && ! keyring_answers; then
  echo "run.sh: no keyring service answers on the session bus; secrets go to a private file" \
    "(~/.config/com.kwelt.desktop/secrets.json, mode 0600). Set KWELT_SECRET_FALLBACK=0 to refuse." >&2
  export KWELT_SECRET_FALLBACK=1
fi
exec "$root/build/release/bin/kwelt" "$@"
