#!/bin/sh
# A 10-page 300 dpi colour feeder job (A4) from the simulated scanner, once
# through SANE's scanimage -> libsane-vxica.so -> icascan (the Image Capture
# module) and once through lldscan --uri (the scan manager library alone),
# each run RUNS times (default 3); the medians of the wall times side by side
# and icascan's peak resident memory.
#
#   bench/icascan_scanimage.sh
#
# Targets: scanimage at most 1.15 times lldscan's wall time, icascan at most
# 128 MiB. The exit status is 1 when a target is missed.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${VX_BENCH_BUILD:-build/bench-release}
RUNS=${RUNS:-3}
PAGES=10
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "${VX_JOBS:-6}" --target icascan sane-vxica scansim_server lldscan >/dev/null

WORK=$(mktemp -d)
SERVER=""
stop_server() {
    if [ -n "$SERVER" ]; then
        exec 9>&-            # the simulator ends when its input closes
        wait "$SERVER" 2>/dev/null || true
        SERVER=""
    fi
}
trap 'stop_server; rm -rf "$WORK"' EXIT
mkfifo "$WORK/in"

# A simulator with a full feeder (a feeder job takes its sheets out).
start_server() {
    stop_server
    "$BUILD/tests/scansim/scansim_server" "$PAGES" <"$WORK/in" >"$WORK/addr" 2>/dev/null &
    SERVER=$!
    exec 9>"$WORK/in"
    while [ "$(wc -l <"$WORK/addr")" -lt 1 ]; do sleep 0.05; done
    read -r ADDR PORT <"$WORK/addr"
}

mkdir -p "$WORK/sane.d"
echo vxica >"$WORK/sane.d/dll.conf"

now() { date +%s.%N; }

sane_run() {
    start_server
    printf 'module %s\ndiscover-network no\nnet %s:%s KS785ADN Series\n' \
        "$ROOT/$BUILD/mac_Scanner/ica/icascan" "$ADDR" "$PORT" >"$WORK/sane.d/vxica.conf"
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    start=$(now)
    (cd "$WORK/out" && SANE_CONFIG_DIR="$WORK/sane.d" \
        LD_LIBRARY_PATH="$ROOT/$BUILD/platform/ica/sane" ICASCAN_LOG=1 \
        scanimage -d "vxica:net:$ADDR:$PORT" --format=pnm --batch=page%d.pnm --source ADF \
        --mode Color --resolution 300 -x 210 -y 297 >/dev/null 2>"$WORK/sane.log")
    end=$(now)
    pages=$(ls "$WORK/out" | wc -l)
    [ "$pages" -eq "$PAGES" ] || { echo "scanimage wrote $pages pages" >&2; tail "$WORK/sane.log" >&2; exit 1; }
    sed -n 's/.*peak memory: \([0-9]*\) KiB.*/\1/p' "$WORK/sane.log" >>"$WORK/rss"
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >>"$WORK/sane.times"
}

lld_run() {
    start_server
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    start=$(now)
    "$BUILD/mac_Scanner/lldscan/lldscan" --uri "net://$ADDR:$PORT" --model "KS785ADN Series" \
        --source adf --mode color --res 300 --paper a4 --out "$WORK/out" >/dev/null 2>&1
    end=$(now)
    pages=$(ls "$WORK/out" | wc -l)
    [ "$pages" -eq "$PAGES" ] || { echo "lldscan wrote $pages pages" >&2; exit 1; }
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' >>"$WORK/lld.times"
}

i=0
while [ "$i" -lt "$RUNS" ]; do
    sane_run
    lld_run
    i=$((i + 1))
done
stop_server

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
sane=$(median "$WORK/sane.times")
lld=$(median "$WORK/lld.times")
rss=$(sort -n "$WORK/rss" | tail -n 1)
awk -v s="$sane" -v l="$lld" -v r="$rss" -v n="$RUNS" 'BEGIN {
    ratio = s / l
    printf "%d pages, 300 dpi colour, A4, feeder; median of %d runs\n", 10, n
    printf "  scanimage -> icascan  %6.2f s\n", s
    printf "  lldscan --uri         %6.2f s\n", l
    printf "  ratio                 %6.3f   (target <= 1.15)\n", ratio
    printf "  icascan peak memory   %6.1f MiB (target <= 128)\n", r / 1024
    exit (ratio <= 1.15 && r <= 128 * 1024) ? 0 : 1
}'
