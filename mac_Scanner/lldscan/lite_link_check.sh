#!/bin/sh
# lite_link_check.sh PROGRAM LIBRARY...: fails when the program of the second
# build of the scanner library needs an OpenCV library, or when an object of
# one of its libraries refers to a document-image algorithm or to OpenCV.
set -eu
program=$1
shift
status=0
needed=$(readelf -d "$program" | grep NEEDED || true)
if echo "$needed" | grep -i opencv; then
    echo "$program needs OpenCV"
    status=1
fi
for lib in "$@"; do
    refs=$(nm -C --undefined-only "$lib" | grep -E \
        'CImageEffect::(AutoCrop|AutoRotate|IDCardScan|DetectBlankPage|DetectColor|ColorCorrection|FillHole|RemoveNoise)|myScale|noiseRemove|cv::' ||
        true)
    if [ -n "$refs" ]; then
        echo "$refs"
        echo "$lib refers to the document-image algorithms"
        status=1
    fi
done
# The check must have looked at something: the full build's program does
# need OpenCV, so an empty NEEDED list means readelf saw no program.
[ -n "$needed" ] || { echo "no dynamic section in $program"; status=1; }
exit $status
