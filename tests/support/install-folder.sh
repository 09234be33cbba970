#!/bin/sh
# The installed folder: the program and the two modules it loads from beside itself, no more.
#   install-folder.sh CMAKE BUILD-FOLDER
set -eu
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$1" --install "$2" --prefix "$folder" >/dev/null
found=$(cd "$folder" && ls | tr '\n' ' ')
[ "$found" = "Corvane libCorvaneTls.so libCorvaneWindow.so " ] || { echo "installed: $found" >&2; exit 1; }
