#!/bin/sh
# What a normal run loads: the program needs no XML, TLS, Unicode or toolkit library of the
# system and holds no OpenSSL of its own (XML is linked into it; TLS and the toolkit are modules
# beside it), and each module, loaded into the same process, shares the one C++ runtime the
# program itself takes from the system.
#   program-libraries.sh PROGRAM WINDOW-MODULE TLS-MODULE
set -eu
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
fail() { echo "$*" >&2; exit 1; }
program=$(needed "$1")
echo "$1 needs:" $program
echo "$program" | grep -E '^lib(xml2|ssl|crypto|icu|Qt)' && fail "a library a normal run does not use"
echo "$program" | grep -qx 'libstdc++.so.6' || fail "the program does not take the system's C++ runtime"
# OpenSSL linked into the program would still be relocated at every start.
readelf -Ws "$1" | grep -qE ' (SSL_new|OPENSSL_init_ssl)$' && fail "the program holds OpenSSL"
for module in "$2" "$3"; do
    needed "$module" | grep -qx 'libstdc++.so.6' || fail "$module does not take the system's C++ runtime"
done
tls=$(needed "$3")
echo "$3 needs:" $tls
echo "$tls" | grep -q '^libssl\.so' || fail "the TLS module does not take the system's OpenSSL"
# A C++ runtime linked into the program would define its own throw.
nm -D --defined-only "$1" | grep -q ' __cxa_throw$' && fail "the program holds a C++ runtime of its own"
exit 0
