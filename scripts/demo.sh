#!/usr/bin/env bash
# The main job, end to end: build, start the sample membership server on loopback, run Corvane
# for a card that has top-ups in a fresh application folder, and show the story: the records the
# server sent (the list the window fills), what the run said on standard error, the files it
# handed back, its log line. The folder is removed at the end unless --keep is given.
#   scripts/demo.sh [tls] [--keep]
# tls: the same over HTTPS, with a shop CA made here and trusted through RPCCAFILE.
set -euo pipefail
cd "$(dirname "$0")/.."
tls=no keep=no
for option in "$@"; do
    case $option in
        tls) tls=yes ;;
        --keep) keep=yes ;;
        *) echo "usage: $0 [tls] [--keep]" >&2; exit 2 ;;
    esac
done
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Corvane CorvaneWindow CorvaneTls sample-server >/dev/null

folder=$(mktemp -d /tmp/corvane-demo-XXXXXX)
server=""
finish() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    if [ "$keep" = yes ]; then
        echo "The application folder stays: $folder (rm -r $folder removes it)"
    else
        rm -rf "$folder"
        echo "The application folder $folder is removed (--keep leaves it)"
    fi
}
trap finish EXIT
cp build/Corvane build/libCorvaneWindow.so build/libCorvaneTls.so "$folder/"
tls_options=(); tls_settings=""
if [ "$tls" = yes ]; then
    mkdir "$folder/server"
    bash scripts/test-ca.sh "$folder/server"
    cp "$folder/server/shop-ca.pem" "$folder/"
    tls_options=(--cert "$folder/server/crm.pem" --key "$folder/server/crm.key")
    tls_settings='RPCTLS=1\r\nRPCCAFILE=shop-ca.pem\r\n'
fi
build/tools/sample-server --data tools/sample-data/topups.csv --port 0 --lifetime 60 \
    "${tls_options[@]}" >"$folder/server.log" &
server=$!
for _ in $(seq 100); do grep -q listening "$folder/server.log" && break; sleep 0.05; done
port=$(grep -o '[0-9]*$' "$folder/server.log")

printf "[SET]\r\nRPCHOST=127.0.0.1\r\nRPCPORT=%s\r\n$tls_settings" "$port" >"$folder/FormSaveCard.ini"
printf '4711\r\n' >"$folder/MCH_NO.TXT"

card=8800123 last_id=1001 pin=4321
echo "Running: $folder/Corvane $card $last_id <PIN>   (sample server on 127.0.0.1:$port)"
status=0
(cd /tmp && "$folder/Corvane" "$card" "$last_id" "$pin" 2>"$folder/stderr.txt") || status=$?
echo "exit code: $status; END.TXT: $(stat -c %s "$folder/END.TXT" 2>/dev/null || echo no such file) bytes"
echo "--- standard error"
if [ -s "$folder/stderr.txt" ]; then cat "$folder/stderr.txt"; else echo "(nothing: no failure to report)"; fi
rm "$folder/stderr.txt"

# The same request again, to show what the run received: the reply is only held while it is read.
request="GET /crm/addcash.jsp?card_id=$card&&last_id=$last_id&&pin_code=$pin&&mch_no=4711 HTTP/1.1"
reply() {
    if [ "$tls" = yes ]; then
        printf '%s\r\nHost: 127.0.0.1\r\n\r\n' "$request" |
            openssl s_client -quiet -CAfile "$folder/shop-ca.pem" -connect "127.0.0.1:$port" 2>/dev/null
    else
        exec 3<>"/dev/tcp/127.0.0.1/$port"
        printf '%s\r\nHost: 127.0.0.1\r\n\r\n' "$request" >&3
        cat <&3
    fi
}
echo "--- the records the server sent, as the window lists them (its captions in English)"
reply | tr -d '\r' | awk -F'[<>]' '
    BEGIN { printf "%-12s %-11s %-12s %10s %5s\n", "top-up bill", "date", "main card", "amount", "kind" }
    $2 == "MASTERBILLID" { bill = $3 } $2 == "BILL_DATE" { day = $3 } $2 == "MASTERCARD_ID" { main = $3 }
    $2 == "ADD_CASH" { cash = $3; sum += $3 }
    $2 == "FLAG" { printf "%-12s %-11s %-12s %10s %5s\n", bill, day, main, cash, $3 }
    END { printf "%-37s %10s   (amt: the sum rounded to a whole number)\n", "sum", sum }'
for file in FormSaveCard.ini url.txt corvane.ini usecard.ini; do
    echo "--- $file"
    tr -d '\r' <"$folder/$file"
done
echo "--- corvane.log (one line per run)"
tr -d '\r' <"$folder/corvane.log"
echo "--- the application folder: $folder"
ls -l "$folder"
# This run's window closed as the run ended: nobody has to see a run that went well.
echo "--- the window: this run's closed as it ended, with nothing to show; for a failure's window:"
echo "    bash scripts/screenshots.sh /tmp/corvane-pictures"
echo "    (runs of its own on Xvfb with a read-only corvane.ini: the error box and the window kept"
echo "    open after it, of both programs, as PNG; pictures of those runs, not of this one)"
