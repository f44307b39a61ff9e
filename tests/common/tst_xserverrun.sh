#!/bin/sh
# Display tests started together each get a server of their own.
#
#   tst_xserverrun.sh LAUNCHER [COUNT]
#
# Starts COUNT (6) runs of LAUNCHER at once; each run's program notes its
# display and waits until every run has noted one, so that all servers live
# at the same time.  Every run must reach a server that listens, and no two
# may share one.  Exit 77 (skipped) without Xvfb.
set -u

launcher=$1
count=${2:-6}
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "tst_xserverrun.sh: Xvfb is not installed" >&2
    exit 77
fi

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# The program each run starts: its display's number into a file of its
# own, then the wait for the others (at most 120 s).  A run that ended
# before all had noted theirs failed: it counts as arrived.
cat >"$work/probe.sh" <<'EOF'
#!/bin/sh
dir=$1
count=$2
number=${DISPLAY#:}
number=${number%%.*}
if [ ! -S "/tmp/.X11-unix/X$number" ]; then
    echo "probe: no server listens on $DISPLAY" >&2
    exit 1
fi
echo "$number" >"$dir/noted.$$"
tries=0
while [ "$(ls "$dir" | grep -c '^noted\.\|^ended\.')" -lt "$count" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 1200 ]; then
        echo "probe: the other runs did not start" >&2
        exit 1
    fi
    sleep 0.1
done
# Still there once all have started.
[ -S "/tmp/.X11-unix/X$number" ] || exit 1
exit 0
EOF

i=0
pids=
while [ $i -lt "$count" ]; do
    (
        sh "$launcher" sh "$work/probe.sh" "$work" "$count" >"$work/out.$i" 2>&1
        status=$?
        touch "$work/ended.$i"
        exit $status
    ) &
    pids="$pids $!"
    i=$((i + 1))
done
failed=0
i=0
for pid in $pids; do
    if ! wait "$pid"; then
        echo "run $i failed:" >&2
        cat "$work/out.$i" >&2
        failed=1
    fi
    i=$((i + 1))
done
noted=$(cat "$work"/noted.* 2>/dev/null | sort)
distinct=$(printf '%s\n' "$noted" | sort -u | grep -c .)
echo "displays: $(echo $noted)"
if [ "$distinct" -ne "$count" ]; then
    echo "tst_xserverrun.sh: $count runs reached $distinct distinct displays" >&2
    failed=1
fi
exit $failed
