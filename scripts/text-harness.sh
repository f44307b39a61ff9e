#!/bin/bash
# Prints the page text of every sample (OFD and PDF) through `ovdraw -t`,
# one file per page, so that a change of the reading order can be read as
# a diff against a set taken before it.
#
#   scripts/text-harness.sh OVDRAW OUTDIR [SAMPLES]
#   diff -ru before/ after/
#
# Timings are left out of the files: only the text is compared.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 OVDRAW OUTDIR [SAMPLES]" >&2
    exit 2
fi
ovdraw=$1
out=$2
samples=${3:-${MIRVEX_SAMPLES:-$(dirname "$0")/../../shared/samples}}
mkdir -p "$out"
for f in "$samples"/*.ofd "$samples"/*.pdf; do
    [ -e "$f" ] || continue
    name=$(basename "$f")
    # ovdraw prints a page's text, then "page N: ..." closing it.
    QT_QPA_PLATFORM=offscreen "$ovdraw" -t "$f" 2>"$out/$name.err" |
        awk -v dir="$out" -v name="$name" '
            /^page [0-9]+: / {
                n = $2; sub(":", "", n)
                file = sprintf("%s/%s-p%03d.txt", dir, name, n)
                printf "%s", buf > file
                if ($3 == "failed,") print "(failed)" > file
                close(file); buf = ""; next
            }
            /^pages: [0-9]+, total:/ { next }
            { buf = buf $0 "\n" }' || true
    [ -s "$out/$name.err" ] || rm -f "$out/$name.err"
done
echo "page texts in $out: $(ls "$out" | grep -c '\.txt$')"
