#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Audivane needs.
# Non-interactive and idempotent: packages already present are left alone.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git clang-format
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
    libcurl4-openssl-dev portaudio19-dev libasound2-dev libkissfft-dev
    lame vorbis-tools opus-tools ffmpeg
    icecast2 curl python3
    libgtest-dev libgmock-dev
    xvfb xauth imagemagick openssl ca-certificates
    trayer xdotool python3-xlib  # the window's end-to-end test: a tray host, clicks, close requests
    strace  # tools/window-screenshots.py: diagnostic mode, which a tracer switches on
    clang-14 libclang-rt-14-dev  # the fuzz targets (tools/test-fuzz.sh)
)
# A sound server for the tests of the real output device (a null sink; no card needed),
# without the desktop session packages it recommends.
sound_packages=(pulseaudio pulseaudio-utils libasound2-plugins)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
missing_sound=()
for p in "${sound_packages[@]}"; do
    installed "$p" || missing_sound+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_sound[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo -E)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
apt_install=("${sudo[@]}" apt-get install -y -q -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold)
[ ${#missing[@]} -eq 0 ] || "${apt_install[@]}" "${missing[@]}"
[ ${#missing_sound[@]} -eq 0 ] || "${apt_install[@]}" --no-install-recommends "${missing_sound[@]}"
