#!/usr/bin/env bash
# Runs the fuzz targets named (default: all) for the given number of seconds each (default 60),
# starting from their seed corpora in tests/fuzz/corpus. New inputs stay in build-fuzz/corpus; a
# crashing input is written to build-fuzz/artifacts and ends the run with a failure. Keep
# crashing inputs as seeds.
#   scripts/fuzz.sh [SECONDS [TARGET...]]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
all=(ReplyCleaning HttpReply ReplyReading AmountRule IniFile)
cmake --build build-fuzz --target "${all[@]/#/fuzz}"
targets=("${@:-${all[@]}}")
targets=(${targets[@]})
mkdir -p build-fuzz/artifacts
for target in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$target"
    echo "== fuzz$target for ${seconds}s"
    "build-fuzz/tests/fuzz/fuzz$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="build-fuzz/artifacts/$target-" "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" \
        2>&1 | grep -E "^(Done|INFO: Loaded|==[0-9]+==|SUMMARY|#[0-9]+.*DONE)" || true
    test "${PIPESTATUS[0]}" -eq 0
done
