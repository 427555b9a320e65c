// The A3 engine's page geometry, as pure functions: how much a page is
// turned, where a feeder page sits in the window, and which margins the edge
// erase whitens. Used by the page fitting (a3pageadjust.cpp).
#pragma once

#include "mac_Scanner/imageeffect/imageinfo.h"
#include "mac_Scanner/swlld/core/lldtypes.h"

namespace a3page {

// Side codes of a page, from its record in the from-device pool.
enum Side : int
{
    kSideFront = 1, // flatbed, or the front of a one-sided sheet
    kSideFeeder = 2,
    kSideBack = 3,
};

// Degrees counter-clockwise the page is turned: from the host's document
// orientation (1 to 4; 0 none), the side and the page-flip mode, plus the
// host's own turn (ImageRotateVal 1, 2, 3: 270, 180, 90 more).
int RotationFor(const tagScanParameter& p, int scanSrc, int side);

// Pixels skipped at the left of every row: a feeder page wider than the
// window is centred in it; a narrower one, and every flatbed page, keeps its
// left edge.
unsigned int CentreSkip(int scanSrc, unsigned int inWidth, unsigned int outWidth);

// The edge-erase widths (pixels) of a fitted page of outW x outH from an
// input of inW x inH, at `res` dpi. A black-and-white feeder page shorter
// (narrower) than the window also has its white padding erased with the
// bottom (right) margin, unless the page was scaled. A host turn
// (ImageRotateVal 1 to 3) moves the widths as given to the turned sides.
St_EdgeEraseLen PageEdgeErase(const tagScanParameter& p, int res, int colorMode, int scanSrc,
                              unsigned int inW, unsigned int inH, unsigned int outW,
                              unsigned int outH, bool scaled);

} // namespace a3page
