// The panel scan: the pages of a scan started at the device's panel, each
// saved as an image file in the user's scan-destination folder
// ("img-<yyMMddHHmmss>-<NNN>.<ext>"), then the folder or the file opened as
// the settings ask. What the merge scan shares with it is here too: the
// destination at the job's start, the page's raw cache file and its bands.
#include "mac_Scanner/ica/varnixscanner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mac_Scanner/ica/pagefiles.h"
#include "mac_Scanner/ica/paneloutput.h"
#include "mac_Scanner/ica/vxofd/vxofd.h"
#include "platform/io/fileio.h"
#include "platform/usb/usb.h"
#include "platform/workspace/workspace.h"

namespace ica = vx::ica;

namespace {

constexpr int kNoChange = 10; // the device's default gamma when no table applies
// panelScanType
constexpr int kPanelGray = 0;
constexpr int kPanelColor = 1;
constexpr int kPanelBlackWhite = 3;

// Rows of packed bits (1 white, leftmost pixel in bit 7) back to one byte a
// pixel, 255 or 0, in place: the buffer holds rows x width bytes.
void UnpackBits(std::uint8_t* band, std::uint32_t width, std::uint32_t rows)
{
    // The division is rounded up: ten pixels take two bytes.
    const std::size_t packed = (std::size_t(width) + 7) / 8;
    // From the last row and pixel back, so no byte is read after it was written.
    for (std::size_t r = rows; r-- > 0;) {
        // With a width of 10, row 1 is read from bytes 2 and 3 and written to bytes 10 to 19.
        // Going forward, row 0 would overwrite those two bytes before they were read.
        const std::uint8_t* in = band + r * packed;
        std::uint8_t* out = band + r * std::size_t(width);
        for (std::size_t x = width; x-- > 0;)
            out[x] = (in[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    }
}

} // namespace

// ---- Dispatch ----

int VarnixScanner::panelScanRespond(int kind, long length, void* data)
{
    // A page passes through start page, pairs of band info and band data, and end page, where it
    // is saved. Notifications not listed are answered with 0, as if handled.
    switch (kind) {
    case eScnrNotify_startJob:
        return panelScanRespondStartJob();
    case eScnrNotify_startPage:
        return panelScanRespondStartPage();
    case eScnrNotify_readBlockInfo:
        return panelScanRespondReadBlockInfo(length, data);
    case eScnrNotify_readBlockData:
        return panelScanRespondReadBlockData(length, data);
    case eScnrNotify_endPage:
        return panelScanRespondEndPage();
    case eScnrNotify_endscan:
        return panelScanRespondEndScan();
    case eScnrNotify_abort:
        return panelScanRespondAbort();
    default:
        return 0;
    }
}

// ---- Shared by the panel and the merge scan ----

std::time_t VarnixScanner::Now() const { return m_deps.now ? m_deps.now() : std::time(nullptr); }

int VarnixScanner::PanelStartJob(bool merge)
{
    // The destination is tested before the first page so that the user hears of a missing folder
    // early. saveAndOpenPanelScannedImage reads the settings again, so this result serves for the
    // window and the free-space test.
    const PanelDestination dest = ReadPanelDestination(m_deps.log);
    m_panelScanDocumentFolderPath = dest.folder;
    if (dest.usable) {
        if (merge)
            showMergeScanWindow();
        else
            showPanelScanWindow();
    } else {
        // The job is stopped by the cancel and not by the return value, which is 0 in both
        // branches.
        cancelScaning();
        showNotFindDestinationPanel();
    }
    return 0;
}

int VarnixScanner::PanelStartPage(bool merge)
{
    // Types other than colour and black-and-white are measured as gray, a byte a pixel.
    const int sizeCode = m_panelScanType == kPanelColor        ? icapages::kSizeColor
                         : m_panelScanType == kPanelBlackWhite ? icapages::kSizeBlackWhite
                                                               : 1;
    if (!icapages::IsFreeSpaceEnough(
            m_panelScanDocumentFolderPath, sizeCode, m_pushAndMergeTargetImageWidth,
            m_pushAndMergeTargetImageHeight, m_deps.log, m_deps.freeBytes)) {
        // The cancel does not leave this method: the counters and the cache file are still set up
        // below, and the flag records why the scan ended.
        cancelScaning();
        m_isFreeSizeNotEnoughWhenScanning = true;
    }
    // m_dataStartRow counts the rows already in the cache file. The width goes back to 0 as well,
    // and PanelBandData leaves out bands while it is 0.
    m_dataStartRow = m_scanImageWidth = m_scanImageHeight = 0;
    setSaveFilePath();
    if (!openTempDataFileForWriting()) {
        Log("temp raw file creat failed \n");
        return eScnrErr_rawFileCreate;
    }
    if (merge) {
        OnMain([](ModuleWindows& w) { w.SetMergeWaiting(false); }, true);
        mergeScanUpdateProgressWindow();
        mergeScanUpdatePageNum();
    }
    return 0;
}

int VarnixScanner::panelScanRespondReadBlockInfo(long length, const void* data)
{
    // The block must have exactly the size of the struct, since it is copied as a whole; copying
    // also avoids relying on the alignment of data.
    if (length != long(sizeof(ScnrPageInfo)) || !data)
        return eScnrErr_general;
    ScnrPageInfo info;
    std::memcpy(&info, data, sizeof info);
    TakeBandInfo(info);
    return 0;
}

int VarnixScanner::PanelBandData(long length, void* data, bool merge)
{
    auto* band = static_cast<std::uint8_t*>(data);
    const std::uint32_t bandWidth = m_scanImageWidth;
    const std::uint32_t in = icapages::BandBytesPerPixel(m_currentDataType);
    // A band that cannot be used is left out and still answered with 0, so the scan goes on.
    // PanelFinishPage later fills the rows missing at the end of the page with white.
    if (!band || length <= 0 || in == 0 || bandWidth == 0 || m_rowsPerBand == 0)
        return 0;
    // The product is taken in 64 bits so that a large width cannot overflow it.
    const std::uint64_t inRowBytes = std::uint64_t(bandWidth) * in;
    // The smaller of the announced rows and the whole rows that arrived. With 300 bytes a row and
    // 1000 bytes of data this is at most 3, and the last 100 bytes are ignored.
    std::uint32_t rows =
        std::uint32_t(std::min<std::uint64_t>(m_rowsPerBand, std::uint64_t(length) / inRowBytes));
    if (rows == 0)
        return 0;
    const std::uint32_t a = in == 1 ? 1 : 3; // bytes a pixel once converted
    const bool color = m_panelScanType == kPanelColor;
    // The cache file has one fixed row size for the page, 3 bytes a pixel for colour and 1
    // otherwise. A band of the other kind would shift everything written after it.
    if ((a == 3) != color) {
        Log("band of data type " + std::to_string(m_currentDataType) + " in a job of type " +
            std::to_string(m_panelScanType) + " left out");
        return 0;
    }

    // 1. Pixels as the page holds them.
    const std::size_t bytes = std::size_t(rows) * inRowBytes;
    // Replaces bytes in place through a table indexed by the byte's value, so the table needs 256
    // entries.
    const auto applyGamma = [&](const std::uint8_t* table) {
        for (std::size_t i = 0; i < bytes; ++i)
            band[i] = table[band[i]];
    };
    switch (m_currentDataType) {
    case 1:
        // The order matters, as the reordering works on four-byte pixels: 1, 2, 3, 4 becomes 3, 2,
        // 1, 255 and then 3, 2, 1. Both calls get the four-byte row length, because the rows
        // shrink in the second one.
        if (icapages::FourByteReorder(band, rows, std::size_t(inRowBytes)) < 0 ||
            icapages::FourToThree(band, rows, std::size_t(inRowBytes)) < 0)
            return 0;
        break;
    case 10:
    case 12:
    case 14:
        if (!icapages::BandToRGB(m_currentDataType, band, rows, std::size_t(inRowBytes)))
            return 0;
        // The table is applied after the conversion and to this data type alone among the three.
        if (m_currentDataType == 14 && m_defaultGamma != kNoChange)
            applyGamma(m_gammaTable);
        break;
    case 6:
        // Gray pages get the gamma table; black-and-white pages skip it and are cut to 0 and 255
        // by halftone or threshold.
        if (m_panelScanType == kPanelGray && m_defaultGamma != kNoChange) {
            applyGamma(m_gammaTable);
        } else if (m_panelScanType == kPanelBlackWhite) {
            // The halftone is given the band's first row on the page, cut to its low eight bits
            // (row 300 becomes 44). It therefore has to run before m_dataStartRow is moved on
            // below.
            if (m_isHalftone) {
                // The halftone packs the rows to bits; the page keeps a byte
                // a pixel.
                if (icapages::HalftoneBand(band, int(m_dataStartRow & 0xff), int(bandWidth),
                                           int(rows), m_panelScanDpi) != 0)
                    return 0;
                UnpackBits(band, bandWidth, rows);
            } else {
                // A pixel equal to the threshold turns black: with 128, the value 128 gives 0 and
                // 129 gives 255.
                for (std::size_t i = 0; i < bytes; ++i)
                    band[i] = band[i] > m_threshold ? 255 : 0;
            }
        }
        break;
    default:
        break;
    }

    // 2. Only the rows the page still has room for.
    const std::uint32_t target = m_pushAndMergeTargetImageWidth;
    // Tested before subtracting, because the unsigned difference would wrap to a huge number once
    // the page is full.
    const std::uint32_t remaining = m_pushAndMergeTargetImageHeight > m_dataStartRow
                                        ? m_pushAndMergeTargetImageHeight - m_dataStartRow
                                        : 0;
    // With 100 rows on the page and 96 written, a band of 8 rows contributes 4 and the rest is
    // dropped.
    rows = std::min(rows, remaining);
    if (rows == 0 || target == 0)
        return 0;

    // 3. Rows as wide as the page: cut, or padded with white.
    const std::uint8_t* pixels =
        icapages::FitRowsToWidth(band, rows, bandWidth, target, a, &m_bandCopy);
    // Leaves before m_dataStartRow moves, so the count stays equal to the rows handed to the file.
    if (!pixels)
        return 0;
    const std::size_t outStride = std::size_t(target) * a;

    // 4. The rows to the raw cache file.
    m_dataStartRow += rows;
    // A failed write is passed on through StopForFailedPage, while the band itself is still
    // answered with 0. PanelFinishPage checks m_pageFailed at the end of the page.
    if (!writeTempDataFileWithBuffer(pixels, outStride * rows))
        StopForFailedPage("the raw cache file cannot be written");
    if (merge)
        mergeScanUpdateProgressWindow();
    else
        updateProgressWindow();
    return 0;
}

bool VarnixScanner::PanelFinishPage()
{
    const std::uint32_t width = m_pushAndMergeTargetImageWidth;
    const std::uint32_t height = m_pushAndMergeTargetImageHeight;
    // Must agree with bytesPerRow in PanelSaveInfo, as the saver reads back what is written here.
    const std::size_t rowBytes = std::size_t(width) * (m_panelScanType == kPanelColor ? 3 : 1);
    // PanelSaveInfo states the full target height even if the scanner sent fewer rows, so the
    // missing ones are added in white (255) until the file is that long.
    if (rowBytes > 0 && height > m_dataStartRow) {
        const std::vector<std::uint8_t> white(rowBytes, 255);
        for (; m_dataStartRow < height; ++m_dataStartRow) {
            if (!writeTempDataFileWithBuffer(white.data(), white.size())) {
                StopForFailedPage("the raw cache file cannot be written");
                break;
            }
        }
    }
    // Closed after a failure as well, and before the saver opens the file by its path.
    closeTempDataFile();
    // Covers failures while the bands arrived as well as those of the filling above.
    return !m_pageFailed.load();
}

SaveImageInfo VarnixScanner::PanelSaveInfo() const
{
    const bool color = m_panelScanType == kPanelColor;
    const std::uint32_t width = m_pushAndMergeTargetImageWidth;
    SaveImageInfo info{};
    info.width = width;
    info.height = m_pushAndMergeTargetImageHeight;
    // Black-and-white pages are described as 8-bit gray too, because the bands were stored with a
    // byte a pixel.
    info.bitsPerPixel = color ? 24 : 8;
    info.samplesPerPixel = color ? 3 : 1;
    info.bytesPerRow = color ? width * 3 : width;
    info.bitsPerComponent = 8;
    info.dpi = std::uint32_t(m_panelScanDpi);
    // 1 keeps the rows as they were stored: nothing is turned for a panel scan.
    info.orientation = 1;
    info.bitmapInfo = 0;
    return info;
}

std::string VarnixScanner::WritePanelFile(const std::string& path)
{
    ImageSaver saver(path, this, m_pushAndMergeTargetImageWidth, m_pushAndMergeTargetImageHeight,
                     this);
    // Without device information the object number is 0.
    saver.setIcaObject(m_deviceObjectInfo ? m_deviceObjectInfo->icaObject : 0);
    // The argument true asks the saver to remove the raw file once it is done; RemoveRawCache
    // below follows in either case, so the cache does not outlive the page.
    const bool ok =
        saver.writeRowImageDataToImageFile(m_rawImageFileCachePath, true, PanelSaveInfo());
    RemoveRawCache();
    // A failed save may have left part of a file, so it is removed. The name comes from the saver,
    // both here and in the result.
    if (!ok) {
        ::unlink(saver.filePath().c_str());
        Log("page file not written: " + vx::EscapeForLog(saver.filePath()));
        return {};
    }
    return saver.filePath();
}

void VarnixScanner::OpenSaved(const PanelDestination& dest, const std::string& file)
{
    char line[80];
    std::snprintf(line, sizeof line, "openImageFolder = %d, openImage = %d\n",
                  dest.openImageFolder ? 1 : 0, dest.openImage ? 1 : 0);
    Log(line);
    // Opening comes after the page is saved, so a failure is logged and changes nothing else. The
    // hook in m_deps takes the place of the workspace call when it is set.
    const auto open = [this](const std::string& path) {
        const int rc = m_deps.openPath ? m_deps.openPath(path) : vx::workspace::OpenPath(path);
        if (rc != 0)
            Log("cannot open " + vx::EscapeForLog(path) + ": " + std::strerror(rc));
    };
    if (dest.openImageFolder)
        open(dest.folder);
    if (dest.openImage && !file.empty())
        open(file);
}

// ---- The panel scan ----

int VarnixScanner::panelScanRespondStartJob() { return PanelStartJob(false); }

int VarnixScanner::panelScanRespondStartPage() { return PanelStartPage(false); }

int VarnixScanner::panelScanRespondReadBlockData(long length, void* data)
{
    return PanelBandData(length, data, false);
}

int VarnixScanner::panelScanRespondEndPage()
{
    // Has to come first: it completes the page and closes the cache file, which the saving below
    // reads.
    const bool whole = PanelFinishPage();
    Log("_rawImageFileCachePath = " + vx::EscapeForLog(m_rawImageFileCachePath) + "\n");
    // An incomplete page is thrown away and not saved in part.
    if (!whole) {
        RemoveRawCache();
        return 0;
    }
    saveAndOpenPanelScannedImage();
    return 0;
}

void VarnixScanner::saveAndOpenPanelScannedImage()
{
    // Read anew for each page, as the settings or the folder may have changed since the job
    // started.
    const PanelDestination dest = ReadPanelDestination(m_deps.log);
    if (!dest.usable) {
        RemoveRawCache();
        closeWindow();
        showNotFindDestinationPanel();
        return;
    }
    // Taken once, so that the title inside an OFD file and the name on disk carry the same time.
    const std::string stamp = PanelStamp(Now());
    m_scanImageWidth = m_pushAndMergeTargetImageWidth;
    m_scanImageHeight = m_pushAndMergeTargetImageHeight;
    const std::string& extension = m_panelScanDocumentExtension;
    // The page is made whole in the private folder and then moved in.
    std::string page;
    // An OFD page is made in two steps, first a JPEG and then the document around it. The JPEG is
    // removed whether or not the second step worked.
    if (extension == "ofd") {
        const std::string jpeg = WritePanelFile(m_rawImageFileCachePath + ".jpeg");
        if (!jpeg.empty()) {
            // The title is the file name expected now. The number is not reserved, so if another
            // program takes it before the move, the file gets a later number than its title says.
            const std::string title = PanelFileName(
                dest.folder, stamp, FirstFreePanelNumber(dest.folder, stamp, extension), extension);
            // PanelFileName puts a slash before "img-", so rfind finds one and the text after it
            // is the bare name.
            page = WriteMergedOfd({jpeg}, title.substr(title.rfind('/') + 1));
            ::unlink(jpeg.c_str());
        }
    } else {
        page = WritePanelFile(m_rawImageFileCachePath + "." + extension);
    }
    if (page.empty())
        return;
    // The search starts at 1 for each page. Two pages saved within one second share a stamp, and
    // the second gets 002 because 001 is taken.
    int next = 1;
    const std::string saved = MoveToFreePanelName(page, dest.folder, stamp, extension, &next);
    // A failed move leaves the page in the private folder, so it is removed here after the
    // message.
    if (saved.empty()) {
        Log("cannot save the page in " + vx::EscapeForLog(dest.folder) + ": " +
            std::strerror(errno));
        ::unlink(page.c_str());
        return;
    }
    Log("savePath = " + vx::EscapeForLog(saved) + "\n");
    OpenSaved(dest, saved);
}

int VarnixScanner::panelScanRespondEndScan()
{
    Log("panelScanRespondEndScan\n");
    // The pages were saved as they ended, so nothing but the window is left to close.
    closeWindow();
    return 0;
}

int VarnixScanner::panelScanRespondAbort()
{
    // Drops the page in progress. Pages already moved to the destination stay there.
    RemoveRawCache();
    closeWindow();
    return 0;
}

// ---- The periodic task ----

void VarnixScanner::exitWhenScannerRemoved()
{
    vx::usb::Bus& bus = m_deps.usbBus ? *m_deps.usbBus : vx::usb::CurrentBus();
    vx::usb::DeviceId id;
    // The device is still there, so nothing happens until the next call; the id found is not used.
    if (vx::usb::FindDevice(bus, std::uint16_t(m_usbVendorID), std::uint16_t(m_usbProductID),
                            m_usbLocationID, &id))
        return;
    char line[96];
    std::snprintf(line, sizeof line, "device %04x:%04x at 0x%08x removed\n",
                  unsigned(m_usbVendorID), unsigned(m_usbProductID), unsigned(m_usbLocationID));
    Log(line);
    // When the hook is set it is called in place of ending the application.
    if (m_deps.terminate)
        m_deps.terminate();
    else
        ICDTerminateApplication();
}
