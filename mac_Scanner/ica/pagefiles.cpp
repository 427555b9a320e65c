/*
 * Provides the file and pixel groundwork for scanned pages: a private temporary folder, names for
 * page files, in-place conversion of rows between pixel layouts, and a free-space test. The folder
 * is the one piece of shared state; a mutex guards it, and it is made again if it has disappeared.
 * The row converters all run through one helper that converts each row into a temporary row and
 * copies it back, so a buffer shrinks towards its start when output rows are shorter. Callers must
 * then go on with the new row length.
 */
#include "mac_Scanner/ica/pagefiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "mac_Scanner/scannermanager/imgeffectwrap.h"
#include "platform/io/fileio.h"
#include "platform/io/privatefolder.h"
#include "platform/io/uniquefd.h"
#include "platform/paths/paths.h"

namespace icapages {

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone. Any failure of
// lstat counts as nothing there.
bool Exists(const std::string& path)
{
    struct stat st
    {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The first name from make(0), make(1), ... at which nothing exists.
template <class Make> std::string FirstFree(Make make)
{
    // Tries numbers upwards without a limit and creates nothing; the caller makes the file.
    for (unsigned n = 0;; ++n) {
        std::string candidate = make(n);
        if (!Exists(candidate))
            return candidate;
    }
}

// Converts every row through a temporary row of outLength bytes; rows are
// packed at the start of the buffer. False when the temporary row cannot be
// had (nothing changed then).
template <class Convert>
bool EachRow(std::uint8_t* rows, std::size_t count, std::size_t rowLength, std::size_t outLength,
             Convert convert)
{
    std::vector<std::uint8_t> out;
    try {
        // The only allocation comes before the first row is touched, which is why a failure can
        // promise an unchanged buffer.
        out.resize(outLength);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Output rows are never longer than input rows, so row r's output never
    // reaches row r + 1's input.
    for (std::size_t r = 0; r < count; ++r) {
        // The converter reads the row while it writes to out, so it may pick input bytes in any
        // order. With 9-byte rows shrinking to 3, row 2 is read at offset 18 and stored at offset
        // 6, behind all input still to come. An outLength above rowLength would overwrite the next
        // row.
        convert(rows + r * rowLength, out.data());
        std::memcpy(rows + r * outLength, out.data(), outLength);
    }
    return true;
}

} // namespace

namespace {

std::mutex g_folderMutex; // g_folder
vx::PrivateFolder g_folder;

} // namespace

std::string ModuleTempFolder()
{
    // Held while the folder is made, so two threads asking for the first time get the same folder.
    std::lock_guard<std::mutex> lock(g_folderMutex);
    vx::PrivateFolder& folder = g_folder;
    struct stat st
    {};
    // Checked on every call, because the folder may be removed while the process runs. As lstat
    // does not follow links, a symbolic link in its place is not accepted as the folder either.
    if (folder.path.empty() || ::lstat(folder.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        folder = vx::MakePrivateFolder(vx::paths::UserTempDir(), "icascan");
    return folder.path;
}

void RemoveModuleTempFolder()
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    if (!g_folder.path.empty())
        vx::RemoveTree(g_folder.path);
    // Emptied so that a later ModuleTempFolder makes a new folder instead of returning the removed
    // path.
    g_folder = vx::PrivateFolder{};
}

std::string MakeUniqueFile(const std::string& folder, const std::string& prefix,
                           const std::string& suffix)
{
    if (folder.empty())
        return "";
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Only a name already taken is worth another try; any other error from open ends the search at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string random = vx::RandomHex();
        std::string six;
        // Takes two hex digits a character, so the random string needs at least 12. The digits
        // "3f" are 63, and 63 % 62 gives index 1, 'b'. The - 1 leaves out the string's closing
        // zero.
        for (int i = 0; i < 6; ++i)
            six +=
                kChars[std::size_t(std::stoul(random.substr(std::size_t(2 * i), 2), nullptr, 16)) %
                       (sizeof kChars - 1)];
        const std::string path = folder + "/" + prefix + six + suffix;
        // O_EXCL makes the test for the name and its creation one step. The descriptor closes on
        // return; the empty file stays and keeps the name taken.
        vx::UniqueFd fd(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.valid())
            return path;
        if (errno != EEXIST)
            return "";
    }
    return "";
}

std::string ExpandTilde(const std::string& path)
{
    if (path == "~")
        return vx::paths::HomeDir();
    // "~/Scans" keeps its slash through substr(1) and becomes the home folder plus "/Scans". A
    // form such as "~name/x" is returned unchanged.
    if (path.rfind("~/", 0) == 0)
        return vx::paths::HomeDir() + path.substr(1);
    return path;
}

std::string DocumentFilePath(const std::string& folder, const std::string& name,
                             const std::string& extension, std::uint32_t icaObject,
                             const std::string& tempFolder)
{
    std::string dir = ExpandTilde(folder);
    std::string stem = name;
    // name is ignored without a folder. Object 0x2a gives the stem "0000002a_scan", 13 characters,
    // which fits the buffer with its closing zero.
    if (folder.empty()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x_scan", icaObject);
        dir = tempFolder;
        stem = hex;
    }
    return FirstFree([&](unsigned n) {
        return dir + "/" + stem + (n == 0 ? "" : " " + std::to_string(n)) + "." + extension;
    });
}

// ---- Row converters ----

int PlanarToRGB(std::uint8_t* rows, std::size_t count, std::size_t rowLength)
{
    // With n = 2 the output takes input bytes 2, 4, 0 and then 3, 5, 1. If rowLength is not a
    // multiple of 3, the one or two bytes left over come out as 0.
    const std::size_t n = rowLength / 3;
    const bool ok =
        EachRow(rows, count, rowLength, rowLength, [&](const std::uint8_t* in, std::uint8_t* out) {
            for (std::size_t j = 0; j < n; ++j) {
                out[3 * j] = in[n + j];
                out[3 * j + 1] = in[2 * n + j];
                out[3 * j + 2] = in[j];
            }
        });
    return ok ? 0 : kConvertNoMemory;
}

int PlanarReversedToRGB(std::uint8_t* rows, std::size_t count, std::size_t rowLength)
{
    const std::size_t n = rowLength / 3;
    const bool ok =
        EachRow(rows, count, rowLength, rowLength, [&](const std::uint8_t* in, std::uint8_t* out) {
            for (std::size_t j = 0; j < n; ++j) {
                // For n = 3, plane byte 0 fills the pixel at offset 6 and plane byte 2 the one at
                // offset 0, which mirrors the row.
                std::uint8_t* p = out + 3 * (n - 1 - j);
                p[0] = in[n + j];
                p[1] = in[2 * n + j];
                p[2] = in[j];
            }
        });
    return ok ? 0 : kConvertNoMemory;
}

long FourByteReorder(std::uint8_t* rows, std::size_t count, std::size_t rowLength)
{
    // A 10-byte row becomes 8 bytes, and the rows are then packed 8 apart, so the caller must use
    // the returned length as its new stride.
    const std::size_t out = rowLength / 4 * 4;
    const bool ok =
        EachRow(rows, count, rowLength, out, [&](const std::uint8_t* in, std::uint8_t* o) {
            for (std::size_t i = 0; i < out; i += 4) {
                o[i] = in[i + 2];
                o[i + 1] = in[i + 1];
                o[i + 2] = in[i];
                o[i + 3] = 255;
            }
        });
    return ok ? long(out) : kConvertNoMemory;
}

long FourToThree(std::uint8_t* rows, std::size_t count, std::size_t rowLength)
{
    // Bytes after the last whole pixel are dropped: a 10-byte row holds 2 pixels and gives 6
    // bytes.
    const std::size_t pixels = rowLength / 4;
    const std::size_t out = pixels * 3;
    const bool ok =
        EachRow(rows, count, rowLength, out, [&](const std::uint8_t* in, std::uint8_t* o) {
            for (std::size_t j = 0; j < pixels; ++j) {
                o[3 * j] = in[4 * j];
                o[3 * j + 1] = in[4 * j + 1];
                o[3 * j + 2] = in[4 * j + 2];
            }
        });
    return ok ? long(out) : kConvertNoMemory;
}

long SwapThree(std::uint8_t* rows, std::size_t count, std::size_t rowLength)
{
    const std::size_t pixels = rowLength / 3;
    const bool ok =
        EachRow(rows, count, rowLength, rowLength, [&](const std::uint8_t* in, std::uint8_t* o) {
            // Copying the whole row first carries over the middle bytes and any bytes after the
            // last whole pixel; the loop then only exchanges the outer two.
            std::memcpy(o, in, rowLength);
            for (std::size_t j = 0; j < pixels; ++j) {
                o[3 * j] = in[3 * j + 2];
                o[3 * j + 2] = in[3 * j];
            }
        });
    return ok ? long(rowLength) : kConvertNoMemory;
}

long ColorToGray(std::uint8_t* rows, std::size_t count, std::size_t rowLength)
{
    const std::size_t pixels = rowLength / 3;
    const bool ok =
        EachRow(rows, count, rowLength, pixels, [&](const std::uint8_t* in, std::uint8_t* o) {
            // The sum is formed as int, so 255 + 255 + 255 does not overflow a byte. The division
            // rounds down: 10, 20, 31 gives 20.
            for (std::size_t j = 0; j < pixels; ++j)
                o[j] = std::uint8_t((in[3 * j] + in[3 * j + 1] + in[3 * j + 2]) / 3);
        });
    return ok ? long(pixels) : kConvertNoMemory;
}

long GrayToBit(std::uint8_t* rows, std::size_t count, std::size_t pixels, int threshold)
{
    // Ten pixels need 2 bytes. Pixel 9 is bit 0x40 of byte 1, and the six bits after it stay 1.
    const std::size_t out = (pixels + 7) / 8;
    const bool ok = EachRow(rows, count, pixels, out, [&](const std::uint8_t* in, std::uint8_t* o) {
        std::memset(o, 0xFF, out); // the bits past the last pixel stay 1
        for (std::size_t x = 0; x < pixels; ++x) {
            // Starting from all ones, only dark pixels clear their bit. A threshold of 0 leaves
            // the row white, and one above 255 makes every pixel black.
            if (in[x] < threshold)
                o[x / 8] &= std::uint8_t(~(0x80u >> (x % 8)));
        }
    });
    return ok ? long(out) : kConvertNoMemory;
}

std::uint32_t BandBytesPerPixel(std::uint32_t dataType)
{
    switch (dataType) {
    case 0:
    case 10:
    case 12:
    case 14:
        return 3;
    case 1:
        return 4;
    case 6:
        return 1;
    default:
        return 0;
    }
}

bool BandToRGB(std::uint32_t dataType, std::uint8_t* rows, std::size_t count, std::size_t rowLength)
{
    // The planar converters answer 0 for success while SwapThree answers a row length, hence the
    // two kinds of test. Type 1 is left at four bytes a pixel.
    switch (dataType) {
    case 10:
        return PlanarToRGB(rows, count, rowLength) == 0;
    case 12:
        return PlanarReversedToRGB(rows, count, rowLength) == 0;
    case 14:
        return SwapThree(rows, count, rowLength) >= 0;
    default:
        return true;
    }
}

std::uint8_t* FitRowsToWidth(std::uint8_t* band, std::uint32_t rows, std::uint32_t bandWidth,
                             std::uint32_t width, std::uint32_t pixelBytes,
                             std::vector<std::uint8_t>* copy)
{
    // In this case *copy is not touched, so callers must use the returned pointer and not read
    // *copy.
    if (bandWidth == width)
        return band;
    const std::size_t inStride = std::size_t(bandWidth) * pixelBytes;
    const std::size_t outStride = std::size_t(width) * pixelBytes;
    try {
        // Filling with 255 first makes the padding: 100 pixels widened to 120 at 3 bytes copy 300
        // bytes a row and leave 60 white. The result points into *copy and lasts only until that
        // vector changes.
        copy->assign(outStride * rows, 255);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const std::size_t bytes = std::size_t(std::min(width, bandWidth)) * pixelBytes;
    for (std::uint32_t r = 0; r < rows; ++r)
        std::memcpy(copy->data() + r * outStride, band + r * inStride, bytes);
    return copy->data();
}

int HalftoneBand(std::uint8_t* band, int firstRow, int width, int rows, int resolution)
{
    if (!band || width <= 0 || rows <= 0)
        return 1;
    // Both descriptions refer to the same buffer: 8-bit rows of width bytes going in, 1-bit rows
    // of (width + 7) / 8 bytes coming out.
    const ST_Img src{rows, width, width, 8};
    const ST_Img dst{rows, (width + 7) / 8, width, 1};
    ImgEffectWrap wrap;
    return wrap.ChangeHalfTone(src, band, dst, band, firstRow, resolution);
}

// ---- Free space ----

std::uint64_t BytesRequired(int sizeCode, std::uint32_t width, std::uint32_t height)
{
    // Held in 64 bits from the start so that large pages do not overflow. A colour page of 2480 x
    // 3508 needs 9920 bytes a row, and three times the page is 104398080 bytes.
    std::uint64_t bytesPerRow = width;
    if (sizeCode == kSizeColor)
        bytesPerRow = std::uint64_t(width) * 4;
    else if (sizeCode == kSizeBlackWhite)
        bytesPerRow = (std::uint64_t(width) + 7) / 8;
    return 3 * std::uint64_t(height) * bytesPerRow;
}

bool IsFreeSpaceEnough(const std::string& folder, int sizeCode, std::uint32_t width,
                       std::uint32_t height, const vx::LogFn& log,
                       const std::function<std::uint64_t(const std::string&)>& freeBytes)
{
    const std::string path = folder.empty() ? vx::paths::DocumentsDir() : ExpandTilde(folder);
    // Stays 0 when statvfs fails, so a missing folder is reported as having too little space for
    // any page that needs bytes.
    std::uint64_t free = 0;
    if (freeBytes) {
        free = freeBytes(path);
    } else {
        struct statvfs fs
        {};
        // f_bavail counts the blocks open to ordinary users, without those reserved for root, in
        // units of f_frsize.
        if (::statvfs(path.c_str(), &fs) == 0)
            free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
    }
    const std::uint64_t required = BytesRequired(sizeCode, width, height);
    char line[96];
    std::snprintf(line, sizeof line, ", freeBytes= %llu", static_cast<unsigned long long>(free));
    vx::Log(log, vx::LogLevel::Info, "path = " + vx::EscapeForLog(path) + line);
    if (free >= required)
        return true;
    std::snprintf(line, sizeof line, "freeBytes = %llu, bytesRequired = %llu",
                  static_cast<unsigned long long>(free), static_cast<unsigned long long>(required));
    vx::Log(log, vx::LogLevel::Info, line);
    return false;
}

} // namespace icapages
