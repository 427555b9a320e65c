#!/bin/sh
# Deskew side by side with unpaper on the same synthetic 300-dpi A4 pages
# (a sheet turned by a random angle in -10..10 degrees, text, noise):
# mean and worst angle error and time per page of both tools.
# Usage: bench/docimage_vs_unpaper.sh BUILD_DIR [PAGES] [SEED]
#        (BUILD_DIR: a build without sanitizers, with docimage_compare built)
# unpaper is installed here, for this comparison only.
set -eu
BUILD=${1:?build dir}
PAGES=${2:-20}
SEED=${3:-1}
TOOL="$BUILD/bench/docimage_compare"
if ! command -v unpaper >/dev/null 2>&1; then
    apt-get install -y unpaper >/dev/null 2>&1 ||
        { apt-get update >/dev/null && apt-get install -y unpaper >/dev/null; }
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

"$TOOL" write "$WORK" "$PAGES" "$SEED"
"$TOOL" measure "$WORK" >"$WORK/ours.txt"

# unpaper: only its mask scan and deskew (the filters would change the page
# and cost time), a scan range wide enough for 10 degrees. It reports the
# rotation it applies in radians, counter-clockwise positive like truth.txt.
: >"$WORK/unpaper.txt"
while read -r name want; do
    start=$(date +%s%N)
    log=$(unpaper -v --overwrite --no-blackfilter --no-noisefilter --no-blurfilter \
        --no-grayfilter --deskew-scan-range 12 --deskew-scan-deviation 5 \
        "$WORK/$name" "$WORK/out_$name" 2>&1 || true)
    end=$(date +%s%N)
    rad=$(printf '%s\n' "$log" | sed -n 's/^rotate ([0-9,]*): \(-\{0,1\}[0-9.]*\).*/\1/p' | head -n 1)
    echo "$name ${rad:-fail} $(( (end - start) / 1000000 ))" >>"$WORK/unpaper.txt"
done <"$WORK/truth.txt"

awk '
    FILENAME ~ /truth/   { want[$1] = $2; n++ }
    function small(a) { return a <= 3 && a >= -3 }
    FILENAME ~ /ours/    { if ($2 == "fail") ofail++; else { e = $2 - want[$1]; if (e < 0) e = -e;
                             osum += e; if (e > omax) omax = e; on++;
                             if (small(want[$1])) { os += e; osn++ } }; otime += $3; ocrop += $4 }
    FILENAME ~ /unpaper/ { if ($2 == "fail") ufail++; else { d = $2 * 180 / 3.14159265358979;
                             e = d - want[$1]; if (e < 0) e = -e; usum += e; if (e > umax) umax = e; un++;
                             if (small(want[$1])) { us += e; usn++ } };
                           utime += $3 }
    END {
        printf "pages: %d (300 dpi A4, angles uniform in -10..10 degrees)\n", n
        printf "ours:    mean error %.3f deg, worst %.3f deg, failures %d, deskew %.1f ms/page, crop %.1f ms/page\n",
               on ? osum / on : 0, omax, ofail + 0, otime / n, ocrop / n
        printf "unpaper: mean error %.3f deg, worst %.3f deg, failures %d, %.1f ms/page (deskew, whole run)\n",
               un ? usum / un : 0, umax, ufail + 0, utime / n
        printf "pages within 3 degrees (%d): mean error ours %.3f deg, unpaper %.3f deg\n",
               osn, osn ? os / osn : 0, usn ? us / usn : 0
        if (otime > 0) printf "speed: ours %.1fx faster\n", utime / otime
    }' "$WORK/truth.txt" "$WORK/ours.txt" "$WORK/unpaper.txt"
