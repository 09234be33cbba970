#!/usr/bin/env bash
# The reading's cost, whole runs of Corvane from start to END.TXT, for replies that bound it, with
# one or more builds side by side (runs alternate between the builds, medians are reported; the
# machine is shared and noisy):
#   records     100,000 records of five fields, as the sample server writes them (16 MB);
#   largest     410,000 such records (66 MB): about the most the transfer's 64 MiB cap lets through;
#   attributes  one element with 400,000 attributes (4.3 MB), which libxml2 2.9.14 checks pair by
#               pair: minutes of CPU where nothing refuses it;
#   namespaces  one element declaring 200,000 namespaces (3.7 MB), checked pair by pair as well;
#   attlist     one declaration of 400,000 attributes that an element's start tag then gets as
#               defaults (6.7 MB): libxml2 merges them into the tag pair by pair without reading on;
#   declared    100,000 declarations of one attribute each, for the element that follows (3.3 MB);
#   defaulted   the most defaulted attributes the reading lets through (DEFAULTS, 900 unless set),
#               and 16,500,000 empty elements that each get them (66 MB): the most merging the
#               transfer's cap lets a reply ask for, which the reading's time limit ends.
# Each BUILD is a folder with Corvane and its modules in it, as a CMake build of the program leaves
# them (build-bench/ of bench/run.sh, say); a build of an older commit measures the change.
# Usage: bench/reading.sh REPETITIONS records|largest|attributes|namespaces|attlist|declared|defaulted BUILD...
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=$1 shape=$2
shift 2
work=$(mktemp -d /tmp/corvane-reading-XXXXXX)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/www/crm"
case $shape in
records | largest)
    count=100000; [ "$shape" = largest ] && count=410000
    awk -v n="$count" 'BEGIN { printf "<addcash><list>"
                 for (i = 1; i <= n; i++)
                     printf "<item><MASTERBILLID>%d</MASTERBILLID><BILL_DATE>2026-11-%02d</BILL_DATE><MASTERCARD_ID>9900001</MASTERCARD_ID><ADD_CASH>%d.%02d</ADD_CASH><FLAG>1</FLAG></item>\r\n", i, i % 28 + 1, i % 1000, i % 100
                 printf "</list></addcash>\r\n" }' >"$work/www/crm/addcash.jsp" ;;
attributes)
    awk 'BEGIN { printf "<r"; for (i = 1; i <= 400000; i++) printf " a%d=\"\"", i
                 printf "><l><item><ADD_CASH>5</ADD_CASH></item></l></r>\r\n" }' >"$work/www/crm/addcash.jsp" ;;
namespaces)
    awk 'BEGIN { printf "<r"; for (i = 1; i <= 200000; i++) printf " xmlns:p%d=\"u\"", i
                 printf "><l><item><ADD_CASH>5</ADD_CASH></item></l></r>\r\n" }' >"$work/www/crm/addcash.jsp" ;;
attlist)
    awk 'BEGIN { printf "<!DOCTYPE D [<!ATTLIST D"; for (i = 0; i < 400000; i++) printf " a%d CDATA \"\"", i
                 printf ">]><D/>\r\n" }' >"$work/www/crm/addcash.jsp" ;;
declared)
    awk 'BEGIN { printf "<!DOCTYPE r ["; for (i = 1; i <= 100000; i++) printf "<!ATTLIST r d%d CDATA \"x\">", i
                 printf "]><r><l><item><ADD_CASH>5</ADD_CASH></item></l></r>\r\n" }' >"$work/www/crm/addcash.jsp" ;;
defaulted)
    awk -v n="${DEFAULTS:-900}" 'BEGIN { printf "<!DOCTYPE r [<!ATTLIST e"; for (i = 1; i <= n; i++) printf " d%d CDATA \"\"", i
                 printf ">]><r><l><item><ADD_CASH>5</ADD_CASH>"
                 for (i = 0; i < 16500000; i++) printf "<e/>"
                 printf "</item></l></r>\r\n" }' >"$work/www/crm/addcash.jsp" ;;
*) echo "reading.sh: no reply shape $shape" >&2; exit 2 ;;
esac
# A plain static server: the reply's bytes with a Content-Length, whatever the query.
python3 -m http.server 0 --bind 127.0.0.1 --directory "$work/www" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 200); do grep -q "port" "$work/server.log" && break; sleep 0.05; done
port=$(grep -o 'port [0-9]*' "$work/server.log" | grep -o '[0-9]*')
labels=()
for build in "$@"; do
    app="$work/app-${#labels[@]}"
    mkdir -p "$app"
    cp "$build"/Corvane "$build"/libCorvane*.so "$app/"
    printf '[SET]\r\nRPCPORT=%s\r\nRPCLOG=0\r\n' "$port" >"$app/FormSaveCard.ini"
    : >"$app/times"
    labels+=("$build")
done
export QT_QPA_PLATFORM=offscreen
for _ in $(seq "$repetitions"); do
    for at in "${!labels[@]}"; do
        app="$work/app-$at"
        start=$EPOCHREALTIME
        /usr/bin/time -f "%M" -o "$work/memory" "$app/Corvane" 9900001 0 1234 >/dev/null 2>"$app/errors" || true
        end=$EPOCHREALTIME
        awk -v s="$start" -v e="$end" -v m="$(cat "$work/memory")" 'BEGIN { print (e - s) * 1000, m / 1024 }' >>"$app/times"
    done
done
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
echo "| build | reply | runs | wall ms (median) | peak MB (median) | con | standard error |"
echo "|---|---|---:|---:|---:|---|---|"
for at in "${!labels[@]}"; do
    app="$work/app-$at"
    ms=$(cut -d' ' -f1 "$app/times" | median)
    mb=$(cut -d' ' -f2 "$app/times" | median)
    con=$(grep -o 'con=[a-z]*' "$app/corvane.ini" | head -n 1)
    printf '| %s | %s | %s | %.0f | %.1f | %s | %s |\n' "${labels[$at]}" "$shape" "$repetitions" "$ms" "$mb" "$con" "$(head -c 160 "$app/errors" | tr '\n' ' ')"
done
