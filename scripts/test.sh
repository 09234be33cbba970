#!/usr/bin/env bash
# Builds everything and runs the whole suite twice: in a normal build, then in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; in between, every fuzz target briefly over its
# seeds. Then builds Corvane.exe and runs its tests under Wine. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

echo "== format"
clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.h' '*.c')

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"

echo "== fuzz targets, briefly"
bash scripts/fuzz.sh 10

echo "== build and test with sanitizers"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON >/dev/null
cmake --build build-sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"

echo "== Windows build and its tests under Wine"
bash scripts/windows-test.sh
