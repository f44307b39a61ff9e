#!/bin/sh
# Runs a program on an X display of two screens side by side: 1280 x 800 at
# (0, 0) and 1024 x 768 at (1280, 0), joined by Xinerama.
#
#   twoscreens.sh PROGRAM [ARGUMENTS...]
#
# Run it inside a display (tests/common/xserver-run.sh): Xephyr shows its two screens as
# windows there.  Xvfb alone cannot do this: its Xinerama heads all sit at
# (0, 0), and Qt reads RandR outputs, of which it has one.  Without RandR,
# Qt takes Xinerama's heads as its screens.  Without Xephyr the program runs
# on the display as it is (one screen; the two-screen cases skip).
set -u

if ! command -v Xephyr >/dev/null 2>&1; then
    echo "twoscreens.sh: Xephyr is not installed; running on the display as it is" >&2
    exec "$@"
fi

work=$(mktemp -d) || exit 1
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# -displayfd picks a free display number and writes it once the server
# listens; no TCP, and the cookie of a fresh authority file.
auth="$work/auth"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server takes every cookie of the file, whatever display it names.
xauth -f "$auth" add ":0" . "$cookie" >/dev/null 2>&1
Xephyr -displayfd 3 -nolisten tcp -auth "$auth" -noreset +xinerama -extension RANDR \
    -screen 1280x800 -origin 1280,0 -screen 1024x768 3>"$work/display" >"$work/log" 2>&1 &
server=$!

number=
tries=0
while [ -z "$number" ] && [ $tries -lt 100 ]; do
    if ! kill -0 "$server" 2>/dev/null; then
        break
    fi
    number=$(head -n1 "$work/display" 2>/dev/null)
    [ -n "$number" ] || sleep 0.1
    tries=$((tries + 1))
done
if [ -z "$number" ]; then
    echo "twoscreens.sh: Xephyr did not start:" >&2
    cat "$work/log" >&2
    exit 1
fi
xauth -f "$auth" add ":$number" . "$cookie" >/dev/null 2>&1

XAUTHORITY="$auth" DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@"
exit $?
