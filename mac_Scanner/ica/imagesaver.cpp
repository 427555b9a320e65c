/*
 * Turns one scanned page's raw row file into the file the host asked for. The free functions
 * choose unused names, map document types and write through the image layer, while the ImageSaver
 * methods pick settings from the owner and drive them. Raw-format and BMP pages are written here
 * by hand into a file from CreateOutput; other pages are read into memory, wrapped as a view and
 * given to WriteImageFile. The output path is shared state: it is chosen ahead of writing and can
 * move to another name when the file is created, so filePath() is final only after a writer
 * returns.
 */
#include "mac_Scanner/ica/imagesaver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "mac_Scanner/ica/pagefiles.h"
#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"

namespace ica = vx::ica;
namespace imageio = vx::imageio;

namespace {

constexpr std::uint32_t kIcaRawVersion = 1;
constexpr std::size_t kColorSyncFieldSize = 64;
constexpr double kMetresPerInch = 0.0254;
constexpr int kCreateTries = 16;

// lstat looks at the name itself, so a dangling link counts as existing. When lstat fails for any
// reason, such as a missing folder, the name counts as free and the later open reports the
// problem.
bool Exists(const std::string& path)
{
    struct stat st
    {};
    return ::lstat(path.c_str(), &st) == 0;
}

// With O_NOFOLLOW the open fails when the last part of the path is a symbolic link. The result may
// be invalid, so callers check valid() first.
vx::UniqueFd OpenRaw(const std::string& path)
{
    return vx::UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
}

void PutWord(std::uint8_t* header, int index, std::uint32_t value)
{
    std::memcpy(header + 4 * index, &value, sizeof value); // host order, as readers expect
}

// Bytes from one BMP row to the next: 3 bytes a pixel, padded to 4.
std::size_t PaddedBmpRow(std::uint32_t width) { return (std::size_t(width) * 3 + 3) / 4 * 4; }

// Writes the low bytes of v, lowest first, whatever the host's byte order: 54 in 4 bytes becomes
// 36 00 00 00 in hex.
void PutLE(std::uint8_t* at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = std::uint8_t(v >> (8 * i));
}

// Where output pixel (ox, oy) of the upright page comes from in the stored
// page of width w and height h (orientation codes as the Exif tag counts).
void SourceOf(int orientation, std::uint32_t ox, std::uint32_t oy, std::uint32_t w, std::uint32_t h,
              std::uint32_t* x, std::uint32_t* y)
{
    // The mapping runs from output to source, so the caller can fill output rows in order. For
    // code 6 with w = 3 and h = 2 the output is 2 wide and 3 high; output pixel (0, 0) comes from
    // stored (0, 1), the bottom left corner, and output (1, 2) from stored (2, 0), the top right.
    switch (orientation) {
    case 2: // mirrored
        *x = w - 1 - ox, *y = oy;
        break;
    case 3: // turned 180 degrees
        *x = w - 1 - ox, *y = h - 1 - oy;
        break;
    case 4: // upside-down mirror
        *x = ox, *y = h - 1 - oy;
        break;
    case 5: // transposed
        *x = oy, *y = ox;
        break;
    case 6: // a quarter turn clockwise: output row r is column r from the bottom up
        *x = oy, *y = h - 1 - ox;
        break;
    case 7: // transverse
        *x = w - 1 - oy, *y = h - 1 - ox;
        break;
    case 8: // a quarter turn counter-clockwise: output row r is column w - 1 - r
        *x = w - 1 - oy, *y = ox;
        break;
    default: // 1 and codes outside 1..8
        *x = ox, *y = oy;
        break;
    }
}

// Codes 5 to 8 exchange x and y, so the output's width is the stored height. This must agree with
// the cases in SourceOf, or its coordinates would leave the page.
bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

} // namespace

// The answer holds only for the moment of the check, as nothing is created here. Whoever creates
// the file must still use O_EXCL and be ready for EEXIST.
std::string UniqueOutputPath(const std::string& path)
{
    if (!Exists(path))
        return path;
    // The number goes into the file name, never into a folder of the path.
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // The dot counts only inside the file name and not as its first character. "/a.b/scan.tiff"
    // becomes "/a.b/scan 1.tiff", "/a.b/scan" becomes "/a.b/scan 1", and ".scan" becomes ".scan
    // 1".
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : "";
    for (unsigned n = 1;; ++n) {
        const std::string candidate = stem + " " + std::to_string(n) + extension;
        if (!Exists(candidate))
            return candidate;
    }
}

// The match is exact, and a type without a writer gives nullopt, which WriteImageFile turns into
// an error before it touches the disk.
std::optional<imageio::ImageType> ImageTypeForUTI(const std::string& uti)
{
    if (uti == kUTTypeTIFF)
        return imageio::ImageType::Tiff;
    if (uti == kUTTypeJPEG)
        return imageio::ImageType::Jpeg;
    if (uti == kUTTypePNG)
        return imageio::ImageType::Png;
    if (uti == kUTTypeBMP)
        return imageio::ImageType::Bmp;
    if (uti == kUTTypePDF)
        return imageio::ImageType::Pdf;
    return std::nullopt;
}

bool WriteImageFile(const std::string& path, const std::string& uti, imageio::ImageView view,
                    plist_t metadata, std::string* error)
{
    const auto type = ImageTypeForUTI(uti);
    if (!type) {
        *error = "no writer for the document type " + uti;
        return false;
    }
    // ViewOf does not pass on the page's orientation, so the metadata is where the saver's image
    // files get it. The resolution in the view is replaced only by a value above zero.
    if (const auto o = ica::IntValue(ica::DictGet(metadata, "Orientation")))
        view.orientation = int(*o);
    if (const auto dpi = ica::NumberValue(ica::DictGet(metadata, "DPIWidth")); dpi && *dpi > 0)
        view.dpiX = *dpi;
    if (const auto dpi = ica::NumberValue(ica::DictGet(metadata, "DPIHeight")); dpi && *dpi > 0)
        view.dpiY = *dpi;
    // The name is taken first, new: the image layer then writes into our own
    // file, never into something that was there or behind a link.
    {
        // The descriptor closes at the end of this block and leaves an empty file that the image
        // layer opens again by path. When the open fails nothing is unlinked, because a file of
        // that name is not ours.
        vx::UniqueFd fd(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd.valid()) {
            *error = "cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    // From here the file is our own, so a failure in creating, adding or finalizing ends in the
    // unlink below. The destination is let go before the file is removed.
    auto destination = imageio::ImageDestination::Create(path, *type, 1, error);
    bool ok = destination != nullptr;
    if (ok && !destination->AddImage(view)) {
        *error = destination->error();
        ok = false;
    }
    if (ok && !destination->Finalize()) {
        *error = destination->error();
        ok = false;
    }
    destination.reset();
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

imageio::ImageView ViewOf(const SaveImageInfo& info, const std::vector<std::uint8_t>& rows)
{
    // The view points into rows without copying, so rows must outlive it and must not be resized
    // meanwhile. Any depth other than 1 or 8 is described as RGB; saveImageWithPath lets only 1, 8
    // and 24 through.
    imageio::ImageView view;
    view.format = info.bitsPerPixel == 1   ? imageio::PixelFormat::Bilevel
                  : info.bitsPerPixel == 8 ? imageio::PixelFormat::Gray8
                                           : imageio::PixelFormat::Rgb8;
    view.pixels = rows.data();
    view.width = int(info.width);
    view.height = int(info.height);
    view.bytesPerRow = info.bytesPerRow;
    view.dpiX = view.dpiY = info.dpi > 0 ? double(info.dpi) : 72.0;
    return view;
}

bool ReadRawPage(const std::string& rawPath, const SaveImageInfo& info,
                 std::vector<std::uint8_t>* rows)
{
    vx::UniqueFd fd = OpenRaw(rawPath);
    if (!fd.valid())
        return false;
    // The product is taken in size_t, since two 32-bit factors can exceed 32 bits. A page too big
    // for memory is reported as a failed read, as is a file with fewer bytes than this.
    const std::size_t size = std::size_t(info.bytesPerRow) * info.height;
    try {
        rows->assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return vx::ReadFull(fd.get(), rows->data(), size) == long(size);
}

// ---- ImageSaver ----

ImageSaver::ImageSaver(const std::string& path, void* privateData, std::uint32_t width,
                       std::uint32_t height, const ImageSaverOwner* owner)
    : m_owner(owner)
{
    // This picks a name but creates no file, so another process can still take it before a writer
    // runs.
    setOutputFilePath(path);
    m_objectInfo.icaObjectInfo.objectType = kICAFileObjectType;
    m_objectInfo.icaObjectInfo.objectSubtype = kICAImageSubtype;
    m_objectInfo.dataWidth = width;
    m_objectInfo.dataHeight = height;
    m_objectInfo.privateData = privateData;
}

void ImageSaver::setOutputFilePath(const std::string& path)
{
    m_saveFilePath = UniqueOutputPath(path);
}

// The panel or host choice is made at each call, so the document type follows the owner's state at
// the time of writing, not at construction.
std::string ImageSaver::DocumentUTI() const
{
    if (!m_owner)
        return "";
    return m_owner->isPanelScanning() ? m_owner->panelScanDocumentUTI() : m_owner->documentUTI();
}

std::string ImageSaver::ColorSyncMode() const
{
    if (!m_owner)
        return "";
    return m_owner->isPanelScanning() ? m_owner->panelScanColorSyncMode()
                                      : m_owner->colorSyncMode();
}

// This hands out the owner's own dictionary; saveImageWithPath copies it before making changes.
plist_t ImageSaver::Metadata() const
{
    if (!m_owner)
        return nullptr;
    return m_owner->isPanelScanning() ? m_owner->panelScanImageSaverMetadata()
                                      : m_owner->imageSaverMetadata();
}

// Only EEXIST leads to another try; other errors, such as a missing folder, end it at once. Each
// retry changes m_saveFilePath, so the writers' cleanup must use the member and not a path saved
// earlier.
int ImageSaver::CreateOutput()
{
    for (int attempt = 0; attempt < kCreateTries; ++attempt) {
        const int fd = ::open(m_saveFilePath.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        // Somebody took the name since it was chosen: the next free one.
        setOutputFilePath(m_saveFilePath);
    }
    return -1;
}

ICDColorSpace*
ImageSaver::newColorspaceForCurrentFunctionalUnitSettings(std::uint32_t bitsPerPixel,
                                                          std::uint32_t samplesPerPixel)
{
    // The profile would go to the module's own folder, never a shared one.
    const std::string profile = icapages::ModuleTempFolder() + "/vs-" + std::to_string(::getpid());
    // The caller owns the result and must release it. The mode follows the panel scan here, unlike
    // the mode text stored in the raw file's header.
    return ICDCreateColorSpace(bitsPerPixel, samplesPerPixel, m_objectInfo.icaObject,
                               ColorSyncMode().c_str(), nullptr, profile.c_str());
}

// Copies the page row by row, so memory use stays at one row whatever the height. If the raw file
// or the output cannot be opened, it returns before finish exists and the raw file stays, even
// with removeRawFile.
bool ImageSaver::writeRowImageDataToICAFile(const std::string& rawPath, bool removeRawFile,
                                            const SaveImageInfo& info)
{
    vx::UniqueFd raw = OpenRaw(rawPath);
    if (!raw.valid())
        return false;
    vx::UniqueFd out(CreateOutput());
    if (!out.valid())
        return false;
    // Every exit after both files are open goes through here: descriptors are closed first, a
    // failed page file is removed, and the raw file goes on success and failure alike when asked.
    const auto finish = [&](bool ok) {
        out.reset();
        raw.reset();
        if (!ok)
            ::unlink(m_saveFilePath.c_str());
        if (removeRawFile)
            ::unlink(rawPath.c_str());
        return ok;
    };
    ICDColorSpace* space =
        newColorspaceForCurrentFunctionalUnitSettings(info.bitsPerPixel, info.samplesPerPixel);
    // The model is copied out before the colour space is released; a null space gives model 0.
    const std::uint32_t model = space ? std::uint32_t(space->model) : 0;
    ICDReleaseColorSpace(space);

    std::uint8_t header[kIcaRawHeaderSize] = {};
    PutWord(header, 0, std::uint32_t(kIcaRawHeaderSize));
    PutWord(header, 1, kIcaRawVersion);
    PutWord(header, 2, info.width);
    PutWord(header, 3, info.height);
    PutWord(header, 4, info.bytesPerRow);
    // Components per pixel: 24 / 8 gives 3, and 8 / 8 or 1 / 1 gives 1. The test keeps a zero
    // bitsPerComponent from dividing by zero.
    PutWord(header, 5, info.bitsPerComponent ? info.bitsPerPixel / info.bitsPerComponent : 0);
    PutWord(header, 6, info.bitsPerComponent);
    PutWord(header, 7, info.bitsPerPixel);
    PutWord(header, 8, model);
    PutWord(header, 9, info.bitmapInfo);
    PutWord(header, 10, info.orientation);
    PutWord(header, 11, info.dpi);
    // The host's colour-sync mode, also during a panel scan.
    const std::string mode = m_owner ? m_owner->colorSyncMode() : "";
    // The twelve words fill 48 bytes and the text field the other 64, which makes 112. At most 63
    // characters are copied into the zeroed header, so a longer mode is cut and still ends in a
    // zero.
    std::memcpy(header + 48, mode.data(), std::min(mode.size(), kColorSyncFieldSize - 1));
    if (!vx::WriteAll(out.get(), header, sizeof header))
        return finish(false);
    std::vector<std::uint8_t> row;
    try {
        row.resize(info.bytesPerRow);
    } catch (const std::bad_alloc&) {
        return finish(false);
    }
    for (std::uint32_t y = 0; y < info.height; ++y) {
        // A raw file shorter than the page would make a page file that lies
        // about its rows: that is a failed page.
        if (vx::ReadFull(raw.get(), row.data(), row.size()) != long(row.size()) ||
            !vx::WriteAll(out.get(), row.data(), row.size()))
            return finish(false);
    }
    // Closed by hand because a write error can surface only at close, and that must count as a
    // failed page. release() gives up the descriptor, so the reset in finish does not close it
    // twice.
    const bool closed = ::close(out.release()) == 0;
    return finish(closed);
}

bool ImageSaver::writeRowImageDataToImageFile(const std::string& rawPath, bool removeRawFile,
                                              const SaveImageInfo& info)
{
    // The BMP writer reads three bytes a pixel, so BMP pages of lower depth go to the image layer.
    if (info.bitsPerPixel >= 24 && DocumentUTI() == kUTTypeBMP)
        return _writeRowImageDataToBMPFile(rawPath, removeRawFile, info);
    return saveImageWithPath(rawPath, info, removeRawFile);
}

bool ImageSaver::_writeRowImageDataToBMPFile(const std::string& rawPath, bool removeRawFile,
                                             const SaveImageInfo& info)
{
    // A raw file that cannot be opened ends here, before any output is created. One that opens but
    // is too short fails later through finish, which also removes it when asked.
    if (!OpenRaw(rawPath).valid())
        return false;
    std::vector<std::uint8_t> page;
    const bool read = ReadRawPage(rawPath, info, &page);
    vx::UniqueFd out(CreateOutput());
    if (!out.valid())
        return false;
    const auto finish = [&](bool ok) {
        out.reset();
        if (!ok)
            ::unlink(m_saveFilePath.c_str());
        if (removeRawFile)
            ::unlink(rawPath.c_str());
        return ok;
    };
    // The pixel loop reads 3 bytes at offset 3 * x in a row, so a row shorter than width * 3 would
    // take it beyond the row's data.
    if (!read || info.width == 0 || std::size_t(info.bytesPerRow) < std::size_t(info.width) * 3)
        return finish(false);
    const int orientation = int(info.orientation);
    const std::uint32_t w = info.width, h = info.height;
    const std::uint32_t outWidth = SwapsSides(orientation) ? h : w;
    const std::uint32_t outHeight = SwapsSides(orientation) ? w : h;
    const std::size_t padded = PaddedBmpRow(outWidth);
    // 54 is the 14-byte file header plus the 40-byte info header. The sum is made in 64 bits
    // because the header's size field holds only 32, and a larger page is refused.
    const std::uint64_t fileSize = 54 + std::uint64_t(padded) * outHeight;
    if (fileSize > 0xFFFFFFFFull)
        return finish(false);
    // BMP stores pixels per metre: 300 dpi / 0.0254 gives 11811 after truncation.
    const auto ppm = std::uint32_t(double(info.dpi) / kMetresPerInch);
    std::uint8_t header[54] = {'B', 'M'};
    PutLE(header + 2, std::uint32_t(fileSize), 4);
    PutLE(header + 10, 54, 4);
    PutLE(header + 14, 40, 4);
    PutLE(header + 18, outWidth, 4);
    // A negative height marks top-down rows: 100 rows are stored as -100, or 0xFFFFFF9C. The loop
    // below writes the top row first and depends on this sign.
    PutLE(header + 22, std::uint32_t(-std::int64_t(outHeight)), 4); // rows top-down
    PutLE(header + 26, 1, 2);
    PutLE(header + 28, 24, 2);
    PutLE(header + 38, ppm, 4);
    PutLE(header + 42, ppm, 4);
    if (!vx::WriteAll(out.get(), header, sizeof header))
        return finish(false);
    // One padded output row is reused. A width of 5 needs 15 bytes and is padded to 16; clearing
    // the row each time keeps the padding at zero.
    std::vector<std::uint8_t> row(padded);
    for (std::uint32_t oy = 0; oy < outHeight; ++oy) {
        std::fill(row.begin(), row.end(), 0);
        for (std::uint32_t ox = 0; ox < outWidth; ++ox) {
            std::uint32_t x = 0, y = 0;
            SourceOf(orientation, ox, oy, w, h, &x, &y);
            const std::uint8_t* p = page.data() + std::size_t(y) * info.bytesPerRow + 3 * x;
            row[3 * ox] = p[2]; // BMP pixels are blue, green, red
            row[3 * ox + 1] = p[1];
            row[3 * ox + 2] = p[0];
        }
        if (!vx::WriteAll(out.get(), row.data(), row.size()))
            return finish(false);
    }
    return finish(::close(out.release()) == 0);
}

bool ImageSaver::saveImageWithPath(const std::string& rawPath, const SaveImageInfo& info,
                                   bool removeRawFile)
{
    // Both early returns, here and for a raw file that does not open, leave the raw file in place.
    if ((info.bitsPerPixel != 1 && info.bitsPerPixel != 8 && info.bitsPerPixel != 24) ||
        info.width == 0 || info.height == 0)
        return false; // no image can be made of it
    if (!OpenRaw(rawPath).valid())
        return false;
    std::vector<std::uint8_t> page;
    const bool read = ReadRawPage(rawPath, info, &page);
    // The page is in memory by now, so the raw file can go before the image is written. It goes
    // even if the read was short or the write below fails.
    if (removeRawFile)
        ::unlink(rawPath.c_str());
    if (!read)
        return false;
    const imageio::ImageView view = ViewOf(info, page);
    // A two-sided page carries the saver's orientation, at the top and in
    // "{TIFF}", over the host's metadata (also during a panel scan).
    ica::PlistPtr metadata = ica::Copy(Metadata());
    // Works on a copy, so the owner's dictionary keeps its own orientation. Without host metadata
    // a new dictionary is made, since the orientation needs somewhere to go.
    if (m_isDuplexScanning && m_orientation) {
        metadata = ica::Copy(m_owner ? m_owner->imageSaverMetadata() : nullptr);
        if (!metadata)
            metadata = ica::NewDict();
        ica::DictSetInt(metadata.get(), "Orientation", *m_orientation);
        // "{TIFF}" is created only when it is missing or not a dictionary, so the other entries of
        // an existing one survive.
        if (!ica::IsDict(ica::DictGet(metadata.get(), "{TIFF}")))
            ica::DictSet(metadata.get(), "{TIFF}", ica::NewDict());
        ica::DictSetInt(ica::DictGet(metadata.get(), "{TIFF}"), "Orientation", *m_orientation);
    }
    std::string error;
    // WriteImageFile removes its own partial file, so a file still at this path afterwards points
    // to a taken name and not to a failed write. Without one, a second try is not made.
    if (!WriteImageFile(m_saveFilePath, DocumentUTI(), view, metadata.get(), &error)) {
        // The name may have been taken since it was chosen: once more with
        // the next free one.
        if (Exists(m_saveFilePath)) {
            setOutputFilePath(m_saveFilePath);
            return WriteImageFile(m_saveFilePath, DocumentUTI(), view, metadata.get(), &error);
        }
        return false;
    }
    return true;
}
