#!/usr/bin/env bash
# Makes a CA of its own and a server certificate signed by it, for localhost and 127.0.0.1, in the
# given folder: shop-ca.pem (the CA's certificate, for RPCCAFILE), crm.pem and crm.key (for the
# sample server's --cert and --key). For the demo and the benchmarks; valid for one day.
#   scripts/test-ca.sh FOLDER
set -euo pipefail
cd "$1"
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $key -keyout shop-ca.key -out shop-ca.pem -days 1 -subj "/CN=Shop CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null
openssl req -x509 $key -keyout crm.key -out crm.pem -days 1 -subj /CN=localhost \
    -CA shop-ca.pem -CAkey shop-ca.key -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
    -addext basicConstraints=critical,CA:FALSE 2>/dev/null
