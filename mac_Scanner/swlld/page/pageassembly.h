// The steps of page assembly that the protocol engines share: taking a
// chunk's bytes from the from-device pool, decoding a spooled JPEG page into
// the engine's page buffer, placing the page's rows into the window the host
// asked for, and the adjustments every engine runs on a fitted page (edge
// erase widths, background removal and, in the full build, the document-image
// steps) before it goes with its page record into the to-host pool.
//
// Pages are packed rows top-down: gray one byte a pixel, colour R,G,B; white
// is 0xFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mac_Scanner/imageeffect/imageeffect.h"
#include "mac_Scanner/imageeffect/imageinfo.h"
#include "mac_Scanner/imageeffect/scanlibvariant.h"
#include "mac_Scanner/swlld/core/datapoolfile.h"
#include "mac_Scanner/swlld/core/lldtypes.h"
#include "platform/base/log.h"

namespace pageassembly {

// Every chunk record in the from-device pool is 36 bytes, nine 32-bit words;
// the words both engines read are at the same places.
constexpr std::size_t kChunkRecordBytes = 36;
constexpr std::uint8_t kWhite = 0xFF;
constexpr std::uint16_t kNoThreshold = 0xFFFF; // ImageInfo::ThresholdOverride: none

// Reads up to `count` bytes of the chunk whose record was just taken, waiting
// for the writer while it is behind; stops early at the page's end or when
// `stopped` says so. *status receives the pool's last result (241 at the
// page's last bytes). Returns the bytes read.
std::uint32_t ReadChunkBytes(CDataPoolFile& pool, unsigned char* into, std::uint32_t count,
                             int* status, const std::function<bool()>& stopped);

// How a spooled JPEG page decoded.
enum class Decode
{
    Ok,
    Broken,    // the decoder refused the stream, or its components are not the job's
    Truncated, // the stream ended before the page did
    NoMemory,  // no buffer for the page (or more pixels than any page has)
};

struct DecodedPage
{
    unsigned int width = 0, height = 0, components = 0;
};

// The largest page a job at `res` dpi can hold: 12 x 18 inches (beyond any
// scanner's glass or feeder) of `components` bytes a pixel. A stream that
// announces more is not a page of the job, whatever its header says.
std::size_t MaxPageBytes(int res, unsigned int components);

// Decodes `jpeg` into the buffer that place(bytes) returns (null: no room).
// components: the job's (1 or 3); convert: a stream of the other kind is
// converted by the decoder, else it is Broken; a page above maxBytes is
// NoMemory. The decoder's first warning and any failure's reason go to the
// log as "uncompress jpeg: ...".
Decode DecodeJpegPage(const std::vector<std::uint8_t>& jpeg, unsigned int components, bool convert,
                      std::size_t maxBytes, const std::function<unsigned char*(std::size_t)>& place,
                      DecodedPage* page, const vx::LogFn& log);

// Copies whole rows of `src` (srcW x srcH pixels of bytesPP bytes, packed)
// into `dst` (dstW x dstH), skipping `skip` pixels at the left of every source
// row; what no source byte reaches is white. src and dst may be the same
// buffer (it must hold the larger of the two pages). srcRows: the source rows
// that are really there (a short page), at most srcH.
void PlaceRows(const unsigned char* src, unsigned int srcW, unsigned int srcH, unsigned int srcRows,
               unsigned int bytesPP, unsigned char* dst, unsigned int dstW, unsigned int dstH,
               unsigned int skip);

// The host's edge-erase widths (1/100 mm) in pixels at `res` dpi.
St_EdgeEraseLen EdgeErasePixels(const tagScanParameter& p, int res);

// Background removal as the host's block asks (RemoveBackGround 3: the
// channels named by the three background bytes; 2: against the colour they
// give; any other non-zero value: found automatically).
void RemovePageBackground(CImageEffect& effect, ImageInfo& info, unsigned char* page,
                          const tagScanParameter& p);

#if VX_SCANLIB_FULL
// ---- the document-image steps (full build only) ----

// Blank-page detection when the block asks for it; false otherwise.
bool DetectBlank(CImageEffect& effect, ImageInfo& info, unsigned char* page,
                 const tagScanParameter& p);

struct DocumentStepOptions
{
    bool colourCorrection = true; // the engine corrects colour itself (not the device)
    std::uint16_t idCardThreshold = kNoThreshold; // the ID card's threshold
    bool autoColour = false; // colour mode 8: detect colour, gray pages to 8 bits
    bool logSteps = false;   // one size line after each step
};

// Deskew, hole filling, crop or ID card, colour correction and, for
// automatic colour, colour detection with the conversion of a page without
// colour to gray; `cap` is the page buffer's size. Returns whether the page
// has colour (always true without automatic colour).
bool RunDocumentSteps(CImageEffect& effect, ImageInfo& info, unsigned char* page, std::size_t cap,
                      const tagScanParameter& p, const DocumentStepOptions& options,
                      const vx::LogFn& log);
#endif

// The tone settings of the host's block: brightness, contrast and curves
// for all, red, green and blue, descreen, fading, inversion and the gamma (0
// is 1.0); for black and white also the threshold (-1: halftone). The other
// fields of `adjust` stay (a colour job keeps the last threshold).
void ToneSettingsFrom(const tagScanParameter& p, AdjustParameter* adjust);

// Puts `bytes` of the finished page into the to-host pool after its record;
// false when the pool took less (the disk is full).
bool StorePage(CDataPoolFile& pool, const TagPageInfo& record, const unsigned char* page,
               std::size_t bytes, const vx::LogFn& log);

} // namespace pageassembly
