#!/usr/bin/env bash
# Builds everything and runs the whole suite twice: in a normal build, then in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; in between, every fuzz target briefly over its
# seeds. Then builds Corvane.exe and runs its tests under Wine, and makes the screenshots again.
# Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

echo "== format"
clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.h' '*.c')

echo "== build and test"
# The benchmarks are built with the rest (run by bench/ only), so they cannot fall behind the code.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BENCH=ON >/dev/null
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

echo "== screenshots: made again, each the size of its picture in docs/ and not blank"
# Not compared pixel by pixel: fonts and toolkit versions of another machine may draw them a
# pixel apart. A missing window, a box that never came or an empty screen all fail here.
shots=$(mktemp -d /tmp/corvane-shots-XXXXXX)
trap 'rm -rf "$shots"' EXIT
bash scripts/screenshots.sh "$shots" >/dev/null
[ "$(ls "$shots")" = "$(cd docs && ls corvane-*.png)" ] || { echo "not the pictures of docs/"; exit 1; }
for committed in docs/corvane-*.png; do
    made=$shots/$(basename "$committed")
    [ "$(pngtopnm "$made" | pnmfile)" = "$(pngtopnm "$committed" | pnmfile)" ] ||
        { echo "$made: not the size of $committed"; exit 1; }
    [ "$(pngtopnm "$made" | ppmhist -noheader | wc -l)" -ge 8 ] || { echo "$made: blank"; exit 1; }
done
