#!/usr/bin/env bash
# libxml2 for the Windows build: Debian's own source package of the installed version, fetched
# with apt into a private state folder (the machine's apt configuration stays as it is), built
# static for the mingw-w64 target and installed into FOLDER/install. Kept there: a later build
# fetches and builds nothing.
#   scripts/libxml2-windows.sh FOLDER
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "$1")
[ -f "$out/install/lib/libxml2.a" ] && exit 0

version=$(dpkg-query -W -f='${Version}' libxml2)
apt="$out/apt"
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
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$out/install" \
    -DBUILD_SHARED_LIBS=OFF -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF \
    -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_PYTHON=OFF \
    -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF \
    -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_THREADS=ON >/dev/null
cmake --build "$out/build" --target install >/dev/null
