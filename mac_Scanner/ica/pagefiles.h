// What the module's scan handling shares for its pages: the module's private
// temporary folder, the names of page files and raw cache files, the row
// converters between the device's pixel layouts, the halftone of a gray band
// and the free-space test before a scan or a page.
//
// Row converters work in place on a buffer of whole rows of rowLength bytes;
// each row goes through a temporary row of the output size and the converted
// rows end up packed at the start of the buffer. A temporary row that cannot
// be had answers kConvertNoMemory and leaves the buffer as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/log.h"

namespace icapages {

// Image Capture's out-of-memory code, the converters' answer when they
// cannot get their temporary row.
inline constexpr int kConvertNoMemory = -9911;

// ---- Files ----

// The module's private temporary folder: "<user's temporary folder>/
// icascan.<pid>.XXXXXX", mode 0700, made on first use and kept (with its
// lock) for the life of the process; folders that ended modules left are
// removed then. Nobody else can plant, replace or read a file in it. "" when
// it cannot be made.
std::string ModuleTempFolder();
// Removes the folder with everything in it (the module's end).
void RemoveModuleTempFolder();

// A new empty file of the pattern prefix + six random characters + suffix
// in folder, made with O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600 (so it is
// never one somebody else put there). "" when none could be made.
std::string MakeUniqueFile(const std::string& folder, const std::string& prefix,
                           const std::string& suffix);

// "~" and "~/..." in a document folder, as the host may give it.
std::string ExpandTilde(const std::string& path);

// The next page file of a host scan. With a document folder:
// "<folder>/<name>.<extension>", then "<folder>/<name> 1.<extension>",
// "<name> 2", ...: the first name at which nothing exists (lstat). Without a
// folder the same in tempFolder from "%08x_scan" with the device's object
// number.
std::string DocumentFilePath(const std::string& folder, const std::string& name,
                             const std::string& extension, std::uint32_t icaObject,
                             const std::string& tempFolder);

// ---- Row converters ----

// Planar colour rows (three planes P0, P1, P2 of a third of the row each) to
// pixels (P1[j], P2[j], P0[j]). 0.
int PlanarToRGB(std::uint8_t* rows, std::size_t count, std::size_t rowLength);
// The same with the pixels stored right to left: pixel n - 1 - j is made of
// plane byte j (n = rowLength / 3). 0.
int PlanarReversedToRGB(std::uint8_t* rows, std::size_t count, std::size_t rowLength);
// Pixels (b0, b1, b2, b3) to (b2, b1, b0, 255); the row length is taken
// down to a multiple of 4. The new row length.
long FourByteReorder(std::uint8_t* rows, std::size_t count, std::size_t rowLength);
// Pixels (b0, b1, b2, b3) to (b0, b1, b2). The output row length (3/4 of the
// input).
long FourToThree(std::uint8_t* rows, std::size_t count, std::size_t rowLength);
// Pixels (b0, b1, b2) to (b2, b1, b0). The row length.
long SwapThree(std::uint8_t* rows, std::size_t count, std::size_t rowLength);
// Pixels (r, g, b) to one gray byte (r + g + b) / 3. The output row length.
long ColorToGray(std::uint8_t* rows, std::size_t count, std::size_t rowLength);
// Gray rows of `pixels` bytes to (pixels + 7) / 8 bytes, most significant
// bit first: 1 for a value of threshold or more (white), 0 below; the unused
// bits of the last byte are 1. The output row length.
long GrayToBit(std::uint8_t* rows, std::size_t count, std::size_t pixels, int threshold);

// Bytes a pixel of a band of the device's data type as it arrives (the
// colour layouts 0, 10, 12 and 14: 3; 1: 4; gray 6: 1); 0 for other types.
std::uint32_t BandBytesPerPixel(std::uint32_t dataType);
// Colour rows of data type 10, 12 or 14 rearranged in place to R, G, B
// pixels (PlanarToRGB, PlanarReversedToRGB, SwapThree); other types stay.
// False when a converter failed.
bool BandToRGB(std::uint32_t dataType, std::uint8_t* rows, std::size_t count,
               std::size_t rowLength);
// Rows of bandWidth pixels of pixelBytes bytes as rows of width pixels:
// each row cut, or padded on the right with white (255). The band itself
// when the widths agree, else the rows in *copy; null when *copy cannot be
// had.
std::uint8_t* FitRowsToWidth(std::uint8_t* band, std::uint32_t rows, std::uint32_t bandWidth,
                             std::uint32_t width, std::uint32_t pixelBytes,
                             std::vector<std::uint8_t>* copy);

// The ordered dither of the scanner library's image adjustments over a gray
// band, in place: rows x width bytes become rows of (width + 7) / 8 bytes
// (1 white), dithered as rows firstRow... of the page at that resolution. 0,
// or non-zero when the band cannot be dithered.
int HalftoneBand(std::uint8_t* band, int firstRow, int width, int rows, int resolution);

// ---- Free space ----

// Pixel size codes of the free-space test.
inline constexpr int kSizeBlackWhite = 0;
inline constexpr int kSizeColor = 2;

// The bytes a page of width x height needs while it is scanned: three times
// the page at width x 4 bytes a row (colour), (width + 7) / 8 (black and
// white) or width (any other code), in 64 bits.
std::uint64_t BytesRequired(int sizeCode, std::uint32_t width, std::uint32_t height);

// Whether the file system of folder ("" the user's Documents folder) has
// BytesRequired free. A folder that does not exist has nothing free. freeBytes
// replaces the file system's answer in tests.
bool IsFreeSpaceEnough(const std::string& folder, int sizeCode, std::uint32_t width,
                       std::uint32_t height, const vx::LogFn& log,
                       const std::function<std::uint64_t(const std::string&)>& freeBytes = {});

} // namespace icapages
