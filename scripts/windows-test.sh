#!/usr/bin/env bash
# The Windows builds' tests under Wine, on a display of Xvfb's: the core tests as Windows programs,
# then the end-to-end drivers of tests/e2e (Linux programs, built by the test command first)
# against Corvane.exe, started through Wine: the fixtures, the hostile peers, kill safety, a run
# with Big5 as the system code page, the hand-off's faults, newer runs taking a folder over, two
# runs reaching one folder by two spellings, the run log, the TLS runs (Wine's Schannel), the error
# box and the window kept open; in the 64-bit build a sweep of faults injected into its system
# calls (tests/support/FaultLaunch.c); the integrators' sample caller; last, runs with Wine's server
# started without a display (where nobody can answer a box, as with Qt's offscreen platform for
# the Linux program). First the 64-bit build under the machine's Wine, then the 32-bit build under
# 32-bit Wine in user-mode emulation (scripts/wine32.sh), with one Wine server kept for all its
# tests. Each step's line tells the seconds since the start. Where CORVANE_TEST_RESULTS names a
# folder (the test command's), every test program writes its results there. A test program that
# fails does not stop the ones after it; the script ends with 1 when any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/windows.sh -DCORVANE_BENCH=ON >/dev/null
# The package's programs are of the kind their folder names.
for exe in build-windows/package/x86/*.exe build-windows/package/x64/*.exe; do
    kind='PE32 executable'; [[ $exe == */x64/* ]] && kind='PE32+ executable'
    file -b "$exe" | grep -q "^$kind" || { echo "$exe: not a $kind"; exit 1; }
done
# Wine takes the code page of the arguments from the locale, which must exist.
locale -a | grep -qix 'zh_TW.utf8' || localedef -i zh_TW -f UTF-8 zh_TW.UTF-8

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/corvane-wine-XXXXXX)
Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; scripts/wine32.sh --wineserver -k 2>/dev/null || true
      kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(head -n 1 "$work/display")"
e2e='Fixtures/*:Unattended.NothingIsWritten*:Cases/Hostile*:HostileReply.*:KillSafety.*:EndToEndRun.*:Cases/StartPath.*:WindowsDesktop.*:Tls.*:Cases/TlsAccepted.*:Cases/TlsRefused.*:HandOff.*:Unattended.ANewerRun*:Cases/NewerRun.*:Unattended.LineBreaks*:RunLogLine.*:PollingCaller.*:IntegratorsPage.*:Display.TheWindowStaysOpen*:Display.TheReason*:UnattendedSetting.*:DuplicateSettings.*:UnreadableSettings.*:QuotedPin.*:Version.*:Cases/QuotedPinForm.*:-EndToEndRun.ArgumentBytes*'

say() { echo "== [$SECONDS s] $*"; }

# Runs a test program; one that fails is remembered, and the next still runs.
status=0
tests_of() {
    "$@" || { status=1; say "FAILED: $*"; }
}

# The options that make ctest (junit) or a GoogleTest program (gtest) write its results as NAME.
results() {
    [ -n "${CORVANE_TEST_RESULTS:-}" ] || return 0
    case $1 in
        junit) echo "--output-junit $CORVANE_TEST_RESULTS/$2.xml" ;;
        gtest) echo "--gtest_output=xml:$CORVANE_TEST_RESULTS/$2.xml" ;;
    esac
}

# The tests of the build in BUILD under the Wine that the command WINE starts and the server
# command WINESERVER serves (its prefix is the build's own), the end-to-end tests that FILTER
# selects, and those that NO_DISPLAY_FILTER selects run without a display.
windows_tests() {
    local build=$1 filter=$4 no_display_filter=$5 exe=$PWD/$1/Corvane.exe
    local -a wineserver
    read -r -a wineserver <<<"$3"
    export WINE=$2 WINEPREFIX=$PWD/$build/wine-prefix
    # Wine's desktop starts with the prefix's first program, and keeps the display it found then.
    export DISPLAY=$display
    # wineboot makes the prefix (and the 32-bit Wine's environment, at its first start): its output
    # is noise when that works and the only clue when it does not. A failed start is made again once.
    local attempt
    for attempt in 1 2; do
        tests/support/wine-launcher.sh wineboot -i >"$work/wineboot.log" 2>&1 && break
        say "$build: making Wine's prefix failed (attempt $attempt):"
        cat "$work/wineboot.log"
        "${wineserver[@]}" -k 2>/dev/null || true
        [ "$attempt" = 1 ] || exit 1
    done
    # One server for all the tests, from the end of the prefix's making to the end of the tests:
    # under emulation Wine's start without a running server takes seconds.
    "${wineserver[@]}" -w
    "${wineserver[@]}" -p

    say "$build: core tests under Wine"
    tests_of ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
        $(results junit "$build-core")

    say "$build: end-to-end tests against $exe under Wine"
    tests_of env CORVANE_TEST_PROGRAM="$exe" CORVANE_TEST_LAUNCHER="$WINE" \
        CORVANE_TEST_END_RUN="$PWD/$build/tests/end_run_by_pid.exe" \
        CORVANE_TEST_HOLD_FILE="$PWD/$build/tests/hold_file.exe" \
        CORVANE_TEST_PLANTED_LIBRARY="$PWD/$build/tests/planted/schannel.dll" \
        build/tests/e2e_tests --gtest_filter="$filter" $(results gtest "$build-e2e")

    if [ -e "$build/tests/fault_launch.exe" ]; then
        say "$build: Corvane.exe with its calls of KERNEL32 and WS2_32 failed one by one"
        tests_of env CORVANE_TEST_PROGRAM="$exe" CORVANE_TEST_LAUNCHER="$WINE" \
            CORVANE_TEST_HOLD_FILE="$PWD/$build/tests/hold_file.exe" \
            CORVANE_TEST_FAULT_LAUNCH="$PWD/$build/tests/fault_launch.exe" \
            CORVANE_TEST_FAULT_DLL="$PWD/$build/tests/fault_injection.dll" \
            build/tests/e2e_tests --gtest_filter='WindowsFaults.*' $(results gtest "$build-faults")
    fi

    say "$build: the integrators' sample caller under Wine, against the sample server"
    tests_of env CORVANE_TEST_CALLER="$PWD/$build/caller.exe" CORVANE_TEST_PROGRAM="$exe" \
        CORVANE_TEST_LAUNCHER="$WINE" build/tests/sample_caller_tests $(results gtest "$build-caller")

    say "$build: Corvane.exe under Wine without a display"
    # Wine's server started anew without a display: no window can be made, so a failure that
    # would wait for a person in a box ends the run instead.
    "${wineserver[@]}" -k 2>/dev/null || true
    "${wineserver[@]}" -w
    tests_of env -u DISPLAY CORVANE_TEST_PROGRAM="$exe" CORVANE_TEST_LAUNCHER="$WINE" \
        build/tests/e2e_tests --gtest_filter="$no_display_filter" $(results gtest "$build-no-display")
    "${wineserver[@]}" -k 2>/dev/null || true
}

windows_tests build-windows wine wineserver "$e2e" \
    'NoDesktop.*:RunLogLine.ALineCutByAFullDiskIsNotContinued:Unattended.RunsStarted*:Cases/UnattendedFailure.*:Cases/LargeSideFile.*'
say "the 32-bit Wine environment (what it changes on the machine, where it is made)"
scripts/wine32.sh --make
# Under emulation each Wine start takes seconds: a table that stands for each kind of run (records,
# none, a reading failure, a refused redirect, no server, Big5, TLS given and refused, the costly
# attribute shapes), the hand-off's faults, newer runs, two spellings of one folder, the unattended
# setting's failures, the two tills and the runs ended at END.TXT, instead of the hostile peers,
# kill safety and the run log, which ask for many starts each.
e2e32='Fixtures/*:UnreadableSettings.*:Unattended.NothingIsWritten*:Cases/QuotedPinForm.*:HostileReply.ShapesThatCostPairByPair*:EndToEndRun.NoServerStillEndsTheRun:EndToEndRun.Big5*:Tls.TrustedServerGivesTheRecords*:Tls.WithoutItsLibraries*:Tls.ALibraryPlanted*:Cases/TlsAccepted.*:Cases/TlsRefused.*:HandOff.*:Unattended.ANewerRun*:Cases/NewerRun.*:WindowsDesktop.*:Display.TheWindowStaysOpen*:Display.TheReason*:UnattendedSetting.AFailure*:PollingCaller.TwoTills*:PollingCaller.ARunEnded*:Version.*:-HandOff.AHeldResultFileOnAFullDisk*'
# Not the full disks (the run log's, the held result file's): each test mounts a small file system
# below /tmp, and Wine's server, which opens the files, sees /tmp as the bind mount of the call
# that started it, without later mounts.
windows_tests build-windows-i686 "$PWD/scripts/wine32.sh" "$PWD/scripts/wine32.sh --wineserver" "$e2e32" \
    'NoDesktop.*:Unattended.RunsStarted*:Cases/UnattendedFailure.*'
exit $status
