#!/bin/sh
# Grabs the built standalone application's window as a PNG, on a display of its own and with a
# private home folder, so neither the user's settings nor another test's pointer get in.
#
#   tools/grab_standalone.sh <standalone executable> <output.png>
#
# Needs xvfb-run, xdotool and ImageMagick's import.
set -eu

if [ "${KG_GRAB_INNER:-}" != 1 ]; then
    [ $# -eq 2 ] || { echo "usage: $0 <standalone executable> <output.png>" >&2; exit 2; }
    exec env KG_GRAB_INNER=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

app=$1
out=$2
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT

HOME=$home XDG_CONFIG_HOME=$home/.config "$app" >/dev/null 2>&1 &
pid=$!

window=$(xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
# Let the first frames land (Xvfb has no vsync); KG_GRAB_DELAY seconds, 6 unless set.
sleep "${KG_GRAB_DELAY:-6}"
import -window "$window" "$out"
echo "wrote $out"
