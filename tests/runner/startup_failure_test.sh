#!/usr/bin/env bash
# Starts the real terminal headless in an empty home, on a private session
# bus where no keyring answers, with one cause that stops its start-up:
#   keyring   no keyring and KWELT_SECRET_FALLBACK unset
#   database  a file that is no database where the database lies
#   secrets   a secrets file that does not parse (fallback allowed)
# Passes when the failure was printed as an unhandled error, the window
# showed the failure page for that cause (its "[startup] failure shown"
# line), the first frame of the terminal never came, and SIGTERM ended the
# process with exit code 1.
set -u
bin=${1:?usage: startup_failure_test.sh path/to/kwelt keyring|database|secrets}
cause=${2:?usage: startup_failure_test.sh path/to/kwelt keyring|database|secrets}
limit=${KW_STARTUP_TIMEOUT:-30}
source "$(dirname "${BASH_SOURCE[0]}")/startup_test_lib.sh"
trap kw_cleanup EXIT

kw_make_home
kw_start_private_bus
support=$XDG_DATA_HOME/com.kwelt.desktop
case $cause in
  keyring)
    unset KWELT_SECRET_FALLBACK
    error="Unhandled error: no keyring answers"
    shown="[startup] failure shown: key store"
    ;;
  database)
    export KWELT_SECRET_FALLBACK=1
    file=$support/data/database.db
    mkdir -p "$(dirname "$file")"
    for _ in $(seq 64); do echo "this is no database, only some text"; done >"$file"
    error="Unhandled error: file is not a database"
    shown="[startup] failure shown: damaged file $file"
    ;;
  secrets)
    export KWELT_SECRET_FALLBACK=1
    file=$XDG_CONFIG_HOME/com.kwelt.desktop/secrets.json
    mkdir -p -m 700 "$(dirname "$file")"
    printf '{"jov_view_master_key_v1":' >"$file"
    chmod 600 "$file"
    error="Unhandled error: the secret fallback file is refused: $file cannot be parsed"
    shown="[startup] failure shown: damaged file $file"
    ;;
  *) echo "unknown cause: $cause"; exit 2 ;;
esac
if [[ -n ${file-} ]]; then before=$(sha256sum <"$file"); fi

kw_start "$bin"
if ! kw_wait_for "[startup] failure shown:" "$limit"; then kw_fail "no failure page within ${limit} s"; fi
kw_stop

if ! grep -qF -- "$shown" "$kw_log"; then kw_fail "expected the line \"$shown\""; fi
if (($(grep -cF "[startup] failure shown:" "$kw_log") != 1)); then kw_fail "the failure page was announced more than once"; fi
if ! grep -qF -- "$error" "$kw_log"; then kw_fail "expected a line starting \"$error\""; fi
if grep -qF "[startup] first frame" "$kw_log"; then kw_fail "the terminal's first frame came after a failed start"; fi
if [[ -n ${file-} && $(sha256sum <"$file") != "$before" ]]; then kw_fail "the damaged file was changed"; fi
if ((kw_rc != 1)); then kw_fail "exit code $kw_rc after SIGTERM, expected 1"; fi
echo "PASS: $cause: failure page shown, exit code 1 after SIGTERM"
