#!/bin/sh
# Side-by-side figures for the page-render entry: our benchmark, then
# `mutool draw -r 600 -c gray` on the same two pages (wall time and peak RSS).
# Usage: bench/gdirender_mutool.sh BUILD_DIR   (a build without sanitizers)
set -eu
BUILD=${1:?build dir}
BENCH="$BUILD/bench/gdirender_bench"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BENCH" --write-pdfs="$WORK"
"$BENCH" --benchmark_filter='/600'
for page in text image; do
    for run in 1 2 3; do
        /usr/bin/time -f "mutool $page.pdf: %e s wall, %M KB max RSS" \
            mutool draw -q -r 600 -c gray -o "$WORK/$page.pgm" "$WORK/$page.pdf" 1 2>&1 |
            grep '^mutool'
    done
done
