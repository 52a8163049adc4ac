#!/usr/bin/env bash
# Installs what is missing, builds the terminal and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
# The compiler cache scripts/test.sh uses, with paths relative to the
# checkout, so a clone elsewhere hits the same cache: the build folder is
# left out of the key (with debug information ccache would add it), and the
# sources that use a precompiled header are cached too.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kwelt-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# Configure once; a later start only builds what changed (the build itself
# re-runs CMake when a CMakeLists.txt changed).
if [[ ! -f build/release/CMakeCache.txt ]]; then
  echo "run.sh: configuring build/release (preset release): finds the compilers, Qt and the libraries" >&2
  cmake --preset release
fi
# Only the terminal and what it needs (no tests, no benchmarks), with the
# build's progress line: a first build takes a while (the README says how
# long).
echo "run.sh: building the terminal (build/release, target kwelt)" >&2
cmake --build --preset release --target kwelt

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
