#!/usr/bin/env bash
# Installs the Debian 12 packages the suite builds, tests and runs with.
# Does nothing when everything is already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  clang libclang-rt-14-dev clang-format
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-image-formats-plugins libqt6network6 libqt6svg6
  zlib1g-dev libssl-dev libeigen3-dev duktape-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxtst-dev xvfb xauth
  tinyproxy-bin fonts-dejavu-core fonts-liberation2
  libhpdf-dev libfontconfig-dev qpdf poppler-utils
  libcairo2-dev
  libhidapi-dev libsystemd-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libpulse-dev libx11-dev libxext-dev libxss-dev ffmpeg
  libemf2svg-dev qt6-svg-dev libseccomp-dev
  netcat-openbsd unrtf dbus-daemon xdg-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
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
