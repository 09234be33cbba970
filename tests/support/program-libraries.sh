#!/bin/sh
# What a normal run loads: the program needs no XML, TLS, Unicode or toolkit library of the
# system (those it uses are linked into it), and the window module, loaded into the same process
# with the toolkit, shares the one C++ runtime the program itself takes from the system.
#   program-libraries.sh PROGRAM MODULE
set -eu
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
fail() { echo "$*" >&2; exit 1; }
program=$(needed "$1")
echo "$1 needs:" $program
echo "$program" | grep -E '^lib(xml2|ssl|crypto|icu|Qt)' && fail "a library a normal run does not use"
echo "$program" | grep -qx 'libstdc++.so.6' || fail "the program does not take the system's C++ runtime"
needed "$2" | grep -qx 'libstdc++.so.6' || fail "the module does not take the system's C++ runtime"
# A C++ runtime linked into the program would define its own throw.
nm -D --defined-only "$1" | grep -q ' __cxa_throw$' && fail "the program holds a C++ runtime of its own"
exit 0
