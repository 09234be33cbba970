#!/usr/bin/env bash
# Runs a Windows program under 32-bit Wine on a machine whose kernel runs no i386 code: Wine lives
# in an i386 Debian chroot whose programs run through qemu-user's i386 emulator, registered with
# binfmt_misc. The chroot sees the host's /tmp and this repository at their own paths, its devices
# and its loopback; the program's exit code, standard output and standard error are passed on. The
# working folder is kept when the chroot sees it (otherwise /). WINEPREFIX names a folder as the
# chroot sees it: a 32-bit prefix is of no use to the host's Wine anyway.
#   scripts/wine32.sh PROGRAM [ARGS...]
#   scripts/wine32.sh --wineserver ARGS...   (Wine's server of the prefix: -p to keep it, -k, -w)
#   scripts/wine32.sh --make                 (only make the environment, and say what it changed)
#   scripts/wine32.sh --remove               (take the environment and its binfmt entry away; its
#                                             own idle Wine server is ended first)
# The environment is made once, as root, in /var/cache/corvane-wine32 (CORVANE_WINE32_HOME names
# another folder) and reused: qemu-user from bookworm-backports (unpacked there, not installed:
# bookworm's own 7.2 takes minutes per Wine start) and the chroot, unpacked from the Debian mirror
# apt already uses. Each part is made in a folder of its own and renamed when complete; a lock
# serialises their making. The host's own Wine and apt configuration stay as they are. What stays
# changed on the machine (the folder, the binfmt entry) is said on standard error. Each run mounts
# what the chroot sees in a mount namespace of its own, so the mounts vanish with the run's last
# process: a Wine server kept with -p holds its run's mounts, and serves later runs through the
# same files, which they see by their own mounts.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
home=${CORVANE_WINE32_HOME:-/var/cache/corvane-wine32}
root=$home/chroot
qemu=$home/qemu/qemu-i386
binfmt=/proc/sys/fs/binfmt_misc
# An environment in another folder has an entry of its own: taking it away leaves the other's.
name=corvane-i386
[ "$home" = /var/cache/corvane-wine32 ] || name=corvane-i386$(tr -c 'a-zA-Z0-9\n' - <<<"$home")
entry=$binfmt/$name

say() { echo "wine32: $*" >&2; }

[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGS...] | --wineserver ARGS... | --make | --remove" >&2; exit 2; }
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

# The mount points below FOLDER, the deepest first.
mounts_below() {
    findmnt -rn -o TARGET | awk -v below="$1/" 'index($0, below) == 1' | sort -r
}

# Unmounts whatever is mounted below FOLDER (a half-made attempt, or an older version of this
# script, left it), then removes it; where a mount stays, nothing is removed.
discard() {
    local target
    mounts_below "$1" | while read -r target; do
        umount -R "$target" 2>/dev/null || umount -R -l "$target"
        say "unmounted $target"
    done
    [ -z "$(mounts_below "$1")" ] || { say "still mounted below $1: not removed"; exit 1; }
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
    echo ":$name:M::$magic:$mask:$qemu:FP" >"$binfmt/register"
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

# The test programs and their data lie in the repository: it is seen at its own path too. Called
# in the run's own mount namespace only.
mount_into_chroot() {
    mount -t proc proc "$root/proc"
    local folder
    for folder in /dev /tmp "$top"; do
        mountpoint -q "$root$folder" && continue
        mkdir -p "$root$folder"
        mount --rbind "$folder" "$root$folder"
    done
}

# The processes of this environment: those whose root is its chroot, which no other's are.
environment_processes() {
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && echo "${p#/proc/}"
    done || true
}

# Whether the process is Wine's own: its server, or a service the server keeps for its session and
# ends with it (the emulator runs each, so the program's name is among its first arguments). Any
# other process is a program that runs.
is_wines_own() {
    local services='services|explorer|winedevice|plugplay|svchost|rpcss'
    tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | head -n 4 |
        grep -qiE "/wineserver[^/]*\$|^C:\\\\windows\\\\system32\\\\($services)\\.exe\$"
}

# Takes the environment away: no program of its Wine may be running. Its Wine server and the
# services it keeps, which outlive the last program for a few seconds, are ended first (this
# environment's alone: another environment's processes have another root); mounts below it are
# undone then.
remove() {
    local pids pid servers="" programs="" _
    pids=$(environment_processes)
    for pid in $pids; do
        if is_wines_own "$pid"; then servers+=" $pid"; else programs+=" $pid"; fi
    done
    [ -z "$programs" ] || { say "$home is in use by the processes$programs: not removed"; exit 1; }
    if [ -n "$servers" ]; then
        say "ending this environment's idle Wine server and its services (processes$servers)"
        kill -TERM $servers 2>/dev/null || true
        for _ in $(seq 100); do [ -z "$(environment_processes)" ] && break; sleep 0.1; done
        kill -KILL $servers 2>/dev/null || true
        for _ in $(seq 50); do [ -z "$(environment_processes)" ] && break; sleep 0.1; done
    fi
    pids=$(environment_processes)
    [ -z "$pids" ] || { say "$home is in use by the processes $(echo $pids): not removed"; exit 1; }
    if [ -e "$entry" ]; then echo -1 >"$entry"; say "removed the binfmt entry $entry"; fi
    discard "$home"
    say "removed $home"
}

# Makes what is missing of the environment, saying what changes on the machine.
make_environment() {
    [ -x "$qemu" ] || make_qemu
    register_binfmt
    [ -d "$root" ] || make_chroot
}

case $1 in
    --remove)
        [ -d "$home" ] || [ -e "$entry" ] || exit 0
        [ -d "$home" ] || { echo -1 >"$entry"; say "removed the binfmt entry $entry"; exit 0; }
        exec 9>"$home/lock"
        flock 9
        remove
        exit 0 ;;
    --in-namespace)
        shift
        # Only ever inside the mount namespace the run below made, never in its caller's.
        own=$(readlink /proc/self/ns/mnt || true) caller=$(readlink "/proc/$PPID/ns/mnt" || true)
        [ -n "$own" ] && [ -n "$caller" ] && [ "$own" != "$caller" ] ||
            { say "--in-namespace is for the script itself"; exit 2; }
        mount_into_chroot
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
        exec chroot "$root" /bin/sh -c 'cd "$1" && shift && exec "$@"' sh "$folder" "${command[@]}" "$@" ;;
esac

[ -d "$home" ] || say "making $home (about 0.8 GB; scripts/wine32.sh --remove takes it away)"
mkdir -p "$home"
exec 9>"$home/lock"
flock 9
make_environment
exec 9>&-
[ "$1" = --make ] && { say "$home ready; each run's mounts are its own; --remove takes it away"; exit 0; }
exec unshare --mount --propagation private bash "$0" --in-namespace "$@"
