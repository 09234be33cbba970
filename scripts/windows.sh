#!/usr/bin/env bash
# Builds Corvane.exe for Windows with Debian's mingw-w64: for 64-bit Windows (x86_64, the default)
# in build-windows/, for 32-bit Windows (i686) in build-windows-i686/, each with its core tests (run
# under Wine by the test command). The 64-bit build makes the 32-bit one first and the package for
# integrators holds both. Installs what is missing; the last line printed is the executable's
# path. Further arguments go to CMake (of the build named).
#   scripts/windows.sh [x86_64|i686] [-DCORVANE_BENCH=ON ...]
set -euo pipefail
cd "$(dirname "$0")/.."
target=x86_64
case ${1:-} in x86_64 | i686) target=$1 && shift ;; esac
bash scripts/setup.sh
options=()
if [ "$target" = x86_64 ]; then
    build=build-windows
    bash scripts/windows.sh i686 >/dev/null
    options+=(-DCORVANE_WIN32_BUILD="$PWD/build-windows-i686")
else
    build=build-windows-$target
fi
bash scripts/libxml2.sh "mingw-w64-$target" "$build/libxml2"
# The toolchain is read at a build's first configure only; given again, CMake warns it went unused.
[ -f "$build/CMakeCache.txt" ] || options+=(-DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$target.cmake")
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$PWD/$build/libxml2/install" "${options[@]}" "$@" >/dev/null
cmake --build "$build" >&2
echo "$PWD/$build/Corvane.exe"
