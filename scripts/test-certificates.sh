#!/usr/bin/env bash
# Makes the certificate chains that the TLS verdict's tests read (tests/data/certificates), each a
# PEM file of the chain as it is built, the server's certificate first and the root last: good
# chains, weak ones (MD5, SHA-1, small or disallowed keys and curves), chains whose usages or
# constraints forbid a server, and certificates outside their validity. The dates are fixed, so
# the files stay what they are: the tests judge them at a time of their own. The keys are thrown
# away; no test signs with them.
#   scripts/test-certificates.sh FOLDER
set -euo pipefail
out=$(realpath "$1")
work=$(mktemp -d)
# openssl's chatter goes to a log, shown where a step fails.
trap 'status=$?; [ $status = 0 ] || cat "$work/openssl.log" >&3; rm -rf "$work"' EXIT
exec 3>&2 2>"$work/openssl.log"
cd "$work"
printf '%s\n' '[ca]' 'default_ca=test' '[test]' 'database=index.txt' 'new_certs_dir=.' \
    'serial=serial' 'policy=any' 'copy_extensions=copy' 'unique_subject=no' \
    '[any]' 'commonName=supplied' >ca.cnf
: >index.txt
echo 01 >serial
start=20250101000000Z end=21250101000000Z
p256="ec -pkeyopt ec_paramgen_curve:prime256v1"
ca="-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
server="-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -addext basicConstraints=critical,CA:FALSE"

# certificate NAME ISSUER|self KEY DIGEST "EXTENSIONS" [START END]
certificate() {
    local name=$1 issuer=$2 key=$3 digest=$4 extensions=$5
    if [[ $key == dsa* ]]; then
        openssl genpkey -genparam -algorithm $key -out "$name.parameters"
        openssl genpkey -paramfile "$name.parameters" -out "$name.key"
    else
        openssl genpkey -algorithm $key -out "$name.key"
    fi
    openssl req -new -key "$name.key" -subj "/CN=$name" $extensions -out "$name.csr"
    local signer=(-cert "$issuer.pem" -keyfile "$issuer.key")
    if [ "$issuer" = self ]; then signer=(-selfsign -keyfile "$name.key"); fi
    openssl ca -batch -notext -config ca.cnf "${signer[@]}" -md "$digest" -in "$name.csr" \
        -out "$name.pem" -startdate "${6:-$start}" -enddate "${7:-$end}"
}
# chain FILE CERTIFICATE...: the certificates in that order, as one file.
chain() {
    local file=$1
    shift
    for name; do cat "$name.pem"; done >"$out/$file.pem"
}

certificate root self "$p256" sha256 "$ca"
certificate rsa-root self "rsa -pkeyopt rsa_keygen_bits:2048" sha256 "$ca"
certificate sha1-root self "rsa -pkeyopt rsa_keygen_bits:2048" sha1 "$ca"
certificate pathlen0-root self "$p256" sha256 \
    "-addext basicConstraints=critical,CA:TRUE,pathlen:0 -addext keyUsage=critical,keyCertSign"

certificate intermediate root "$p256" sha256 "$ca"
certificate md5-intermediate rsa-root "rsa -pkeyopt rsa_keygen_bits:2048" md5 "$ca"
certificate client-intermediate root "$p256" sha256 "$ca -addext extendedKeyUsage=clientAuth"
certificate dsa1024-intermediate root "dsa -pkeyopt dsa_paramgen_bits:1024" sha256 "$ca"
certificate pss1024-intermediate root "rsa-pss -pkeyopt rsa_keygen_bits:1024" sha256 "$ca"
certificate pss2048-intermediate root "rsa-pss -pkeyopt rsa_keygen_bits:2048" sha256 "$ca"
certificate k256-intermediate root "ec -pkeyopt ec_paramgen_curve:secp256k1" sha256 "$ca"
certificate p384-intermediate root "ec -pkeyopt ec_paramgen_curve:secp384r1" sha384 "$ca"
certificate not-ca-intermediate root "$p256" sha256 \
    "-addext basicConstraints=critical,CA:FALSE -addext keyUsage=critical,keyCertSign"
certificate sign-less-intermediate root "$p256" sha256 \
    "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,digitalSignature"
certificate below-pathlen0 pathlen0-root "$p256" sha256 "$ca"

for issuer in intermediate md5-intermediate client-intermediate dsa1024-intermediate \
    pss1024-intermediate pss2048-intermediate k256-intermediate p384-intermediate \
    not-ca-intermediate sign-less-intermediate below-pathlen0; do
    certificate "leaf-of-$issuer" "$issuer" "$p256" sha256 "$server"
done
chain md5-intermediate leaf-of-md5-intermediate md5-intermediate rsa-root
for issuer in intermediate client-intermediate dsa1024-intermediate pss1024-intermediate \
    pss2048-intermediate k256-intermediate p384-intermediate not-ca-intermediate \
    sign-less-intermediate; do
    chain "$issuer" "leaf-of-$issuer" "$issuer" root
done
chain below-pathlen0 leaf-of-below-pathlen0 below-pathlen0 pathlen0-root

certificate leaf root "$p256" sha256 "$server"
certificate rsa2048-leaf root "rsa -pkeyopt rsa_keygen_bits:2048" sha256 "$server"
certificate rsa1024-leaf root "rsa -pkeyopt rsa_keygen_bits:1024" sha256 "$server"
certificate p224-leaf root "ec -pkeyopt ec_paramgen_curve:secp224r1" sha256 "$server"
certificate ed25519-leaf root ed25519 sha256 "$server"
certificate md5-leaf rsa-root "$p256" md5 "$server"
certificate sha1-leaf rsa-root "$p256" sha1 "$server"
certificate under-sha1-root sha1-root "$p256" sha256 "$server"
certificate ca-leaf root "$p256" sha256 \
    "-addext subjectAltName=DNS:localhost -addext basicConstraints=critical,CA:TRUE"
certificate client-leaf root "$p256" sha256 "$server -addext extendedKeyUsage=clientAuth"
certificate encipher-leaf root "$p256" sha256 "$server -addext keyUsage=critical,keyEncipherment"
# A key usage that is no bit string: neither library can read it.
certificate damaged-usage-leaf root "$p256" sha256 "$server -addext keyUsage=critical,DER:05:00"
certificate other-name-leaf root "$p256" sha256 "-addext subjectAltName=DNS:other.example"
certificate no-names-leaf root "$p256" sha256 ""
certificate expired-leaf root "$p256" sha256 "$server" 20200101000000Z 20200201000000Z
certificate not-yet-valid-leaf root "$p256" sha256 "$server" 21000101000000Z 21100101000000Z
for name in leaf rsa2048-leaf rsa1024-leaf p224-leaf ed25519-leaf ca-leaf client-leaf \
    encipher-leaf damaged-usage-leaf other-name-leaf no-names-leaf expired-leaf not-yet-valid-leaf; do
    chain "$name" "$name" root
done
chain md5-leaf md5-leaf rsa-root
chain sha1-leaf sha1-leaf rsa-root
chain under-sha1-root under-sha1-root sha1-root
