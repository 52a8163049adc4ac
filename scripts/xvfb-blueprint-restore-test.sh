#!/usr/bin/env bash
# The real terminal on an X server (Xvfb), on the exchange peer
# (kw_exchange_peer: Binance on 127.0.0.1): a first start makes the data
# folder; closed by its red light, the folder is given a blueprint (the
# packaged trend template) and two paper mounts stored as running, one of
# them over a blueprint that is gone. Started again, the terminal restarts
# the first (its mount log gets a "restore_attempt" line and the stored
# mount stays running) and marks the second as failed, while the home tab
# stays in front: the blueprint tab is never opened. The red light then
# ends it with 0.
# Every wait is a bounded poll; screenshots of each step are kept.
# Usage: scripts/xvfb-blueprint-restore-test.sh [path/to/kwelt] [path/to/kw_exchange_peer] [artefact folder]
#   (defaults: the dev build's, and artefacts/xvfb-blueprint-restore in its build folder);
#   KW_XVFB_MODES="openbox" or "none" runs one of the two.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tests/runner/xvfb_terminal_lib.sh"
xvfb_peer_preamble xvfb-blueprint-restore "python3" "$@"

api_key=xvfbRestoreKey3K8
api_secret=xvfbRestoreSecret5P1
template="$(dirname "$(dirname "$bin")")/assets/templates/Trend Trading.kbpz"
[[ -f $template ]] || { echo "FAIL: no packaged template at $template"; exit 1; }

# The workspace of the home's data folder: the template's document as a
# workspace file, and the mount file with m1 over it and m2 over nothing.
prepare_workspace() {
  local folder
  folder=$(dirname "$(find "$kw_home/data" -name database.db | head -1)")/blueprint
  [[ -d $folder ]] || fail "the first start made no blueprint folder"
  blueprint_folder=$folder
  python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("blueprint.json"))' \
    "$template" >"$folder/1700000000000000_123456.blueprint" || fail "the template's document could not be unpacked"
  local id
  id=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["id"])' \
    "$folder/1700000000000000_123456.blueprint") || fail "the template's document has no id"
  python3 - "$folder/mounts.json" "$id" <<'PY' || fail "the mount file could not be written"
import json, sys
path, blueprint = sys.argv[1], sys.argv[2]
def mount(mount_id, blueprint_id):
    return {"id": mount_id, "accountKey": "", "accountName": "", "accountPlatform": "",
            "blueprintId": blueprint_id, "blueprintName": "Trend", "blueprintVersion": "0.1.0",
            "blueprintHash": "", "symbol": "BTCUSDT", "marketType": "futures", "runtimeMode": "paper",
            "status": "running", "parameterValues": {}, "riskConfig": {}, "createdAtMs": 1700000000000,
            "updatedAtMs": 1700000000000, "startedAtMs": 1700000000000, "stoppedAtMs": None,
            "lastError": "", "chartVisualScene": {}}
json.dump({"schema": "zevadov-blueprint-trade-mounts-v1", "updatedAtMs": 1700000000000,
           "mounts": [mount("m_restore", blueprint), mount("m_orphan", "bp_gone")]}, open(path, "w"))
PY
}

mount_status() {
  python3 -c 'import json,sys
for m in json.load(open(sys.argv[1]))["mounts"]:
    if m["id"] == sys.argv[2]: print(m["status"])' "$blueprint_folder/mounts.json" "$1" 2>/dev/null
}

# One run on its own X server; $1 is openbox or none.
run_mode() {
  mode=$1
  start_terminal_on_peer "$mode"
  local nav=380x40+170+4
  poll_until region_settled || fail "the home tab never settled"
  local home_nav
  home_nav=$(region_sum "$nav")
  shot first-start
  xvfb_close_by_red_light || fail "$xvfb_problem"

  prepare_workspace
  start_terminal_at_first_size "$mode"
  restored() { grep -q '"restore_attempt"' "$blueprint_folder/mount_logs/m_restore.jsonl" 2>/dev/null; }
  poll_until restored || fail "no restore_attempt line in the mount log"
  orphan_failed() { [[ $(mount_status m_orphan) == error ]]; }
  poll_until orphan_failed || fail "the mount without its blueprint is $(mount_status m_orphan), expected error"
  [[ $(mount_status m_restore) == running ]] || fail "the restored mount is $(mount_status m_restore), expected running"
  poll_until region_settled || fail "the window never settled after the restart"
  shot restarted
  [[ $(region_sum "$nav") == "$home_nav" ]] || fail "the navigation changed: a tab other than home came up"
  echo "[$mode] restored m_restore and failed m_orphan after ${SECONDS} s, the home tab in front"

  xvfb_close_by_red_light || fail "$xvfb_problem"
  [[ $(mount_status m_restore) == running ]] || fail "closing changed the stored mount to $(mount_status m_restore)"
  echo "PASS [$mode] after ${SECONDS} s"
}

xvfb_run_modes
