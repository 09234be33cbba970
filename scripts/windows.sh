#!/usr/bin/env bash
# Builds Corvane.exe for 64-bit Windows with Debian's mingw-w64, in build-windows/, with its core
# tests (run under Wine by the test command) and the package for integrators. Installs what is
# missing; the last line printed is the executable's path. Further arguments go to CMake.
#   scripts/windows.sh [-DCORVANE_BENCH=ON ...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build-windows
bash scripts/libxml2.sh mingw-w64-x86_64 "$build/libxml2"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_FIND_ROOT_PATH="$PWD/$build/libxml2/install" "$@" >/dev/null
cmake --build "$build" >&2
echo "$PWD/$build/Corvane.exe"
