#!/usr/bin/env bash
# The Windows build's tests under Wine, on a display of Xvfb's: the core tests as Windows programs,
# then the end-to-end drivers of tests/e2e (Linux programs, built by the test command first)
# against Corvane.exe, started through wine: the fixtures, the hostile peers, kill safety, a run
# with Big5 as the system code page, two runs reaching one folder by two spellings, the run log,
# the TLS runs (Wine's Schannel), the integrators' sample caller; last, runs with Wine's server
# started without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$(bash scripts/windows.sh -DCORVANE_BENCH=ON | tail -n 1)
# Wine takes the code page of the arguments from the locale, which must exist.
locale -a | grep -qix 'zh_TW.utf8' || localedef -i zh_TW -f UTF-8 zh_TW.UTF-8

export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/corvane-wine-XXXXXX)
Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
# Wine's desktop starts with the prefix's first program, and keeps the display it found then.
export DISPLAY=":$(head -n 1 "$work/display")"
tests/support/wine-launcher.sh wineboot -i >/dev/null 2>&1

echo "== Windows core tests under Wine"
ctest --test-dir build-windows --output-on-failure -j "$(nproc)"

echo "== end-to-end tests against $exe under Wine"
CORVANE_TEST_PROGRAM=$exe CORVANE_TEST_LAUNCHER=wine build/tests/e2e_tests \
    --gtest_filter='Fixtures/*:Cases/Hostile*:HostileReply.*:KillSafety.*:EndToEndRun.*:WindowsDesktop.*:Tls.*:Cases/TlsRefused.*:Unattended.ANewerRun*:RunLogLine.*:PollingCaller.*:IntegratorsPage.*:-EndToEndRun.ArgumentBytes*'

echo "== the integrators' sample caller under Wine, against the sample server"
CORVANE_TEST_CALLER=$(dirname "$exe")/caller.exe CORVANE_TEST_PROGRAM=$exe CORVANE_TEST_LAUNCHER=wine \
    build/tests/sample_caller_tests

echo "== $exe under Wine without a display"
# Wine's server started anew without a display: no window can be made.
wineserver -k 2>/dev/null || true
wineserver -w
env -u DISPLAY CORVANE_TEST_PROGRAM=$exe CORVANE_TEST_LAUNCHER=wine build/tests/e2e_tests \
    --gtest_filter='NoDesktop.*'
