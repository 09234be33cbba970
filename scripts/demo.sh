#!/usr/bin/env bash
# The main job, end to end: build, start the sample membership server on loopback, run Corvane
# for a card that has top-ups in a fresh application folder, show what it hands back.
# `demo.sh tls`: the same over HTTPS, with a shop CA made here and trusted through RPCCAFILE.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Corvane CorvaneWindow CorvaneTls sample-server >/dev/null

folder=$(mktemp -d /tmp/corvane-demo-XXXXXX)
cp build/Corvane build/libCorvaneWindow.so build/libCorvaneTls.so "$folder/"
tls_options=(); tls_settings=""
if [ "${1:-}" = tls ]; then
    mkdir "$folder/server"
    bash scripts/test-ca.sh "$folder/server"
    cp "$folder/server/shop-ca.pem" "$folder/"
    tls_options=(--cert "$folder/server/crm.pem" --key "$folder/server/crm.key")
    tls_settings='RPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n'
fi
build/tools/sample-server --data tools/sample-data/topups.csv --port 0 --lifetime 60 \
    "${tls_options[@]}" >"$folder/server.log" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q listening "$folder/server.log" && break; sleep 0.05; done
port=$(grep -o '[0-9]*$' "$folder/server.log")

printf "[SET]\r\nRPCHOST=127.0.0.1\r\nRPCPORT=%s\r\n$tls_settings" "$port" >"$folder/FormSaveCard.ini"
printf '4711\r\n' >"$folder/MCH_NO.TXT"

echo "Running: $folder/Corvane 8800123 1001 <PIN>   (sample server on 127.0.0.1:$port)"
status=0
(cd /tmp && "$folder/Corvane" 8800123 1001 4321 2>/dev/null) || status=$?
echo "exit code: $status"
for file in FormSaveCard.ini url.txt corvane.ini usecard.ini; do
    echo "--- $file"
    tr -d '\r' <"$folder/$file"
done
echo "--- END.TXT: $(stat -c %s "$folder/END.TXT") bytes"
echo "Application folder: $folder"
