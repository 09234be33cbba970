#!/usr/bin/env bash
# Pictures of what a person at the screen sees when a run cannot write its result files, taken
# from the real programs: the error box, then the window kept open after it, for the Qt window of
# the Linux build (on Xvfb, no window manager, so no title bar) and for Corvane.exe's window
# (under Wine, in a Wine desktop of its own on Xvfb). The scene: the sample server has top-ups for
# the card, but corvane.ini is read-only. Writes corvane-{linux,windows}-{error-box,
# window-kept-open}.png into the given folder (docs/ by default) and prints their paths.
#   scripts/screenshots.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath "${1:-docs}")
mkdir -p "$out"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Corvane CorvaneWindow CorvaneTls sample-server >/dev/null
exe=$(bash scripts/windows.sh | tail -n 1)

# Fixed paths, so that the pictures come out the same each time: the folder shows in the box.
work=/tmp/corvane-screenshots
export WINEPREFIX=$PWD/build-windows/screenshot-prefix WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$work" "$WINEPREFIX/drive_c/POS"
mkdir -p "$work"
pids=()
cleanup() {
    wineserver -k 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# The sample server on the programs' default port, 8080, where it is free (the port shows in the
# window); on any free port otherwise. It lives longer than the whole script may take.
serve() {
    build/tools/sample-server --data tools/sample-data/topups.csv --port "$1" --lifetime 600 \
        >"$work/server.log" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 100); do
        grep -q listening "$work/server.log" && return 0
        kill -0 "${pids[-1]}" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}
serve 8080 || serve 0
port=$(grep -o '[0-9]*$' "$work/server.log")

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$work/display")"

# Makes an application folder: the given files, the server's port, a read-only corvane.ini.
lane() {
    local folder=$1
    shift
    mkdir -p "$folder"
    cp "$@" "$folder/"
    printf '[SET]\r\nRPCPORT=%s\r\n' "$port" >"$folder/FormSaveCard.ini"
    printf '[result]\r\n' >"$folder/corvane.ini"
    chmod a-w "$folder/corvane.ini"
}

# The id of the visible window of the given name, once there is one.
window() {
    timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}

# The area of a window on the screen, with a margin (8 pixels unless given): left top width height.
around() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local margin=${2:-8}
    local left=$((X > margin ? X - margin : 0)) top=$((Y > margin ? Y - margin : 0))
    echo "$left $top $((X + WIDTH + margin - left)) $((Y + HEIGHT + margin - top))"
}

# Saves an area of the screen as NAME.png once it is drawn: until two pictures in a row agree.
shoot() {
    local name=$1 left=$2 top=$3 width=$4 height=$5 previous="" current
    for _ in $(seq 50); do
        sleep 0.2
        xwd -root -silent | xwdtopnm 2>/dev/null |
            pamcut -left "$left" -top "$top" -width "$width" -height "$height" >"$work/shot.pnm"
        current=$(md5sum <"$work/shot.pnm")
        [ "$current" = "$previous" ] && break
        previous=$current
    done
    pnmtopng -compression 9 <"$work/shot.pnm" >"$out/$name.png" 2>/dev/null
    echo "$out/$name.png"
}

echo "== the Qt window on Xvfb" >&2
lane "$work/lane1" build/Corvane build/libCorvaneWindow.so build/libCorvaneTls.so
(cd "$work" && LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb lane1/Corvane 8800123 1000 4321 2>/dev/null) &
pids+=($!)
# The query runs before the window is on screen: the box comes alone.
box=$(window '^Corvane$')
# shellcheck disable=SC2046
shoot corvane-linux-error-box $(around "$box")
xdotool windowfocus --sync "$box" key Return
main=$(window '^FormCorvane$')
# shellcheck disable=SC2046
shoot corvane-linux-window-kept-open $(around "$main")
xdotool windowclose "$main"

echo "== Corvane.exe under Wine" >&2
# Big5 as the system code page, as on the callers' systems. The window's font drawn by one that
# holds both the Chinese captions and Latin text; the Chinese fonts Wine links to the box's font
# (the button's caption), by the same.
locale -a | grep -qix 'zh_TW.utf8' || localedef -i zh_TW -f UTF-8 zh_TW.UTF-8
export LC_ALL=zh_TW.UTF-8
# Wine itself may fail to start on a loaded machine: the launcher starts it again, once.
wine=$PWD/tests/support/wine-launcher.sh
"$wine" wineboot -i >/dev/null 2>&1
for face in "MS Sans Serif" "PMingLiU" "SimSun"; do
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v "$face" /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
done
lane "$WINEPREFIX/drive_c/POS/Lane1" "$exe"
# A Wine desktop draws the windows' frames as Windows does; the window is at 355,198 in it.
(cd "$work" && "$wine" explorer /desktop=Corvane,800x540 'C:\POS\Lane1\Corvane.exe' 8800123 1000 \
    4321 >/dev/null 2>&1) &
pids+=($!)
desktop=$(window 'Wine desktop$')
box=$(window '^Corvane$')
# shellcheck disable=SC2046
shoot corvane-windows-error-box $(around "$desktop" 0)
xdotool windowfocus --sync "$box" key Return
window '^FormCorvane$' >/dev/null
# shellcheck disable=SC2046
shoot corvane-windows-window-kept-open $(around "$desktop" 0)
