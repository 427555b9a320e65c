#!/bin/sh
# Wall time and peak memory per page of gdifilter on the bundled sample PDF,
# side by side with Ghostscript's 600 dpi pbmraw output piped into foo2xqx,
# in one run. Installs ghostscript and printer-driver-foo2zjs when missing
# (only here: the build and the tests never need them).
#
#   bench/gdifilter_pipeline.sh [PAGES]     # default 20 pages
#
# gdifilter works inside each page on several threads; GDIFILTER_THREADS=N in
# the environment pins it to N (the output bytes do not depend on it).
set -eu
cd "$(dirname "$0")/.."
PAGES=${1:-20}
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if ! command -v gs >/dev/null || ! command -v foo2xqx >/dev/null; then
    $SUDO apt-get install -y -q --no-install-recommends ghostscript printer-driver-foo2zjs >/dev/null
fi
scripts/setup

BUILD=${VX_BENCH_BUILD:-build/bench-release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target gdifilter >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SAMPLE=print/gdifilter/samples/sample.pdf
set --
i=0
while [ "$i" -lt "$PAGES" ]; do set -- "$@" "$SAMPLE"; i=$((i + 1)); done
mutool merge -o "$WORK/job.pdf" "$@"
mkdir -p "$WORK/root"

# One run each; /usr/bin/time -f "%e %M": wall seconds, peak resident KiB
# (for a pipeline, the largest of its processes).
measure() {  # label shell-command
    /usr/bin/time -f "%e %M" -o "$WORK/time" sh -c "$2"
    read -r wall rss <"$WORK/time"
    awk -v l="$1" -v w="$wall" -v r="$rss" -v n="$PAGES" \
        'BEGIN { printf "%-30s %7.3f s/page %8d KiB peak  (%s s for %d pages)\n", l, w / n, r, w, n }'
}

GDI="VX_ROOT='$WORK/root' PRINTER=bench FINAL_CONTENT_TYPE=application/vnd.cups-pdf \
    '$BUILD/print/gdifilter/gdifilter' 1 bench bench 1"
GS="gs -q -dBATCH -dSAFER -dNOPAUSE -sDEVICE=pbmraw -r600 -sPAPERSIZE=a4 \
    -sOutputFile=- '$WORK/job.pdf' | foo2xqx -r600x600 -p9"

echo "A4 sample page x $PAGES, 600 dpi, $(nproc) cores"
PDF="'$WORK/job.pdf' 2>/dev/null"
measure "gdifilter 1 bit (KR8555)" "PPD=print/gdifilter/ppd/Varnix_KR8555.ppd $GDI '' $PDF >'$WORK/gdi1.prn'"
measure "gdifilter 2 bits (KS785-N)" "PPD=print/gdifilter/ppd/Varnix_KS785-N.ppd $GDI '' $PDF >'$WORK/gdi2.prn'"
# PageSize=A4 on the small-office models feeds long edge first: every page is turned.
measure "gdifilter 2 bits, A4 long edge" \
    "PPD=print/gdifilter/ppd/Varnix_KS785-N.ppd $GDI PageSize=A4 $PDF >'$WORK/gdi3.prn'"
measure "gs pbmraw | foo2xqx" "$GS >'$WORK/foo.prn'"
