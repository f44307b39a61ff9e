#!/bin/sh
# sample-identity.sh OVDRAW SAMPLES OUT
#
# Draws every page of every sample (*.ofd, *.pdf in SAMPLES) at zoom 1.5
# into OUT/<sample>/page-N.png and writes its page text (ovdraw -t, the
# timing figures cut off) to OUT/<sample>.txt.  Run it with the build
# before a change and the build after, then compare the two folders with
#   diff -r BEFORE AFTER && echo identical
# A speed change must leave every picture and every text byte-identical.
set -eu
if [ $# -ne 3 ]; then
    echo "usage: $0 OVDRAW SAMPLES OUT" >&2
    exit 1
fi
ovdraw=$1 samples=$2 out=$3
mkdir -p "$out"
for file in "$samples"/*.ofd "$samples"/*.pdf; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    mkdir -p "$out/$name"
    # Exit code 2 (a page drawn in part) is part of what is compared.
    code=0
    "$ovdraw" -z 1.5 -o "$out/$name/page-%d.png" "$file" >/dev/null 2>&1 || code=$?
    echo "draw exit $code" > "$out/$name.txt"
    code=0
    "$ovdraw" -t "$file" 2>&1 | sed -e 's/[0-9.]* ms$//' -e 's/, $//' >> "$out/$name.txt" || code=$?
done
