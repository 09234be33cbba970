#!/usr/bin/env bash
# Whole runs of Corvane against the sample server on loopback, side by side with references,
# alternating the commands and reporting medians and ratios (the machine is shared and noisy):
#   core: the core alone (start-up inputs, the query, the result files, END.TXT), no toolkit;
#   window: a bare Qt window that shows and quits;
#   floor: that window plus a bare libxml2 parse-walk-sum of the reply (times and memory added);
#   script: curl to a file, then xmlstarlet summing the amounts;
# and, for 10 records, Corvane with its log turned off ([SET] RPCLOG=0): what the log line costs,
# and Corvane against the floor of any program, an empty C program (cc -O2): both started
# alternately by bench/PairedRuns.c, and the median of the ratios of each pair.
# Usage: bench/run.sh [repetitions] [record counts...]     (default: 15 runs of 10 1000 10000 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-15}
shift || true
counts=("${@:-10 1000 10000 100000}")
counts=(${counts[@]})

bash scripts/setup.sh
for tool in curl xmlstarlet time; do
    dpkg-query -W -f='${Status}' "$tool" 2>/dev/null | grep -q "install ok installed" ||
        { sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo; $sudo apt-get install -y -q "$tool" >/dev/null; }
done
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCORVANE_BENCH=ON >/dev/null
cmake --build build-bench --target Corvane CorvaneWindow CorvaneTls sample-server bench-core-alone \
    bench-floor-window bench-bare-parse >/dev/null

work=$(mktemp -d /tmp/corvane-bench-XXXXXX)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
echo 'int main(void){return 0;}' | cc -O2 -x c -o "$work/empty" -
cc -O2 -o "$work/paired-runs" bench/PairedRuns.c
export QT_QPA_PLATFORM=offscreen
# Wall time in seconds from the shell's microsecond clock, peak memory in KB from time(1).
measure() {
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1
    local end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" -v m="$(cat "$work/time")" 'BEGIN { print e - s, m }'
}
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

echo "| records | reply | Corvane ms | core ms | vs core | window ms | floor ms | vs floor | script ms | vs script | Corvane MB | floor MB | vs floor | script MB | vs script |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for count in "${counts[@]}"; do
    awk -v n="$count" 'BEGIN { for (i = 1; i <= n; i++) printf "%d,2026-11-%02d,9900001,%d.%02d,1\n", i, i % 28 + 1, i % 1000, i % 100 }' >"$work/data.csv"
    build-bench/tools/sample-server --data "$work/data.csv" --port 0 --lifetime 3600 >"$work/server.log" &
    server=$!
    for _ in $(seq 200); do grep -q listening "$work/server.log" && break; sleep 0.05; done
    port=$(grep -o '[0-9]*$' "$work/server.log")
    url="http://127.0.0.1:$port/crm/addcash.jsp?card_id=9900001&&last_id=0&&pin_code=&&mch_no=NONE"
    curl -s "$url" -o "$work/reply.xml"
    app="$work/app"; mkdir -p "$app"; cp build-bench/Corvane build-bench/libCorvaneWindow.so build-bench/libCorvaneTls.so "$app/"
    core="$work/core-app"; mkdir -p "$core"; cp build-bench/bench/bench-core-alone "$core/"
    printf '[SET]\r\nRPCPORT=%s\r\n' "$port" | tee "$core/FormSaveCard.ini" >"$app/FormSaveCard.ini"
    unlogged="$work/unlogged-app"; mkdir -p "$unlogged"; cp "$app/Corvane" "$app/libCorvaneWindow.so" "$app/libCorvaneTls.so" "$unlogged/"
    printf '[SET]\r\nRPCPORT=%s\r\nRPCLOG=0\r\n' "$port" >"$unlogged/FormSaveCard.ini"
    : >"$work/corvane"; : >"$work/core"; : >"$work/window"; : >"$work/floor"; : >"$work/script"; : >"$work/unlogged"
    for _ in $(seq "$repetitions"); do
        read -r t m < <(measure "$app/Corvane" 9900001 0 1234); echo "$t $m" >>"$work/corvane"
        if [ "$count" = 10 ]; then
            read -r t m < <(measure "$unlogged/Corvane" 9900001 0 1234); echo "$t" >>"$work/unlogged"
        fi
        read -r t m < <(measure "$core/bench-core-alone" 9900001 0 1234); echo "$t" >>"$work/core"
        read -r t1 m1 < <(measure build-bench/bench/bench-floor-window)
        echo "$t1" >>"$work/window"
        read -r t2 m2 < <(measure build-bench/bench/bench-bare-parse "$work/reply.xml")
        echo "$t1 $t2 $m1 $m2" | awk '{print $1 + $2, $3 + $4}' >>"$work/floor"
        read -r t m < <(measure sh -c "curl -s '$url' -o '$work/s.xml' && xmlstarlet sel -t -v 'sum(/*/*[1]/item/ADD_CASH)' '$work/s.xml'")
        echo "$t $m" >>"$work/script"
    done
    pairs=$((repetitions * 4))
    [ "$count" != 10 ] ||
        read -r c e p < <("$work/paired-runs" "$pairs" "$app/Corvane" 9900001 0 1234 -- "$work/empty")
    grep -q "con=ok" "$app/corvane.ini" || { echo "run for $count records did not succeed"; exit 1; }
    kill $server; wait $server 2>/dev/null || true
    ct=$(cut -d' ' -f1 "$work/corvane" | median); cm=$(cut -d' ' -f2 "$work/corvane" | median)
    if [ "$count" = 10 ]; then
        grep -q "con=ok" "$unlogged/corvane.ini" && [ ! -e "$unlogged/corvane.log" ] ||
            { echo "the run with RPCLOG=0 did not succeed, or logged"; exit 1; }
        logline=$(awk -v l="$ct" -v u="$(median <"$work/unlogged")" -v r="$repetitions" 'BEGIN {
            printf "The log line, 10 records: %.1f ms with it, %.1f ms with RPCLOG=0, %.3fx (medians of %d, alternating).", l * 1000, u * 1000, l / u, r }')
        floorline=$(awk -v c="$c" -v e="$e" -v p="$p" -v n="$pairs" 'BEGIN {
            printf "Against an empty C program, 10 records: %.2f ms against %.2f ms, %.2fx (median of %d paired ratios, alternating).", c, e, p, n }')
    fi
    wt=$(median <"$work/window")
    kt=$(median <"$work/core")
    ft=$(cut -d' ' -f1 "$work/floor" | median); fm=$(cut -d' ' -f2 "$work/floor" | median)
    st=$(cut -d' ' -f1 "$work/script" | median); sm=$(cut -d' ' -f2 "$work/script" | median)
    size=$(stat -c %s "$work/reply.xml")
    awk -v n="$count" -v s="$size" -v ct="$ct" -v kt="$kt" -v wt="$wt" -v ft="$ft" -v st="$st" -v cm="$cm" -v fm="$fm" -v sm="$sm" 'BEGIN {
        printf "| %d | %.1f MB | %.1f | %.1f | %.2fx | %.0f | %.0f | %.2fx | %.0f | %.2fx | %.0f | %.0f | %.2fx | %.0f | %.2fx |\n",
            n, s / 1e6, ct * 1000, kt * 1000, ct / kt, wt * 1000, ft * 1000, ct / ft, st * 1000, ct / st,
            cm / 1024, fm / 1024, cm / fm, sm / 1024, cm / sm }'
done

[ -z "${logline:-}" ] || { echo; echo "$floorline"; echo "$logline"; }

# A failure with a display: the time from the start to the error box, which needs the window's
# toolkit loaded and started first.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
    Xvfb -displayfd 3 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    display=":$(head -n1 "$work/display")"
    : >"$work/box"
    for _ in $(seq "$repetitions"); do
        rm -rf "$app/url.txt"; mkdir "$app/url.txt"
        start=$EPOCHREALTIME
        DISPLAY=$display QT_QPA_PLATFORM=xcb "$app/Corvane" 9900001 0 1234 2>/dev/null &
        run=$!
        DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name '^Corvane$' >/dev/null
        end=$EPOCHREALTIME
        kill $run; wait $run 2>/dev/null || true
        awk -v s="$start" -v e="$end" 'BEGIN { print e - s }' >>"$work/box"
    done
    rm -rf "$app/url.txt"
    kill $xvfb; wait $xvfb 2>/dev/null || true
    echo
    echo "Failure with a display: the error box after $(median <"$work/box" | awk '{printf "%.0f", $1 * 1000}') ms (median of $repetitions)."
fi
