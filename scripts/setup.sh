#!/usr/bin/env bash
# Installs, only when missing, every Debian package that the build, the tests, the demo and the
# screenshots need.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libasio-dev libxml2-dev
          libssl-dev openssl libgtest-dev libgmock-dev clang-format clang libclang-rt-14-dev xvfb
          xdotool g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 dpkg-dev
          locales file
          x11-apps x11-utils netpbm fonts-wqy-microhei tzdata osslsigncode)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q "${missing[@]}"
