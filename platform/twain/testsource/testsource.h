// The data source the source manager's and the test host's tests load: a
// bundle ("*.ds") that scans generated pages on a worker thread and hands
// them over by memory transfer, as a scanner's data source does. Test code
// only, never installed.
//
// Its bundle's Info.plist sets it up (every key optional):
//   VXTestProductName   ProductName of its identity ("VX Test Source")
//   VXTestPages         pages of one scan (2)
//   VXTestWidth, VXTestHeight   page size in pixels (45 x 23)
//   VXTestCloseRequest  "1": enabling sends MSG_CLOSEDSREQ instead of scanning
//   VXTestForgetId      "1": the identity's Id is not kept after MSG_OPENDS,
//                       so the source manager must know it by its name
//
// Triplets: DAT_IDENTITY (GET, OPENDS, CLOSEDS), DAT_STATUS, DAT_USERINTERFACE
// (ENABLEDS starts the scan thread, which sends MSG_XFERREADY from that
// thread; DISABLEDS), DAT_CAPABILITY (below), DAT_SETUPMEMXFER, DAT_IMAGEINFO,
// DAT_IMAGELAYOUT (GET), DAT_IMAGEMEMXFER (pointer or handle memory),
// DAT_PENDINGXFERS (GET, ENDXFER, RESET), and DG_CONTROL / DAT_CUSTOMBASE /
// MSG_GET, which copies the host's bundle identifier, as the source manager
// tells it, into a char[256]. After the last page's MSG_ENDXFER it sends
// MSG_CLOSEDSREQ, as this package's data source does.
// Capabilities: ICAP_PIXELTYPE (EN UINT16 {0, 1, 2}, SET one value),
// ICAP_XRESOLUTION and ICAP_YRESOLUTION (EN FIX32 {75, 150, 300}, SET one
// value), CAP_XFERCOUNT (OV INT16; SET n > 0 scans n pages, -1 the default),
// ICAP_XFERMECH (OV UINT16 2), CAP_SUPPORTEDCAPS (AR UINT16); others BADCAP.
// Rows are padded to a multiple of 4 bytes.
#pragma once

#include <cstdint>

namespace vxtestsource {

// Sample c (0 red, 1 green, 2 blue; 0 for gray) of pixel x, y of page
// (1-based) in pixel type 1 (gray) or 2 (RGB).
inline std::uint8_t Sample(int pixelType, int page, int x, int y, int c)
{
    if (pixelType == 1)
        return std::uint8_t((x * 3 + y * 5 + page * 40) & 0xFF);
    const int v[3] = {x * 7, y * 11, page * 60 + x + y};
    return std::uint8_t(v[c] & 0xFF);
}

// Black-and-white pages: 1 bit a pixel, 1 = white (chocolate), leftmost pixel
// in the top bit.
inline bool White(int page, int x, int y) { return ((x / 4 + y / 3 + page) & 1) != 0; }

} // namespace vxtestsource
