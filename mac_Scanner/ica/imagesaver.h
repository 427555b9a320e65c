// One scanned page as Image Capture sees it, and its writer. A saver is made
// per page at page end, turns the page's raw row file into the file the host
// wants (an Image Capture raw file, a BMP file, or any type the image layer
// writes) and then stays with the device object (its ImageSavers list): the
// host reads the page through the object-info and file-data requests and
// deletes it with the 'del1' message.
//
// The raw row file has no header: height rows, top row first, bytesPerRow
// bytes each; 24-bit pixels R, G, B, 8-bit pixels gray levels, 1-bit rows
// packed with the leftmost pixel in bit 7 and 1 for white.
//
// A saver is used by one thread at a time; nothing in it is locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ica/icadevices.h"
#include "platform/imageio/imageio.h"

// What a saver reads from the device object that owns it: the document type,
// the colour-sync mode and the image metadata, each for a host scan and for
// a panel scan (the latter while isPanelScanning()).
class ImageSaverOwner
{
public:
    virtual ~ImageSaverOwner() = default;
    virtual bool isPanelScanning() const = 0;
    virtual const std::string& documentUTI() const = 0;
    virtual const std::string& panelScanDocumentUTI() const = 0;
    virtual const std::string& colorSyncMode() const = 0;
    virtual const std::string& panelScanColorSyncMode() const = 0;
    virtual plist_t imageSaverMetadata() const = 0;
    virtual plist_t panelScanImageSaverMetadata() const = 0;
};

// Describes a raw page to the writers: nine unsigned 32-bit fields.
struct SaveImageInfo
{
    std::uint32_t width;            // pixels per row
    std::uint32_t height;           // rows
    std::uint32_t bytesPerRow;      // in the raw file
    std::uint32_t bitsPerPixel;     // 1, 8 or 24
    std::uint32_t bitsPerComponent; // 1 or 8
    std::uint32_t samplesPerPixel;  // 3 for colour, else 1
    std::uint32_t dpi;
    std::uint32_t orientation; // 1..8 as the TIFF and Exif Orientation tag counts
    std::uint32_t bitmapInfo;  // 0
};
static_assert(sizeof(SaveImageInfo) == 36);

// The Image Capture raw file: this header, then the rows.
inline constexpr std::size_t kIcaRawHeaderSize = 112;

// The image layer's type of a document type ("public.tiff", ...); none for a
// type it does not write.
std::optional<vx::imageio::ImageType> ImageTypeForUTI(const std::string& uti);

// Writes one image as a file of the document type, the metadata's
// "Orientation" and "DPIWidth"/"DPIHeight" (when present) on it. The file is
// made new (never over anything that exists or through a link); a file that
// could not be written whole is removed. False with a reason in *error.
bool WriteImageFile(const std::string& path, const std::string& uti, vx::imageio::ImageView view,
                    plist_t metadata, std::string* error);

// The page held in rows (its raw file read whole) as the image layer takes
// it: 1, 8 or 24 bits a pixel as bilevel, gray or RGB, at its dpi (72 when
// it has none).
vx::imageio::ImageView ViewOf(const SaveImageInfo& info, const std::vector<std::uint8_t>& rows);

// Reads the whole raw row file of a page: height rows of bytesPerRow bytes.
// False when it cannot be opened or is shorter.
bool ReadRawPage(const std::string& rawPath, const SaveImageInfo& info,
                 std::vector<std::uint8_t>* rows);

class ImageSaver
{
public:
    // privateData: the device object that saved the page (kept in the
    // record, never owned); owner: the same object as the saver reads it
    // (may be null: the host's document type, no metadata). The record is
    // zeroed and describes a file ('file'/'imag') of width x height; the
    // path is made unique (setOutputFilePath).
    ImageSaver(const std::string& path, void* privateData, std::uint32_t width,
               std::uint32_t height, const ImageSaverOwner* owner = nullptr);

    // Makes path unique and keeps it: a path where nothing exists is used as
    // it is; otherwise "name n.ext" (or "name n" for a name without an
    // extension) with the first free n = 1, 2, ... A file, folder or link of
    // that name counts as taken.
    void setOutputFilePath(const std::string& path);
    const std::string& filePath() const { return m_saveFilePath; }

    ICAObject icaObject() const { return m_objectInfo.icaObject; }
    void setIcaObject(ICAObject object) { m_objectInfo.icaObject = object; }
    const ScannerObjectInfo& objectInfo() const { return m_objectInfo; }
    // Tells this page from the device's other pages (their records share
    // the device's object number).
    void setUniqueID(std::uint32_t id) { m_objectInfo.uniqueID = id; }

    bool isDuplexScanning() const { return m_isDuplexScanning; }
    void setIsDuplexScanning(bool on) { m_isDuplexScanning = on; }
    // The page's orientation code 1..8 (none until set).
    std::optional<int> orientation() const { return m_orientation; }
    void setOrientation(std::optional<int> code) { m_orientation = code; }

    // ---- Writers: each true when the page file was written whole; with
    // removeRawFile the raw file goes afterwards (also after most failures,
    // see the .cpp). A page file that could not be written whole is removed. ----

    // The Image Capture raw file: the 112-byte header (twelve 32-bit words in
    // host order: data offset 112, version 1, width, height, bytes per row,
    // components, bits per component, bits per pixel, colour model, bitmap
    // info, orientation, dpi; then the host's colour-sync mode in 64 bytes,
    // zero-terminated) and the rows.
    bool writeRowImageDataToICAFile(const std::string& rawPath, bool removeRawFile,
                                    const SaveImageInfo& info);
    // A 24-bit page asked for as BMP goes to the BMP writer; every other page
    // through the image layer (saveImageWithPath).
    bool writeRowImageDataToImageFile(const std::string& rawPath, bool removeRawFile,
                                      const SaveImageInfo& info);
    // A 24-bit BMP of the page turned upright by its orientation code (1
    // as it is, 3 turned 180 degrees, 6 and 8 a quarter turn, 2 and 4
    // mirrored, 5 and 7 transposed; other codes as 1), rows top-down.
    bool _writeRowImageDataToBMPFile(const std::string& rawPath, bool removeRawFile,
                                     const SaveImageInfo& info);
    // The page as the document type (panel or host) through the image layer,
    // with the owner's metadata; a two-sided page gets the saver's
    // orientation as its "Orientation".
    bool saveImageWithPath(const std::string& rawPath, const SaveImageInfo& info,
                           bool removeRawFile);

    // The colour space of a page of this kind (free it with
    // ICDReleaseColorSpace); null for a sample count other than 1 or 3.
    ICDColorSpace* newColorspaceForCurrentFunctionalUnitSettings(std::uint32_t bitsPerPixel,
                                                                 std::uint32_t samplesPerPixel);

private:
    std::string DocumentUTI() const;
    std::string ColorSyncMode() const;
    plist_t Metadata() const;
    // Creates the output file new (O_EXCL, no link followed), choosing the
    // next free name when the chosen one was taken meanwhile; -1 on failure.
    int CreateOutput();

    std::string m_saveFilePath;
    ScannerObjectInfo m_objectInfo{};
    const ImageSaverOwner* m_owner = nullptr;
    bool m_isDuplexScanning = false;
    std::optional<int> m_orientation;
};

// The unique form of a path (see ImageSaver::setOutputFilePath).
std::string UniqueOutputPath(const std::string& path);
