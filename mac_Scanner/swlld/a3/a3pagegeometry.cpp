/*
 * Computes how far a page is turned, how many pixels its rows skip at the left and how wide the
 * whitened margins are. RotationFor adds the host's turn to the one for orientation and side.
 * PageEdgeErase takes its widths from pageassembly::EdgeErasePixels, then either moves them with
 * the host's turn or widens them over padding. The functions keep no state, so they can be called
 * in any order.
 */
#include "mac_Scanner/swlld/a3/a3pagegeometry.h"

#include "mac_Scanner/swlld/page/pageassembly.h"

namespace a3page {

int RotationFor(const tagScanParameter& p, int scanSrc, int side)
{
    static const int kFirst[4] = {270, 90, 0, 180};  // flatbed and one-sided feeder pages
    static const int kSecond[4] = {90, 270, 0, 180}; // other feeder pages
    int rot = 0;
    const int o = p.DocumentOrientation;
    if (o >= 1 && o <= 4) {
        if (scanSrc == SCANSRC_FLATBED || side == kSideFront) {
            rot = kFirst[o - 1];
        } else if (side == kSideBack) {
            // Orientations 1 and 2 get the turn opposite to a front's with flip modes 1 and 2;
            // orientations 3 and 4 get it with any mode except 3 and 4.
            const bool flip12 = p.PageFlipMode == 1 || p.PageFlipMode == 2;
            const bool flip34 = p.PageFlipMode == 3 || p.PageFlipMode == 4;
            switch (o) {
            case 1:
                rot = flip12 ? 90 : 270;
                break;
            case 2:
                rot = flip12 ? 270 : 90;
                break;
            case 3:
                rot = flip34 ? 0 : 180;
                break;
            default:
                rot = flip34 ? 180 : 0;
                break;
            }
        } else {
            rot = kSecond[o - 1];
        }
    }
    static const int kTurn[4] = {0, 270, 180, 90};
    // A front with orientation 1 has 270; value 3 adds 90, and the modulo brings 360 back to 0.
    if (p.ImageRotateVal >= 1 && p.ImageRotateVal <= 3)
        rot = (rot + kTurn[p.ImageRotateVal]) % 360;
    return rot;
}

unsigned int CentreSkip(int scanSrc, unsigned int inWidth, unsigned int outWidth)
{
    // The comparison guards the unsigned subtraction, which would wrap for a narrower page.
    return scanSrc != SCANSRC_FLATBED && inWidth > outWidth ? (inWidth - outWidth) / 2 : 0;
}

St_EdgeEraseLen PageEdgeErase(const tagScanParameter& p, int res, int colorMode, int scanSrc,
                              unsigned int inW, unsigned int inH, unsigned int outW,
                              unsigned int outH, bool scaled)
{
    const St_EdgeEraseLen base = pageassembly::EdgeErasePixels(p, res);
    St_EdgeEraseLen t = base;
    switch (p.ImageRotateVal) {
    case 1:
        t.left = base.bottom;
        t.right = base.top;
        t.top = base.left;
        t.bottom = base.right;
        return t;
    case 2:
        t.left = base.right;
        t.right = base.left;
        t.top = base.bottom;
        t.bottom = base.top;
        return t;
    case 3:
        t.left = base.top;
        t.right = base.bottom;
        t.top = base.right;
        t.bottom = base.left;
        return t;
    default:
        break;
    }
    // Turned pages have returned above, so padding is added to the margins of unturned pages
    // alone.
    if (colorMode == LLD_COLOR_BW && scanSrc != SCANSRC_FLATBED && !scaled) {
        if (inH < outH)
            t.bottom += static_cast<std::int32_t>(outH - inH);
        if (inW < outW)
            t.right += static_cast<std::int32_t>(outW - inW);
    }
    return t;
}

} // namespace a3page
