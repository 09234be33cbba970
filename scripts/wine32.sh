#!/usr/bin/env bash
# Runs a Windows program under 32-bit Wine on a machine whose kernel runs no i386 code: Wine lives
# in an i386 Debian chroot whose programs run through qemu-user's i386 emulator, registered with
# binfmt_misc. The chroot sees the host's /tmp and this repository at their own paths, its devices
# and its loopback; the program's exit code, standard output and standard error are passed on. The
# working folder is kept when the chroot sees it (otherwise /). WINEPREFIX names a folder as the
# chroot sees it: a 32-bit prefix is of no use to the host's Wine anyway.
#   scripts/wine32.sh PROGRAM [ARGS...]
#   scripts/wine32.sh --wineserver ARGS...   (Wine's server of the prefix: -p to keep it, -k, -w)
# The environment is made once, as root, in /var/cache/corvane-wine32 and reused: qemu-user from
# bookworm-backports (unpacked there, not installed: bookworm's own 7.2 takes minutes per Wine
# start) and the chroot, unpacked from the Debian mirror apt already uses. Each part is
# made in a folder of its own and renamed when complete; a lock serialises concurrent runs. The
# host's own Wine and apt configuration stay as they are. What changes on the machine (binfmt
# entry, mounts) is said on standard error.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
home=/var/cache/corvane-wine32
root=$home/chroot
qemu=$home/qemu/qemu-i386
binfmt=/proc/sys/fs/binfmt_misc
entry=$binfmt/corvane-i386

say() { echo "wine32: $*" >&2; }

[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGS...] | --wineserver ARGS..." >&2; exit 2; }
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
[ -z "$sudo" ] || exec sudo --preserve-env "$0" "$@"

# The Debian archive of the machine's own apt sources.
debian_mirror() {
    local sources
    sources=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    {
        awk -v RS= '/debian-archive-keyring/ && /Suites:[^\n]*bookworm( |\n|$)/' <<<"$sources" |
            sed -n 's/^URIs:[ \t]*\([^ \t]*\).*/\1/p'
        grep -shE '^deb[ \t]+[^ \t]*/debian/?[ \t]+bookworm[ \t]' /etc/apt/sources.list |
            awk '{print $2}' || true
    } | head -n 1
}

# Unmounts whatever a half-made attempt left mounted below FOLDER, then removes it.
discard() {
    findmnt -rn -o TARGET | awk -v below="$1/" 'index($0, below) == 1' | sort -r | xargs -r umount -l
    rm -rf --one-file-system "$1"
}

make_qemu() {
    local part=$home/qemu.part apt=$home/qemu.part/apt mirror
    mirror=$(debian_mirror)
    discard "$part"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm-backports main" \
        >"$apt/sources.list"
    local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
                   -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "Debug::NoLocking=1"
                   -o "APT::Sandbox::User=root" -o "Acquire::Retries=3")
    apt-get -q "${options[@]}" update >/dev/null
    (cd "$apt" && apt-get -q "${options[@]}" download qemu-user/bookworm-backports >/dev/null)
    dpkg-deb -x "$apt"/qemu-user_*.deb "$apt/unpacked"
    mv "$apt/unpacked/usr/bin/qemu-i386" "$part/"
    rm -rf "$apt"
    # Registered with the F flag, the emulator is opened once by the kernel and then serves inside
    # the chroot too, which it can only when it needs no libraries.
    file "$part/qemu-i386" | grep -q 'static' ||
        { say "qemu-i386 of qemu-user in bookworm-backports is not a static program"; exit 1; }
    mv "$part" "$home/qemu"
}

register_binfmt() {
    mountpoint -q "$binfmt" || { mount -t binfmt_misc binfmt_misc "$binfmt"; say "mounted $binfmt"; }
    if [ -e "$entry" ] && ! grep -qx "interpreter $qemu" "$entry"; then echo -1 >"$entry"; fi
    [ -e "$entry" ] && return
    # i386 ELF executables; the same magic and mask as qemu's own binfmt configuration.
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    echo ":corvane-i386:M::$magic:$mask:$qemu:FP" >"$binfmt/register"
    say "registered $entry (i386 programs run by $qemu)"
}

# Wine without the recommended packages that no test needs (OpenGL, sound, video, printing), with
# the X libraries of its window driver, GnuTLS for its Schannel, its own fonts, the shell its
# starter script runs in and the C library's tools (the loader's cache, the locales).
chroot_packages=(wine wine32 fonts-wine libgnutls30 libxrender1 libxcursor1 libxi6 libxrandr2
                 libxinerama1 libxcomposite1 libxfixes3 dash coreutils gzip libc-bin locales)

# The chroot is unpacked, not installed: the packages are fetched for i386 with a private apt state
# and their contents extracted; no maintainer script runs, since under emulation configuring them
# takes an hour. What those scripts would do that Wine needs is done here: the accounts, the
# loader's cache, the programs' usual names, Wine's zlib and the one locale the tests use.
make_chroot() {
    local part=$root.part apt=$home/chroot.apt mirror deb
    mirror=$(debian_mirror)
    discard "$part"
    rm -rf "$apt"
    say "making the i386 chroot in $root from $mirror (minutes)"
    mkdir -p "$part" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
    : >"$apt/status"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" \
        >"$apt/sources.list"
    local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
                   -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/status"
                   -o "Dir::Cache=$apt/cache" -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root"
                   -o "Acquire::Retries=3" -o "APT::Architecture=i386" -o "APT::Architectures::=i386")
    apt-get -q "${options[@]}" update >"$home/chroot.log" 2>&1 &&
        apt-get -q -y "${options[@]}" --no-install-recommends install --download-only \
            "${chroot_packages[@]}" >>"$home/chroot.log" 2>&1 ||
        { say "fetching the i386 packages failed:"; tail -n 20 "$home/chroot.log" >&2; exit 1; }
    for deb in "$apt"/cache/archives/*.deb; do dpkg-deb -x "$deb" "$part"; done
    mkdir -p "$part/root" "$part/tmp" "$part/proc" "$part/dev"
    # Wine's own library script: it makes zlib1.dll, which user32.dll needs, from the MinGW one.
    dpkg-deb -e "$apt"/cache/archives/libwine_*.deb "$part/tmp/libwine.control"
    chroot "$part" /tmp/libwine.control/postinst configure
    rm -rf "$apt" "$part/tmp/libwine.control"
    echo 'root:x:0:0:root:/root:/bin/sh' >"$part/etc/passwd"
    echo 'root:x:0:' >"$part/etc/group"
    chroot "$part" /sbin/ldconfig
    # The names the alternatives system would give Wine's programs.
    ln -s wine-stable "$part/usr/bin/wine"
    ln -s wineserver-stable "$part/usr/bin/wineserver"
    # Runs with Big5 as the system code page take it from this locale.
    chroot "$part" localedef -i zh_TW -f UTF-8 zh_TW.UTF-8
    mv "$part" "$root"
}

# The test programs and their data lie in the repository: it is seen at its own path too.
mount_into_chroot() {
    mountpoint -q "$root/proc" || { mount -t proc proc "$root/proc"; say "mounted proc on $root/proc"; }
    local folder
    for folder in /dev /tmp "$top"; do
        mountpoint -q "$root$folder" && continue
        mkdir -p "$root$folder"
        mount --rbind "$folder" "$root$folder"
        mount --make-rslave "$root$folder"
        say "mounted $folder on $root$folder"
    done
}

mkdir -p "$home"
exec 9>"$home/lock"
flock 9
[ -x "$qemu" ] || make_qemu
register_binfmt
[ -d "$root" ] || make_chroot
mount_into_chroot
exec 9>&-

# Wine makes a missing prefix, but not the folders above it.
[ -z "${WINEPREFIX:-}" ] || mkdir -p "$root$(dirname "$WINEPREFIX")"
folder=/
case $PWD in /tmp | /tmp/* | "$top" | "$top"/*) folder=$PWD ;; esac
command=(wine)
if [ "$1" = --wineserver ]; then
    command=(wineserver)
    shift
fi
export WINEARCH=win32
exec chroot "$root" /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$folder" "${command[@]}" "$@"
