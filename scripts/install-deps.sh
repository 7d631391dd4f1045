#!/usr/bin/env bash
# Installs what building, running and testing Pexal needs on Debian 12.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake pkgconf
    juce-modules-source juce-tools
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libgl-dev libgl1-mesa-dri
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth openbox i3-wm wmctrl xdotool x11-utils imagemagick
    jackd2 libasound2-plugins libjack-jackd2-dev sox
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
# jackd2 asks a debconf question about real-time priority.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
