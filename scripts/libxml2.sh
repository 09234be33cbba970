#!/usr/bin/env bash
# libxml2 linked into the program: Debian's own source package of the installed version, fetched
# with apt into a private state folder (the machine's apt configuration stays as it is), built
# static without ICU and installed into FOLDER/install. TARGET is "linux" (this machine; glibc's
# iconv serves the encodings a reply may declare) or the name of a toolchain file in cmake/
# (for Windows, without iconv: the program brings its own encoding handlers). Kept there: a later
# build fetches and builds nothing.
#   scripts/libxml2.sh TARGET FOLDER
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
target=$1
out=$(realpath -m "$2")
if [ "$target" = linux ]; then
    # Without the parts of libxml2 the program never calls (the HTML parser, XPath and what builds
    # on it, schemas, catalogs, the reader and writer): their tables are relocated and their
    # initialisation runs at every start, each page of it a page fault. The parse of a reply is
    # the same.
    target_options=(-DLIBXML2_WITH_ICONV=ON -DCMAKE_POSITION_INDEPENDENT_CODE=ON
                    -DLIBXML2_WITH_HTML=OFF -DLIBXML2_WITH_XPATH=OFF -DLIBXML2_WITH_XPTR=OFF
                    -DLIBXML2_WITH_XINCLUDE=OFF -DLIBXML2_WITH_SCHEMAS=OFF
                    -DLIBXML2_WITH_SCHEMATRON=OFF -DLIBXML2_WITH_C14N=OFF -DLIBXML2_WITH_CATALOG=OFF
                    -DLIBXML2_WITH_DEBUG=OFF -DLIBXML2_WITH_LEGACY=OFF -DLIBXML2_WITH_PATTERN=OFF
                    -DLIBXML2_WITH_READER=OFF -DLIBXML2_WITH_WRITER=OFF -DLIBXML2_WITH_DOCB=OFF)
else
    toolchain="$top/cmake/$target.cmake"
    [ -f "$toolchain" ] || { echo "libxml2.sh: no toolchain file $toolchain" >&2; exit 2; }
    target_options=(-DLIBXML2_WITH_ICONV=OFF -DCMAKE_TOOLCHAIN_FILE="$toolchain")
fi
mkdir -p "$out"
# Build folders configured side by side share one libxml2: the first builds it, the others wait.
exec 9>"$out/lock"
flock 9
libxml2_options=("${target_options[@]}" -DBUILD_SHARED_LIBS=OFF -DLIBXML2_WITH_ICU=OFF
    -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_PYTHON=OFF
    -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF
    -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_THREADS=ON)
# A build made with other options (an older checkout's) is made again.
stamp="${libxml2_options[*]}"
[ -f "$out/install/lib/libxml2.a" ] && [ "$(cat "$out/options" 2>/dev/null)" = "$stamp" ] && exit 0
rm -f "$out/options"

version=$(dpkg-query -W -f='${Version}' libxml2)
apt="$out/apt"
rm -rf "$out/source" "$out/build"
mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$out/source"
: >"$apt/empty.list"
# The machine's own Debian entries (those signed by Debian's archive key), for sources:
# "Types: deb" becomes "Types: deb-src".
for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    awk -v RS= -v ORS='\n\n' '/Types:[ \t]*deb/ && /debian-archive-keyring/' "$file" |
        sed 's/^Types:[ \t]*deb$/Types: deb-src/'
done >"$apt/sources.list.d/debian.sources"
if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb[ \t].*/debian(-security)?/?[ \t]' /etc/apt/sources.list | sed 's/^deb\b/deb-src/' \
        >"$apt/sources.list.d/debian.list" || true
fi
options=(-o "Dir::Etc::SourceList=$apt/empty.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
         -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "Debug::NoLocking=1"
         -o "APT::Sandbox::User=root")
apt-get -q "${options[@]}" update >/dev/null
(cd "$out/source" && apt-get -q "${options[@]}" source "libxml2=$version" >/dev/null)
source_dir=$(find "$out/source" -maxdepth 1 -mindepth 1 -type d -name 'libxml2-*' | head -n 1)

cmake -S "$source_dir" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out/install" "${libxml2_options[@]}" >/dev/null
cmake --build "$out/build" --target install >/dev/null
echo "$stamp" >"$out/options"
