#!/bin/sh
# Peak resident memory and wall time per page of gdifilter at 600 and 1200 dpi
# on a text page, an image page, a transparency page (constant alpha, soft
# mask, blend mode, shadings) and a 120-page text document, side by side with
# Ghostscript rendering the same pages to 1-bit pbmraw (the raster half of a
# Ghostscript print road), in one run.
#
#   bench/gdifilter_memory.sh
#
# The documents are the printer-stream test's (gdifilter_golden_test keeps
# them with VX_GOLDEN_KEEP=1); needs gs and mutool.
set -eu
cd "$(dirname "$0")/.."
BUILD=${VX_BENCH_BUILD:-build/bench-release}
TEST_BUILD=${VX_TEST_BUILD:-build/asan}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target gdifilter >/dev/null
cmake --build "$TEST_BUILD" --target gdifilter_golden_test gdifilter >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
DOCS=$(VX_GOLDEN_KEEP=1 VX_SOURCE_DIR="$PWD" "$TEST_BUILD/print/gdifilter/gdifilter_golden_test" \
    --gtest_filter='*SampleSmall' | sed -n 's/^GOLDEN documents in //p')
for d in text image transparency; do cp "$DOCS/$d.pdf" "$WORK/"; done
rm -rf "$(dirname "$DOCS")"
set --
i=0
while [ "$i" -lt 120 ]; do set -- "$@" "$WORK/text.pdf"; i=$((i + 1)); done
mutool merge -o "$WORK/doc120.pdf" "$@"

measure() {  # label pages command...
    label=$1 pages=$2
    shift 2
    /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null 2>&1
    read -r wall rss <"$WORK/time"
    awk -v l="$label" -v w="$wall" -v r="$rss" -v n="$pages" \
        'BEGIN { printf "  %-10s %7.3f s/page %6d MiB peak\n", l, w / n, r / 1024 }'
}

echo "$(nproc) cores"
for doc in text image transparency doc120; do
    pages=1
    [ "$doc" = doc120 ] && pages=120
    for dpi in 600 1200; do
        if [ "$dpi" = 600 ]; then ppd=Varnix_KR8555.ppd opt=""; else ppd=Varnix_KS785-N.ppd opt=DPI1200=True; fi
        echo "$doc, $dpi dpi"
        mkdir -p "$WORK/root"
        measure gdifilter "$pages" env PPD="print/gdifilter/ppd/$ppd" VX_ROOT="$WORK/root" \
            FINAL_CONTENT_TYPE=application/vnd.cups-pdf "$BUILD/print/gdifilter/gdifilter" \
            1 bench bench 1 "$opt" "$WORK/$doc.pdf"
        measure gs "$pages" gs -q -dBATCH -dSAFER -dNOPAUSE -sDEVICE=pbmraw -r"$dpi" \
            -sOutputFile=/dev/null "$WORK/$doc.pdf"
    done
done
