// The mono colour module: turns one page of 8-bit gray (255 white, 0 black)
// into the packed 1-bit or 2-bit output the band encoder compresses. A density
// curve chosen by the toner settings and a tone table chosen by the resolution
// map each pixel to an amount of toner (0 none, 255 full); an ordered-dither
// threshold screen chosen by resolution and depth turns it into output levels,
// packed most significant bits first (the leftmost pixel in the top bits;
// 1 bit: 1 = toner; 2 bits: 0 none to 3 full).
//
// The module keeps no mutable state per call, so pages can run in parallel.
// Its log lines ("cms: ...") go to the LogFn a call is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/log.h"

namespace gdi {

// Source record: the page raster and its geometry.
struct CMS_srcData
{
    std::int32_t iStructVersion = 0; // the module sets 4097
    std::int32_t cbStructSize = 36;
    const std::uint8_t* ColorSrcData = nullptr;            // rows of InputDataLineByte bytes
    std::int32_t cbSize = 0;                               // bytes readable at ColorSrcData
    std::uint16_t InputDataX = 0, InputDataY = 0;          // origin on the page (screen phase)
    std::uint16_t InputDataWidth = 0, InputDataHeight = 0; // pixels
    std::int32_t InputDataLineByte = 0;
    std::int32_t reserved = 0;
};

struct CMS_Settings
{
    std::int32_t iStructVersion = 0;
    std::int32_t cbStructSize = 18;
    std::uint16_t paperCode = 0; // not used by the module
    std::uint8_t DpiMode = 0;    // 1: 1200-dpi tables; else 600 dpi
    std::uint8_t BitMode = 0;    // 0: 1 bit, 1: 2 bits, 3: 8 bits, other: 4 bits
    std::uint8_t TonerSaveMode = 0;
    std::uint8_t TonerDensityLevel = 7;
    std::int32_t reserved = 0;
};

struct CMS_dstData
{
    std::int32_t iStructVersion = 0;
    std::int32_t cbStructSize = 35;
    std::uint8_t* ColorDstData = nullptr;
    std::int32_t cbSize = 0; // bytes at ColorDstData; set to the size needed when short
    std::uint16_t OutputDataX = 0, OutputDatay = 0, OutputDataWidth = 0, OutputDataHeight = 0;
    std::uint16_t OutputDataLineByte = 0; // set by the module
    std::uint8_t OutputBitMode = 0;
    std::int32_t reserved = 0;
};

// Error codes of GDIPrintCMSmain.
enum CmsResult : int
{
    kCmsOk = 0,
    kCmsBadLineBytes = -1, // InputDataLineByte 0 or shorter than a row
    kCmsBadWidth = -3,     // width 0 or not a multiple of 8
    kCmsBadHeight = -4,    // height 0
    kCmsBadOrigin = -5,    // InputDataX or InputDataY above 40819
    kCmsNoMemory = -9,     // destination too small (cbSize = size needed) or no memory
    kCmsNullInput = -10,   // a missing record or buffer, or a source shorter than its rows
};

inline constexpr std::uint32_t kCmsVersion = 0x01000106;

std::uint32_t GetCmsVersion();
int GDIPrintCMSmain(CMS_srcData* src, CMS_Settings* settings, CMS_dstData* dst);
// The same, with the module's debug lines going to `log`.
int GDIPrintCMSmain(CMS_srcData* src, CMS_Settings* settings, CMS_dstData* dst,
                    const vx::LogFn& log);

// The two entry points as the job driver holds them.
using GetCmsVersionFn = std::uint32_t (*)();
using GDIPrintCMSmainFn = int (*)(CMS_srcData*, CMS_Settings*, CMS_dstData*);

// Tables. Density curve 1-5 (indexed by darkness = 255 - gray), tone table of
// 600 or 1200 dpi (indexed by the curve value), and the curve the settings pick.
const std::uint8_t* DensityCurve(int number);
const std::uint8_t* ToneTable(bool dpi1200);
int CurveNumberFor(const CMS_Settings& settings);

// A threshold screen: cell of width x height positions, `per` thresholds per
// position (1 for 1 bit, 3 for 2 bits), row by row, 1 to 255 each.
struct HalftoneScreen
{
    std::uint16_t width, height;
    std::uint8_t per;
    std::vector<std::uint8_t> thresholds;
    const std::uint8_t* At(unsigned row, unsigned col) const
    {
        return &thresholds[(std::size_t(row) * width + col) * per];
    }
};
// 1 or 2 bits; nullptr for any other depth.
const HalftoneScreen* SelectHalftoneScreen(bool dpi1200, int bits);

// Raw debug images of every page ("pSrc_W_H_0_bandimage.raw" in the temporary
// folder and "ht_single_8bit_W_H_0.raw" in the current folder): written only
// when asked for, created 0600 without following links. -1: from the
// environment variable GDIFILTER_DEBUG_IMAGES (1, yes, true, on); 0 off; 1 on.
void SetCmsDebugImages(int mode);
bool CmsDebugImagesEnabled();

} // namespace gdi
