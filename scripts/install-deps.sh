#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # user interface
  qt6-base-dev qt6-base-dev-tools
  # platform stand-ins
  libx11-dev libxext-dev libxfixes-dev libxi-dev libpulse-dev
  libavcodec-dev libavformat-dev libswscale-dev libswresample-dev libavutil-dev
  libfreetype-dev libfontconfig-dev fonts-liberation2 fonts-wqy-microhei fonts-dejavu-core
  libturbojpeg0-dev libcurl4-openssl-dev libpugixml-dev
  # test display, sound server and players
  xvfb jwm xcompmgr xauth x11-utils xdotool xclip imagemagick pulseaudio pulseaudio-utils ffmpeg bc time
  vlc-bin vlc-plugin-base
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ "$status" == ii* ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
