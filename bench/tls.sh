#!/usr/bin/env bash
# The 10-record run over TLS beside the same run over plain HTTP: Corvane against the sample
# server on loopback, once in each mode (a test CA made here with the openssl command, trusted
# through RPCCAFILE), the two commands alternating; prints medians and their ratio.
# Usage: bench/tls.sh [repetitions]     (default: 21)
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-21}

bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCORVANE_BENCH=ON >/dev/null
cmake --build build-bench --target Corvane CorvaneWindow CorvaneTls sample-server >/dev/null

work=$(mktemp -d /tmp/corvane-bench-tls-XXXXXX)
trap 'kill $plain $secure 2>/dev/null || true; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
bash scripts/test-ca.sh "$work"

awk 'BEGIN { for (i = 1; i <= 10; i++) printf "%d,2026-11-%02d,9900001,%d.%02d,1\n", i, i, i, i }' >"$work/data.csv"
build-bench/tools/sample-server --data "$work/data.csv" --port 0 --lifetime 3600 >"$work/plain.log" &
plain=$!
build-bench/tools/sample-server --data "$work/data.csv" --port 0 --lifetime 3600 \
    --cert "$work/crm.pem" --key "$work/crm.key" >"$work/tls.log" &
secure=$!
port_of() {
    for _ in $(seq 200); do grep -q listening "$1" && break; sleep 0.05; done
    grep -o '[0-9]*$' "$1"
}
plain_port=$(port_of "$work/plain.log"); secure_port=$(port_of "$work/tls.log")
for mode in plain tls; do
    mkdir -p "$work/$mode"
    cp build-bench/Corvane build-bench/libCorvaneWindow.so build-bench/libCorvaneTls.so "$work/$mode/"
done
printf '[SET]\r\nRPCPORT=%s\r\n' "$plain_port" >"$work/plain/FormSaveCard.ini"
printf '[SET]\r\nRPCPORT=%s\r\nRPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n' "$secure_port" >"$work/tls/FormSaveCard.ini"
cp "$work/shop-ca.pem" "$work/tls/"

elapsed() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { print e - s }'
}
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
: >"$work/plain.times"; : >"$work/tls.times"
for _ in $(seq "$repetitions"); do
    elapsed "$work/plain/Corvane" 9900001 0 1234 >>"$work/plain.times"
    elapsed "$work/tls/Corvane" 9900001 0 1234 >>"$work/tls.times"
done
for mode in plain tls; do
    grep -q "con=ok" "$work/$mode/corvane.ini" || { echo "the $mode run did not succeed"; exit 1; }
done
pt=$(median <"$work/plain.times"); tt=$(median <"$work/tls.times")
awk -v p="$pt" -v t="$tt" -v n="$repetitions" 'BEGIN {
    printf "| records | plain HTTP ms | TLS ms | TLS vs plain |\n|---:|---:|---:|---:|\n"
    printf "| 10 | %.1f | %.1f | %.2fx |\n\nMedians of %d runs each, alternating.\n", p * 1000, t * 1000, t / p, n }'
