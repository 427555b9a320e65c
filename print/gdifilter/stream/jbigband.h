// JBIG band encoder of the printer data stream.
//
// A halftoned page (1 or 2 bits a pixel; a 2-bit page is coded as one bit
// plane of twice the width) goes to the printer as bands of at most 256 lines.
// Each band is coded as its own one-stripe bi-level image with the ITU-T T.82
// lowest-resolution-layer coder: two-line template, typical prediction
// (TPBON), no adaptive template moves, no bi-level image header. Each band is
// preceded by a 48-byte band header record (a GDI command record, fields least
// significant byte first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "print/gdifilter/stream/jobstate.h"

namespace gdi {

// Band parameters, field names as logged.
struct JBIG_BIH
{
    std::uint8_t ParamDl = 0xFF;
    std::uint8_t ParamD = 0;
    std::uint8_t ParamP = 1;
    std::uint8_t ParamReserved = 0;
    std::uint64_t ParamImgWidth = 0;  // bits of one raster line
    std::uint64_t ParamImgHeight = 0; // lines
    std::uint64_t ParamL0 = 256;      // lines per stripe
    std::uint8_t ParamMx = 0;
    std::uint8_t ParamMy = 0;
    std::uint8_t ParamOrder = 3;
    std::uint8_t ParamOption = 0x58;
};

inline constexpr std::size_t kBandLines = 256;
inline constexpr std::size_t kBandHeaderSize = 48;

// Receives encoder output in order, in pieces of at most 4096 bytes.
using JbigSink = std::function<void(const std::uint8_t* bytes, std::size_t length)>;

// Codes a bi-level raster (rows of (width + 7) / 8 bytes, most significant bit
// = leftmost pixel, 1 = black; bits past the width are ignored) as stripes of
// L0 lines: each stripe's coded data, closed by FF 02. Height 0 codes nothing.
// Always true.
bool JbigEncodeStripes(std::size_t width, std::size_t height, std::size_t l0,
                       const std::uint8_t* raster, const JbigSink& sink);

// The same, appending the stripe data to `out` (the band encoder's fast path).
void JbigEncodeStripesTo(std::size_t width, std::size_t height, std::size_t l0,
                         const std::uint8_t* raster, std::vector<std::uint8_t>* out);

// Appends a piece of band data to the band data buffer.
void JbigBandSink(std::vector<std::uint8_t>* bandData, const std::uint8_t* bytes,
                  std::size_t length);

// Logs the band parameters and codes the band (width ParamImgWidth, height
// ParamImgHeight, stripes of ParamL0 lines) into *bandData. 0 without a raster.
int DumpJbigBih(JobState& job, const std::uint8_t* bandRaster, const JBIG_BIH& bih,
                std::vector<std::uint8_t>* bandData);

// The 48-byte band header of band `index` whose coded data is `n` bytes.
// `bandWidth` is the band's width in pixels.
std::vector<std::uint8_t> MakeBandHeader(const JBIG_BIH& bih, std::uint32_t bandWidth,
                                         std::uint32_t n, std::uint32_t index);

// Cuts the page into bands and appends every band (platform 2: header and
// data; platforms 1 and 3: the whole page as one stripe without header) to
// *out. The page has ParamImgHeight lines of ParamImgWidth / 8 bytes; pageBytes
// bounds what is read. `bandWidth` is the width for the band headers. Keeps
// the 8-bit sum of the coded bytes plus ESC FF "-12345X" in job.imageChecksum.
// Bands are coded on up to `threads` threads (0: CodingThreadCount()); the bytes and
// their order do not depend on it. Returns the bytes appended; throws
// std::bad_alloc when the buffers cannot grow and std::invalid_argument when
// the page is shorter than its parameters say.
std::size_t OutputJbigkitCompression(JobState& job, JBIG_BIH bih, std::uint32_t bandWidth,
                                     const std::uint8_t* page, std::size_t pageBytes,
                                     std::vector<std::uint8_t>* out, int platform,
                                     unsigned threads = 0);

} // namespace gdi
