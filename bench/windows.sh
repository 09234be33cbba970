#!/usr/bin/env bash
# Corvane.exe under Wine, side by side with a bare Win32 program that does a run's least work (the
# same window and controls, Winsock loaded and the same GET on loopback, its reply read) and quits,
# alternating the two and reporting medians and their ratio (the machine is shared and noisy). Each run of Corvane.exe is a whole run against the sample server on loopback
# with a 10-record reply. Xvfb serves as the display. The same run over TLS (Wine's Schannel,
# the sample server in its TLS mode, a CA of the benchmark's own trusted through RPCCAFILE)
# alternates with them.
#   bench/windows.sh [RUNS]      (default 21)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
exe=$(bash scripts/windows.sh -DCORVANE_BENCH=ON | tail -n 1)
floor=build-windows/bench-floor-window-win32.exe
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sample-server >/dev/null

work=$(mktemp -d /tmp/corvane-bench-wine-XXXXXX)
export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
awk 'BEGIN { for (i = 1; i <= 10; i++) printf "%d,2026-11-%02d,9900001,%d.50,1\n", i, i, i }' >"$work/data.csv"
bash scripts/test-ca.sh "$work"
build/tools/sample-server --data "$work/data.csv" --port 0 --lifetime 3600 >"$work/server.log" &
server=$!
build/tools/sample-server --data "$work/data.csv" --port 0 --lifetime 3600 \
    --cert "$work/crm.pem" --key "$work/crm.key" >"$work/tls-server.log" &
tls_server=$!
trap 'wineserver -k 2>/dev/null || true; kill $server $tls_server $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    [ -s "$work/display" ] && grep -q listening "$work/server.log" && grep -q listening "$work/tls-server.log" && break
    sleep 0.05
done
export DISPLAY=":$(head -n 1 "$work/display")"
wineboot -i >/dev/null 2>&1
port=$(grep -o '[0-9]*$' "$work/server.log")
mkdir "$work/app" "$work/app-tls"
cp "$exe" "$work/app/"
cp "$exe" "$work/shop-ca.pem" "$work/app-tls/"
printf '[SET]\r\nRPCPORT=%s\r\n' "$port" >"$work/app/FormSaveCard.ini"
printf '[SET]\r\nRPCPORT=%s\r\nRPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n' \
    "$(grep -o '[0-9]*$' "$work/tls-server.log")" >"$work/app-tls/FormSaveCard.ini"
wine "$floor" "$port" >/dev/null 2>&1  # the first start of a prefix is no measure

elapsed() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { print e - s }'
}
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
: >"$work/corvane"; : >"$work/floor"; : >"$work/tls"
for _ in $(seq "$runs"); do
    elapsed wine "$work/app/Corvane.exe" 9900001 0 1234 >>"$work/corvane"
    elapsed wine "$floor" "$port" >>"$work/floor"
    elapsed wine "$work/app-tls/Corvane.exe" 9900001 0 1234 >>"$work/tls"
done
for app in app app-tls; do
    grep -q "con=ok" "$work/$app/corvane.ini" || { echo "the run in $app did not succeed"; exit 1; }
done
ct=$(median <"$work/corvane"); ft=$(median <"$work/floor"); tt=$(median <"$work/tls")
echo "| runs | Corvane.exe ms | floor ms | ratio | over TLS ms | TLS vs plain |"
echo "|---:|---:|---:|---:|---:|---:|"
awk -v n="$runs" -v c="$ct" -v f="$ft" -v t="$tt" 'BEGIN {
    printf "| %d | %.0f | %.0f | %.2fx | %.0f | %.2fx |\n", n, c * 1000, f * 1000, c / f, t * 1000, t / c }'
