#!/usr/bin/env bash
# Builds everything and runs the whole suite twice: in a normal build, then in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer; in between, every fuzz target briefly over its
# seeds. Then builds Corvane.exe and runs its tests under Wine, and makes the screenshots again.
# Installs what is missing first. Each stage says its name when it starts and its tests and time
# when it ends. Every stage runs, also after one failed: its tests still tell what they can. The
# last lines name the stages that failed and their failed tests; the very last is the verdict over
# all stages, `N passed, M failed` (`, K skipped` where tests were skipped): the tests that ctest
# ran and those the Wine stage ran as test programs directly, each counted from the results it
# wrote; a stage that failed without a failed test (a build, the format check) counts as one
# failure. The exit code is 1 when anything failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

stage_format() {
    clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.h' '*.c')
}

stage_build_and_test() {
    # The benchmarks are built with the rest (run by bench/ only), so they cannot fall behind.
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BENCH=ON >/dev/null
    cmake --build build
    ctest --test-dir build --output-on-failure -j "$(nproc)" \
        --output-junit "$CORVANE_TEST_RESULTS/ctest.xml"
}

stage_fuzz() {
    bash scripts/fuzz.sh 10
}

stage_sanitizers() {
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON >/dev/null
    cmake --build build-sanitize
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" \
        --output-junit "$CORVANE_TEST_RESULTS/ctest.xml"
}

stage_windows() {
    bash scripts/windows-test.sh
}

# Not compared pixel by pixel: fonts and toolkit versions of another machine may draw them a
# pixel apart. A missing window, a box that never came or an empty screen all fail here.
stage_screenshots() {
    local shots=$CORVANE_TEST_RESULTS/shots committed made
    bash scripts/screenshots.sh "$shots" >/dev/null
    [ "$(ls "$shots")" = "$(cd docs && ls corvane-*.png)" ] || { echo "not the pictures of docs/"; exit 1; }
    for committed in docs/corvane-*.png; do
        made=$shots/$(basename "$committed")
        [ "$(pngtopnm "$made" | pnmfile)" = "$(pngtopnm "$committed" | pnmfile)" ] ||
            { echo "$made: not the size of $committed"; exit 1; }
        [ "$(pngtopnm "$made" | ppmhist -noheader | wc -l)" -ge 8 ] || { echo "$made: blank"; exit 1; }
    done
}

# The tests in the result files (ctest's JUnit, GoogleTest's XML) below FOLDER: passed failed
# skipped. A test case's status is in its opening tag; a failure is an element inside it (the
# output of the test inside it is escaped, so it cannot pass for one).
count_tests() {
    find "$1" -name '*.xml' -exec cat {} + 2>/dev/null | awk 'BEGIN { RS = "<testcase " }
        NR == 1 { next }
        { tag = substr($0, 1, index($0, ">")) }
        /<failure/ || tag ~ /status="fail"/ { failed++; next }
        tag ~ /status="(notrun|disabled)"|result="(skipped|suppressed)"/ { skipped++; next }
        { passed++ }
        END { print passed + 0, failed + 0, skipped + 0 }'
}

# The failed tests in the result files below FOLDER, one a line: Suite.Test as GoogleTest names
# it (ctest's JUnit names the test alone).
failed_tests() {
    find "$1" -name '*.xml' -exec cat {} + 2>/dev/null | awk 'BEGIN { RS = "<testcase " }
        NR == 1 { next }
        { tag = substr($0, 1, index($0, ">")) }
        /<failure/ || tag ~ /status="fail"/ {
            name = " " tag; sub(/.*[ \t]name="/, "", name); sub(/".*/, "", name)
            suite = ""
            if (tag ~ /classname="/) { suite = tag; sub(/.*classname="/, "", suite); sub(/".*/, "", suite) }
            print (suite != "" && suite != name && index(name, suite ".") != 1 ? suite "." name : name)
        }' | sort -u
}

results=$(mktemp -d /tmp/corvane-test-XXXXXX)
trap 'rm -rf "$results"' EXIT
passed=0 failed=0 skipped=0 failed_stages=()

verdict() {
    echo "$passed passed, $failed failed$([ "$skipped" = 0 ] || echo ", $skipped skipped")"
}

# Runs the stage's function in a shell of its own, so that `set -e` holds in it; the stage's test
# programs write their results into CORVANE_TEST_RESULTS.
stage() {
    local name=$1 function=$2 start=$SECONDS code=0 p f s
    echo "== $name"
    export CORVANE_TEST_RESULTS=$results/$function
    mkdir -p "$CORVANE_TEST_RESULTS"
    bash -euo pipefail -c "$(declare -f "$function"); $function" || code=$?
    read -r p f s < <(count_tests "$CORVANE_TEST_RESULTS")
    [ "$code" = 0 ] || [ "$f" -gt 0 ] || f=1
    [ "$f" = 0 ] || [ "$code" != 0 ] || code=1
    passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
    local tests=""
    [ $((p + f + s)) = 0 ] || tests=" ($p passed, $f failed$([ "$s" = 0 ] || echo ", $s skipped"))"
    echo "== $name: $([ "$code" = 0 ] && echo done || echo FAILED) in $((SECONDS - start)) s$tests"
    [ "$code" = 0 ] || failed_stages+=("$function:$name")
}

# What failed, named: each failed stage with its failed tests.
failures() {
    local entry function
    [ ${#failed_stages[@]} = 0 ] && return
    echo "== failed:"
    for entry in "${failed_stages[@]}"; do
        function=${entry%%:*}
        echo "  stage: ${entry#*:}"
        failed_tests "$results/$function" | sed 's/^/    /'
    done
}

stage "format" stage_format
stage "build and test" stage_build_and_test
stage "fuzz targets, briefly" stage_fuzz
stage "build and test with sanitizers" stage_sanitizers
stage "Windows build and its tests under Wine" stage_windows
stage "screenshots: made again, each the size of its picture in docs/ and not blank" stage_screenshots
failures
verdict
[ ${#failed_stages[@]} = 0 ]
