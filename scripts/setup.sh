#!/usr/bin/env bash
# Installs everything the build, the app and the tests need on Debian 12. Idempotent: fast when all is there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake make pkg-config libwebkit2gtk-4.1-dev libgtk-3-dev libtag1-dev nlohmann-json3-dev
  libgtest-dev libbenchmark-dev libglib2.0-dev-bin clang-format
  libavformat-dev libavcodec-dev libswresample-dev libpulse-dev libasound2-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  fonts-jetbrains-mono
  xvfb xauth x11-utils xdotool imagemagick dbus webkit2gtk-driver chromium ffmpeg sox
  librsvg2-bin dpkg-dev file desktop-file-utils appstream shared-mime-info libglib2.0-bin
  gtk-update-icon-cache pulseaudio pulseaudio-utils
  python3 nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# node/npm may come from outside Debian's packages; accept any working install.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

stamp=node_modules/.setup-stamp
if [[ ! -f $stamp || package-lock.json -nt $stamp ]]; then
  npm ci --no-audit --no-fund --loglevel=error
  touch "$stamp"
fi
