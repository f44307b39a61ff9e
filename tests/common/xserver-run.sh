#!/bin/sh
# Runs a program on an X server of its own, started for it and ended after
# it, and exits with the program's status:
#
#   xserver-run.sh [-screen WIDTHxHEIGHTxDEPTH] PROGRAM [ARGUMENTS...]
#
# The screen defaults to 1280x800x24, at 96 dpi.  Xvfb takes its display
# number itself (-displayfd) and says which once it listens: a number found
# free by looking, as "xvfb-run -a" does, can be taken by another test
# starting at the same moment, and then both talk to one server or the
# second finds none.  No TCP; with xauth, the cookie of a fresh authority
# file.
set -u

screen=1280x800x24
if [ "${1:-}" = "-screen" ]; then
    screen=$2
    shift 2
fi
if [ $# -eq 0 ]; then
    echo "usage: xserver-run.sh [-screen WxHxD] PROGRAM [ARGUMENTS...]" >&2
    exit 2
fi

work=$(mktemp -d) || exit 1
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

auth=
if command -v xauth >/dev/null 2>&1; then
    auth="$work/auth"
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    # The server takes every cookie of the file, whatever display it names.
    xauth -f "$auth" add ":0" . "$cookie" >/dev/null 2>&1
fi

# The server writes its number into the pipe once it accepts clients; a
# server that fails closes the pipe unwritten.  -noreset: by default the
# server starts over when its last client leaves, and a program starting
# in that moment is refused ("could not connect to display"), as a test
# that runs one program after another meets on a loaded machine.
mkfifo "$work/display" || exit 1
if [ -n "$auth" ]; then
    Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$auth" -screen 0 "$screen" -dpi 96 \
        3>"$work/display" >"$work/log" 2>&1 &
else
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$screen" -dpi 96 \
        3>"$work/display" >"$work/log" 2>&1 &
fi
server=$!
number=
read -r number <"$work/display"
if [ -z "$number" ]; then
    echo "xserver-run.sh: Xvfb did not start:" >&2
    cat "$work/log" >&2
    exit 1
fi

if [ -n "$auth" ]; then
    xauth -f "$auth" add ":$number" . "$cookie" >/dev/null 2>&1
    XAUTHORITY="$auth"
    export XAUTHORITY
fi
DISPLAY=":$number"
export DISPLAY

# As the program and the plug-in run unless told otherwise (MXOpenGlChoice):
# without Qt's GLX integration, which opens the GL vendor library and the
# Mesa driver and closes them again before the leak report at exit (their
# allocations then read "<unknown module>"); nothing of ours draws with GL.
if [ -z "${QT_XCB_GL_INTEGRATION+set}" ]; then
    QT_XCB_GL_INTEGRATION=none
    export QT_XCB_GL_INTEGRATION
fi
# The X keyboard library's strndup calls are known to the sanitizer's
# strict string checks (tests/asan.supp); a caller's own suppressions file
# is left as it is.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    case "$ASAN_OPTIONS" in
    *suppressions=*) ;;
    *) ASAN_OPTIONS="$ASAN_OPTIONS:suppressions=$(cd "$(dirname "$0")/.." && pwd)/asan.supp"
       export ASAN_OPTIONS ;;
    esac
fi
"$@"
status=$?
exit $status
