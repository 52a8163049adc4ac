#!/usr/bin/env bash
# Installs what Kwelt needs to build, run and test on Debian 12. Idempotent:
# packages already present are skipped, so a second run costs one dpkg query.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-httpserver-dev
  qt6-svg-dev qt6-multimedia-dev qt6-qpa-plugins libqt6svg6 libqt6multimedia6
  qcoro-qt6-dev qtkeychain-qt6-dev
  libboost-json1.81-dev libtsl-ordered-map-dev libtomlplusplus-dev
  libsqlitecpp-dev libsqlite3-dev sqlite3 libzip-dev libssl-dev zlib1g-dev libdeflate-dev
  libopusfile-dev libvorbis-dev libflac-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev lld
  xvfb xauth xdotool openbox x11-utils imagemagick tesseract-ocr tzdata fonts-noto-cjk fonts-material-design-icons-iconfont
  dbus-daemon openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
