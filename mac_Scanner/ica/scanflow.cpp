// The scan itself as the device object runs it: the host scan, and the scan
// events with their band conversion and delivery (band data in data mode,
// page files in file mode). The status notifications and windows are
// scanstatus.cpp, the panel-scan start panelscanstart.cpp.
#include "mac_Scanner/ica/varnixscanner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "mac_Scanner/ica/pagefiles.h"
#include "mac_Scanner/scannermanager/fileutil/bmpformat.h"
#include "platform/base/guard.h"
#include "platform/io/fileio.h"

namespace ica = vx::ica;
using vx::ica::PlistPtr;

namespace {

// Compared as text with m_selectedUnit; a unit with another value is treated as the feeder.
constexpr const char* kUnitFlatbed = "0";
// Page information in an event is read only when the event's length equals this size exactly, so a
// block of another length is ignored, not partly copied.
constexpr std::uint32_t kPageInfoSize = sizeof(ScnrPageInfo);
constexpr int kAdfPaperReady = 2;
constexpr int kBitThreshold = 180;
// Bounds the memory of the one-bit conversion whatever the page height: for a page 2480 pixels
// wide the buffer is 30 * 2480 = 74400 bytes.
constexpr std::uint32_t kBitChunkRows = 30;
constexpr int kNoChange = 10; // the device's default gamma when no table applies
// Lock arguments of a host scan.
constexpr int kHostLockKind = 8;

} // namespace

// ---- Page files ----

void VarnixScanner::RemoveRawCache()
{
    // The descriptor is closed first, then the file is deleted and its path forgotten. With the
    // path empty a second call does nothing more, and openTempDataFileForWriting refuses to open
    // until setSaveFilePath has named a new cache.
    closeTempDataFile();
    if (!m_rawImageFileCachePath.empty())
        ::unlink(m_rawImageFileCachePath.c_str());
    m_rawImageFileCachePath.clear();
}

// Prepares the two paths of a page: the document the host will get and the raw cache its rows are
// collected in. It runs once before the job starts and again at the start of each file-mode page,
// so those pages do not share a cache.
void VarnixScanner::setSaveFilePath()
{
    const std::string temp = icapages::ModuleTempFolder();
    m_documentFilePath =
        icapages::DocumentFilePath(m_documentFolderPath, m_documentName, m_documentExtension,
                                   m_deviceObjectInfo ? m_deviceObjectInfo->icaObject : 0, temp);
    // A cache made earlier and never filled (the one named before the job
    // starts) goes before the next is made.
    RemoveRawCache();
    m_rawImageFileCachePath = icapages::MakeUniqueFile(temp, "icaRawImage", ".ica");
}

bool VarnixScanner::openTempDataFileForWriting()
{
    closeTempDataFile();
    if (m_rawImageFileCachePath.empty())
        return false;
    // There is no O_CREAT, so the file must already exist from setSaveFilePath. O_NOFOLLOW makes
    // the open fail if the path has become a symbolic link, and O_TRUNC drops earlier content.
    m_rawImageFile.reset(
        ::open(m_rawImageFileCachePath.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    Log("tmp path :" + vx::EscapeForLog(m_rawImageFileCachePath));
    return m_rawImageFile.valid();
}

// Returns false when no cache is open, so rows that arrive after closeTempDataFile count as a
// failed write and are not silently lost.
bool VarnixScanner::writeTempDataFileWithBuffer(const void* buffer, std::size_t size)
{
    return m_rawImageFile.valid() && vx::WriteAll(m_rawImageFile.get(), buffer, size);
}

bool VarnixScanner::openTempDataFileForReading()
{
    closeTempDataFile();
    m_rawImageFile.reset(
        ::open(m_rawImageFileCachePath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return m_rawImageFile.valid();
}

long VarnixScanner::readTempDataFileWithBuffer(void* buffer, std::size_t size)
{
    return m_rawImageFile.valid() ? vx::ReadFull(m_rawImageFile.get(), buffer, size) : -1;
}

void VarnixScanner::closeTempDataFile()
{
    // Rows are flushed to disk before the descriptor goes. Both open methods and RemoveRawCache
    // pass through here first, so the object holds at most one cache descriptor.
    if (m_rawImageFile.valid())
        ::fsync(m_rawImageFile.get());
    m_rawImageFile.reset();
}

bool VarnixScanner::writeRowImageDataToImageFile(const std::string& rawPath, bool removeRawFile,
                                                 const SaveImageInfo& info, ImageSaver& saver)
{
    std::vector<std::uint8_t> rows;
    // The whole page is read into memory, which is why the raw file can be deleted before the
    // result is checked: a failed read leaves no raw file behind either.
    const bool read = ReadRawPage(rawPath, info, &rows);
    if (removeRawFile)
        ::unlink(rawPath.c_str());
    if (!read)
        return false;
    const std::string uti = m_isPanelScanning.load() ? m_panelScanDocumentUTI : m_documentUTI;
    // BMP has its own writer, which reports success as 0; a file it leaves after a failure is
    // deleted. The other document types go through WriteImageFile with the metadata.
    if (uti == kUTTypeBMP) {
        ImageFormat_rawImageStruct image;
        image.data = rows.data();
        image.width = std::int32_t(info.width);
        image.height = std::int32_t(info.height);
        image.bytesPerRow = std::int32_t(info.bytesPerRow);
        image.length = std::int64_t(rows.size());
        image.resolution = std::int32_t(info.dpi);
        image.bitsPerPixel = std::int32_t(info.bitsPerPixel);
        if (saveImageFormat_bmp(saver.filePath(), &image, 0) == 0)
            return true;
        ::unlink(saver.filePath().c_str());
        return false;
    }
    const vx::imageio::ImageView view = ViewOf(info, rows);
    // A two-sided page carries its side's orientation, as the saver's own
    // writer gives it; the host's metadata holds only the odd side's.
    PlistPtr metadata = ica::Copy(m_imageSaverMetadata.get());
    // The orientation is set on the local metadata, not on m_imageSaverMetadata, because
    // respondEndPage still reads the host's value there. An empty dictionary is made only when
    // there is an orientation to store; otherwise null metadata is passed on.
    if (saver.isDuplexScanning() && saver.orientation()) {
        if (!metadata)
            metadata = ica::NewDict();
        ica::DictSetInt(metadata.get(), "Orientation", *saver.orientation());
    }
    std::string error;
    if (WriteImageFile(saver.filePath(), uti, view, metadata.get(), &error))
        return true;
    Log("page file not written: " + vx::EscapeForLog(error));
    return false;
}

// ---- The host scan ----

ICAError VarnixScanner::startScanningWithParams(ICD_ScannerStartPB*)
{
    // Host and panel scans use the same device and the same page size fields, so a host scan is
    // refused while a panel scan runs, and the host is told of both the busy state and the
    // cancellation.
    if (m_isPanelScanning.load()) {
        char line[96];
        std::snprintf(line, sizeof line, "(_isPanelScanning=%d || _isPanelScanShouldMerge%d)",
                      m_isPanelScanning.load() ? 1 : 0, m_isPanelScanShouldMerge.load() ? 1 : 0);
        Log(line);
        scannerBusyMsg();
        sendCancelNotificationAboveMacOS_10_12();
        return kICADeviceBusyErr;
    }
    // A missing, zero, negative or over 32-bit setting becomes 0. For width and height the check
    // below then rejects the request; for the offsets further down, 0 simply means the edge of the
    // scan area.
    const auto area = [&](const char* key) {
        const auto v = ica::IntValue(ica::DictGet(m_scanImageSettings.get(), key));
        return v && *v > 0 && *v <= 0xFFFFFFFFll ? std::uint32_t(*v) : 0u;
    };
    const std::uint32_t width = area("scanImageWidth");
    const std::uint32_t height = area("scanImageHeight");
    // A resolution of 0 would be divided by below: such a request cannot be
    // scanned, like one without a size.
    const std::uint32_t xRes = xResolution();
    const std::uint32_t xNative = xNativeResolution();
    // The native resolution matters only in file mode, where the offsets are divided by it, so a
    // zero there does not stop a data-mode scan.
    if (width == 0 || height == 0 || xRes == 0 || (m_sendWithoutData && xNative == 0)) {
        sendCancelNotificationAboveMacOS_10_12();
        return kICAInvalidScanErr;
    }
    // The estimate uses the colour size whatever the scan mode. respondStartPage repeats the same
    // test for each host page, since earlier pages of the job use up space.
    if (!icapages::IsFreeSpaceEnough(m_documentFolderPath, icapages::kSizeColor, width, height,
                                     m_deps.log, m_deps.freeBytes)) {
        Alert(kAlertNoEnoughSpace);
        sendCancelNotificationAboveMacOS_10_12();
        return kICADeviceBusyErr;
    }
    // These flags are set by the events of a running job and read after mvStartScan. One left over
    // from the last job would turn a good scan into a failure, and a stale m_pageFailed would also
    // keep StopForFailedPage from stopping the device.
    m_isFreeSizeNotEnoughWhenScanning = false;
    m_pageFailed.store(false);
    m_hostCancelled.store(false);
    // A network device is opened for this scan alone, so once it is open each way out of the
    // method has to close it again, through closeNetwork or closeDevice.
    if (m_isTCPIPDevice) {
        if (openTCPIPDevce() != kICANoErr)
            return kICADeviceBusyErr;
        m_deps.clock->SleepMs(m_deps.pauses.networkSettleMs);
    }
    ScannerProtocol* protocol = m_currentProtocol.get();
    const auto closeNetwork = [&] {
        if (m_isTCPIPDevice)
            closeDevice();
    };

    int rc = mvLockScanner(protocol, kHostLockKind, 1);
    // A jam and an open cover are both shown as a jam at this point. Other lock failures are
    // reported below as a busy scanner.
    if (rc == eScnrErr_adfJam || rc == eScnrErr_adfCoverOpen) {
        Log("scanErr = " + std::to_string(rc) + "\n");
        feederJamMsg();
        closeNetwork();
        sendCancelNotificationAboveMacOS_10_12();
        return kICADeviceBusyErr;
    }
    if (rc != 0) {
        Log("mvLockScanner failed!");
        scannerBusyMsg();
        // A network connection is only closed, as the next scan opens it anew. Otherwise the
        // session is closed and reopened, and push event monitoring is started again on the new
        // session, in that order.
        if (m_isTCPIPDevice) {
            closeDevice();
        } else {
            mvCloseSession(protocol);
            mvOpenSession(protocol);
            mvStartMonitoringPushEvent(protocol);
        }
        sendCancelNotificationAboveMacOS_10_12();
        return kICADeviceBusyErr;
    }
    Log("mvLockScanner Succeed!");

    const bool feeder = m_selectedUnit != kUnitFlatbed;
    // Paper is checked only for file-mode feeder scans, after the lock was taken. That is why the
    // failure branch must unlock the scanner before it shows a message and leaves.
    if (m_sendWithoutData && feeder) {
        int adfStatus = 0;
        rc = mvGetADFPaperStatus(protocol, &adfStatus);
        Log("adfStatus = " + std::to_string(adfStatus) + "\n");
        if (rc != 0 || adfStatus != kAdfPaperReady) {
            mvUnlockScanner(protocol);
            if (rc == eScnrErr_adfCoverOpen)
                ShowIcaMsgKey(kAlertAdfCoverOpen);
            else if (rc == eScnrErr_adfJam)
                feederJamMsg();
            else
                feederNoPaperMsg();
            closeNetwork();
            sendCancelNotificationAboveMacOS_10_12();
            return kICADeviceBusyErr;
        }
    }

    // The defaults are set and then read back into job, so fields not assigned below keep the
    // device's values. The source is added to flags with OR for the same reason.
    mvSetScanDefaultSetting(protocol);
    JobSettingParams job{};
    mvGetScanSetting(protocol, &job);
    if (m_sendWithoutData) {
        // Hundredths of an inch, in unsigned 32-bit arithmetic.
        const std::uint32_t top = area("offsetY") * 100 / xNative;
        // Offsets are in native pixels, while width and height are in pixels of the scan
        // resolution, hence the two divisors. With offsetY 600 at 1200 native, top is 600 * 100 /
        // 1200 = 50; a height of 3300 at 300 adds 1100, so bottom is 1150. Fractions are cut off.
        const std::uint32_t left = area("offsetX") * 100 / xNative;
        job.scan_window.top = std::int32_t(top);
        job.scan_window.left = std::int32_t(left);
        job.scan_window.bottom = std::int32_t(top + height * 100 / xRes);
        job.scan_window.right = std::int32_t(left + width * 100 / xRes);
        job.Resolution = std::int32_t(xRes);
        if (!feeder)
            job.flags |= kJobSourceFlatbed;
        else
            job.flags |= m_isDuplexScanning ? kJobSourceFeederDuplex : kJobSourceFeeder;
        // Only mode 2 asks the device for colour. Modes 0 and 1 both ask for type 0, and mode 0 is
        // reduced to one bit a pixel later, in SaveFileModePage.
        job.ColorType = m_currentScanMode == 2 ? 1 : 0;
        Log("self.physicalHeight = " + std::to_string(physicalHeight()) +
            ", self.xResolution=" + std::to_string(xRes) + "\n");
        Log("jobSettings.scan_window = (" + std::to_string(job.scan_window.top) + ", " +
            std::to_string(job.scan_window.left) + ", " + std::to_string(job.scan_window.bottom) +
            ", " + std::to_string(job.scan_window.right) + ")\n");
    } else {
        // Outside file mode the requested area is not used for the window: the default window is
        // scanned in colour from the flatbed.
        job.scan_window = m_defultScanWindows;
        job.Resolution = std::int32_t(xRes);
        job.ColorType = 1;
        job.flags |= kJobSourceFlatbed;
    }
    mvSetScanSetting(protocol, &job);
    setSaveFilePath();
    // The bridge writes nothing there; the path stays in the module's folder.
    mvSetBaseOutputFile(protocol, (icapages::ModuleTempFolder() + "/test.raw").c_str());
    m_page = 0;

    rc = mvStartScan(protocol);
    // Removes the cache whatever the result was: the one named before the job if no page replaced
    // it, or one left by a page that was broken off.
    RemoveRawCache();
    // respondEndPage returns 0 even for a page it could not save, so the job can end with 0 all
    // the same. The flag turns that into an error, which the switch below reports through its
    // default case as kICAScanFailedErr.
    if (rc == 0 && m_pageFailed.load())
        rc = eScnrErr_rawFileCreate;
    if (rc == eScnrErr_canceled && m_pageFailed.load())
        rc = eScnrErr_rawFileCreate; // stopped because a page could not be saved
    if (rc == 0) {
        closeNetwork();
        return kICANoErr;
    }
    Log("scanErr = " + std::to_string(rc) + "\n");
    ICAError result = kICADeviceErr;
    switch (rc) {
    case eScnrErr_general:
        mvUnlockScanner(protocol);
        break;
    case eScnrErr_notConnected:
    case eScnrErr_timeout:
        communitionTimeOutMsg();
        break;
    case eScnrErr_deviceBusy:
        scannerBusyMsg();
        break;
    // A cancelled scan is no device error, so the result is kICANoErr, though the cancel
    // notification is still sent below. The space message comes first when respondStartPage
    // stopped the job for lack of room.
    case eScnrErr_canceled:
        if (m_isFreeSizeNotEnoughWhenScanning)
            ShowIcaMsgKey(kAlertNoEnoughSpace);
        showScanCanceldMsg();
        result = kICANoErr;
        break;
    case eScnrErr_adfEmpty:
        feederNoPaperMsg();
        break;
    case eScnrErr_adfJam:
        feederJamMsg();
        break;
    case eScnrErr_adfCoverOpen:
        ShowIcaMsgKey(kAlertAdfCoverOpen);
        break;
    case eScnrErr_scanBeDisable:
        Log("eScnrErr_scanBeDisable\n");
        showScanBeDisable();
        result = kICAScanFailedErr;
        break;
    case eScnrErr_missPick:
        ShowIcaMsgKey(kTextMissPick);
        break;
    default:
        result = kICAScanFailedErr;
        break;
    }
    closeNetwork();
    sendCancelNotificationAboveMacOS_10_12();
    return result;
}

// ---- Scan events ----

int ScannerEventCallback(void* handler, int kind, long length, void* data)
{
    // The handler is the scanner object itself. A null one makes the event a no-op that is
    // answered with 0.
    auto* scanner = static_cast<VarnixScanner*>(handler);
    if (!scanner)
        return 0;
    return vx::GuardBoundary({eScnrErr_general, eScnrErr_general}, nullptr,
                             [&] { return scanner->onScanEvent(kind, length, data); });
}

int VarnixScanner::onScanEvent(int kind, long length, void* data)
{
    int rc = 0;
    const bool panel = m_isPanelScanning.load();
    // Takes the host's handler as a callable and runs it only when no panel scan is on. During a
    // panel scan the raw event goes instead to the merge or the plain panel responder, so the host
    // handlers' page state stays untouched.
    const auto route = [&](auto host) {
        if (!panel)
            return host();
        return m_isPanelScanShouldMerge.load() ? mergeScanRespond(kind, length, data)
                                               : panelScanRespond(kind, length, data);
    };
    switch (kind) {
    case eScnrNotify_lock:
    case eScnrNotify_startScan:
    case eScnrNotify_unlock:
        rc = 0;
        break;
    case eScnrNotify_startJob:
    case eScnrNotify_endJob:
        rc = route([] { return 0; });
        break;
    // Not sent through route: respondStartPage must first store the page size that the panel paths
    // use too, and then makes the panel test itself.
    case eScnrNotify_startPage:
        rc = respondStartPage(length, data);
        break;
    case eScnrNotify_readBlockInfo:
        rc = route([&] { return respondReadBlockInfo(length, data); });
        break;
    case eScnrNotify_readBlockData:
        rc = route([&] { return respondReadBlockData(length, data); });
        break;
    case eScnrNotify_endPage:
        rc = route([&] { return respondEndPage(); });
        break;
    case eScnrNotify_endscan:
        rc = route([&] { return respondEndScan(); });
        break;
    case eScnrNotify_abort:
        rc = route([&] { return respondAbort(); });
        break;
    case eScnrNotify_panelScan:
        // Returns at once, so the cancel check after the switch does not apply to panel events.
        onPanelEvent(length, data);
        return 0;
    case eScnrNotify_ManualDuplexWaitStart:
        rc = respondManualDuplexWaitStart();
        Log("Here is eScnrNotify_ManualDuplexWaitStart\n");
        break;
    case eScnrNotify_ManualDuplexWaitEnd:
        rc = respondManualDuplexWaitEnd();
        break;
    default:
        return 0;
    }
    // A handler asks for cancellation by returning this code. cancelScaning then runs in one
    // place, and the code still goes back to the caller.
    if (rc == eScnrErr_canceled)
        cancelScaning();
    return rc;
}

int VarnixScanner::respondStartPage(long length, const void* data)
{
    // The page size is taken before the panel test: every path uses it.
    if (length == long(kPageInfoSize) && data) {
        // The data is an untyped pointer with no promise of alignment, so it is copied into a
        // local structure and not read through a cast.
        ScnrPageInfo info;
        std::memcpy(&info, data, sizeof info);
        m_pushAndMergeTargetImageWidth = info.imageWidth;
        m_pushAndMergeTargetImageHeight = info.imageHeight;
    }
    if (m_isPanelScanning.load())
        return m_isPanelScanShouldMerge.load()
                   ? mergeScanRespond(eScnrNotify_startPage, length, const_cast<void*>(data))
                   : panelScanRespond(eScnrNotify_startPage, length, const_cast<void*>(data));
    const auto area = [&](const char* key) {
        const auto v = ica::IntValue(ica::DictGet(m_scanImageSettings.get(), key));
        return v && *v > 0 && *v <= 0xFFFFFFFFll ? std::uint32_t(*v) : 0u;
    };
    // On lack of space the device is told to stop and the flag is set, but the page start still
    // completes. The message is shown only when startScanningWithParams sees the cancelled result.
    if (!icapages::IsFreeSpaceEnough(m_documentFolderPath, icapages::kSizeColor,
                                     area("scanImageWidth"), area("scanImageHeight"), m_deps.log,
                                     m_deps.freeBytes)) {
        mvStopScan(m_currentProtocol.get());
        m_isFreeSizeNotEnoughWhenScanning = true;
    }
    // m_dataStartRow is the index of the next row to hand on and restarts at 0 for each page. The
    // band size is cleared too, so block data that comes before its block information is dropped.
    m_dataStartRow = m_scanImageWidth = m_scanImageHeight = 0;
    if (m_sendWithoutData) {
        setSaveFilePath();
        if (!openTempDataFileForWriting()) {
            Log("temp raw file creat failed \n");
            StopForFailedPage("no raw cache file");
            return eScnrErr_rawFileCreate;
        }
    }
    // Counts from 1 within a job, since startScanningWithParams sets it to 0. respondEndPage uses
    // its parity to tell the two sides of a sheet apart.
    ++m_page;
    m_previewDataSize = 0;
    m_previewDataNumberOfRows = 0;
    m_bJpegCompressed = false;
    return 0;
}

int VarnixScanner::respondReadBlockInfo(long length, const void* data)
{
    if (length != long(kPageInfoSize) || !data)
        return 0;
    ScnrPageInfo info;
    std::memcpy(&info, data, sizeof info);
    // A JPEG block only marks the page as compressed and sends a progress notification without
    // image information. The band fields keep their former values, and the flag later adds a pause
    // in DataModeRows.
    if (info.dataType == kBandJPEG) {
        m_bJpegCompressed = true;
        PlistPtr n = NewNotification(kICANotificationTypeScanProgressStatus);
        return SendWaiting(n.get());
    }
    TakeBandInfo(info);
    return 0;
}

// Keeps the layout of the coming band for respondReadBlockData, which gets only bytes and a
// length. The information event must therefore come before the data event it describes.
void VarnixScanner::TakeBandInfo(const ScnrPageInfo& info)
{
    m_currentDataType = info.dataType;
    m_scanImageWidth = info.imageWidth;
    m_scanImageHeight = info.imageHeight;
    m_bytesPerColor = info.bytesPerPixel;
    m_bytesPerRow = info.bytesPerRow;
    m_rowsPerBand = info.rowsInBand;
}

int VarnixScanner::respondReadBlockData(long length, void* data)
{
    auto* band = static_cast<std::uint8_t*>(data);
    const std::uint32_t a = icapages::BandBytesPerPixel(m_currentDataType);
    const std::uint32_t bandWidth = m_scanImageWidth;
    // Besides dropping empty bands, this keeps the row length below from being 0, by which the
    // band's length is divided.
    if (!band || length <= 0 || a == 0 || bandWidth == 0 || m_rowsPerBand == 0)
        return 0; // nothing that could be handed on
    // The rows the band holds, as far as its bytes go (every conversion keeps
    // the bytes of a pixel but the four-byte one, whose `a` is 4 in and out).
    const std::uint64_t inRowBytes = std::uint64_t(bandWidth) * a;
    // The announced row count is capped by the bytes received. At 2480 pixels of 3 bytes a row is
    // 7440 bytes, so a band of 100000 bytes gives 13 rows even if 16 were announced. A remainder
    // shorter than a row is ignored.
    std::uint32_t rows =
        std::uint32_t(std::min<std::uint64_t>(m_rowsPerBand, std::uint64_t(length) / inRowBytes));
    if (rows == 0)
        return 0;

    // 1. Convert in place to `a` bytes a pixel.
    const bool gamma = m_defaultGamma != kNoChange;
    const std::size_t bytes = std::size_t(rows) * inRowBytes;
    // Each byte is replaced by the table entry it indexes, so a table needs 256 entries. Colour
    // channels share one table, and only the whole rows counted above are touched.
    const auto applyGamma = [&](const std::uint8_t* table) {
        for (std::size_t i = 0; i < bytes; ++i)
            band[i] = table[band[i]];
    };
    switch (m_currentDataType) {
    case 0:
        if (gamma)
            applyGamma(m_gammaTable);
        break;
    // Four-byte pixels stay four bytes wide through the fitting in step 3 and are reduced to three
    // only afterwards, so `a` remains valid until then. A negative row length means the band could
    // not be reordered, and it is dropped.
    case 1: {
        const long rowLength = icapages::FourByteReorder(band, rows, std::size_t(inRowBytes));
        if (rowLength < 0)
            return 0;
        m_bytesPerRow = std::uint32_t(rowLength);
        break;
    }
    case 6:
        if (gamma)
            applyGamma(m_gammaTableGray);
        break;
    // These types are converted to RGB in place first. Of the three only type 14 then gets the
    // gamma table, and it must come after the conversion because the table is applied to the RGB
    // bytes.
    case 10:
    case 12:
    case 14:
        if (!icapages::BandToRGB(m_currentDataType, band, rows, std::size_t(inRowBytes)))
            return 0;
        if (m_currentDataType == 14 && gamma)
            applyGamma(m_gammaTable);
        break;
    default:
        break;
    }

    // 2. Only the rows the page still has room for.
    const std::uint32_t target = m_pushAndMergeTargetImageWidth;
    // The comparison guards an unsigned subtraction: once the page is full the result is 0 and not
    // a huge number.
    std::uint64_t remaining = m_pushAndMergeTargetImageHeight > m_dataStartRow
                                  ? m_pushAndMergeTargetImageHeight - m_dataStartRow
                                  : 0;
    // In data mode m_dataStartRow counts only rows already sent, so the rows waiting in the buffer
    // are subtracted as well. With a height of 3300, 3200 sent and 80 held, 20 rows remain, and a
    // band of 32 is cut to 20.
    if (m_sendWithData)
        remaining =
            remaining > m_previewDataNumberOfRows ? remaining - m_previewDataNumberOfRows : 0;
    rows = std::uint32_t(std::min<std::uint64_t>(rows, remaining));
    if (rows == 0 || target == 0)
        return 0;

    // 3. Rows as wide as the page: cut, or padded with white.
    std::uint8_t* pixels = icapages::FitRowsToWidth(band, rows, bandWidth, target, a, &m_bandCopy);
    if (!pixels)
        return 0;
    // From here on a row has the page's width, no longer the band's.
    std::size_t rowBytes = std::size_t(target) * a;

    // 4. Data mode: the rows gathered into the buffer.
    if (m_sendWithData) {
        if (m_currentDataType == 1)
            rowBytes = std::size_t(icapages::FourToThree(pixels, rows, rowBytes));
        return DataModeRows(pixels, rows, std::uint32_t(rowBytes));
    }
    if (!m_sendWithoutData)
        return 0;

    // 5. File mode: the rows appended to the page's raw cache file.
    if (m_currentDataType == 1)
        rowBytes = std::size_t(icapages::FourToThree(pixels, rows, rowBytes));
    // Colour rows are reduced to gray when the job is not in colour. The length test leaves rows
    // alone that are already one byte a pixel. The cache of a mode 0 page is therefore gray as
    // well, until the page ends.
    if (m_currentScanMode != 2 && rowBytes == std::size_t(target) * 3)
        rowBytes = std::size_t(icapages::ColorToGray(pixels, rows, rowBytes));
    PlistPtr n = NewNotification(kICANotificationTypeScanProgressStatus);
    // Only the position and size of the rows are reported, with no pixel data, as the rows go to
    // the cache file. The start row is the value before this band is counted.
    ICDAddImageInfoToNotificationDictionary(n.get(), target, m_pushAndMergeTargetImageHeight,
                                            std::uint32_t(rowBytes), m_dataStartRow, rows, 0,
                                            nullptr);
    // A failed write does not leave the method: the device is told to stop, the rows are still
    // counted, and m_pageFailed makes respondEndPage discard the page.
    if (!writeTempDataFileWithBuffer(pixels, rowBytes * rows))
        StopForFailedPage("the raw cache file cannot be written");
    m_dataStartRow += rows;
    return SendWaiting(n.get());
}

int VarnixScanner::DataModeRows(const std::uint8_t* rows, std::uint32_t count,
                                std::uint32_t rowBytes)
{
    if (rowBytes == 0)
        return 0;
    // The buffer gets its full size on first use and is then reused. The held size and row count
    // say how much of it is valid, so old bytes need no clearing.
    if (m_previewDataBuffer.size() != kDataModeBufferSize)
        m_previewDataBuffer.assign(kDataModeBufferSize, 0);
    // Rows held so far have the same length as these (one page at a time).
    m_previewRowBytes = rowBytes;
    // A band larger than the buffer goes in pieces of whole rows.
    const std::uint32_t piece = std::max<std::uint32_t>(1, kDataModeBufferSize / rowBytes);
    // Each pass takes as many whole rows as the buffer can hold. Were the buffer 65536 bytes, rows
    // of 7440 bytes would go 8 at a time, 59520 bytes, so a row is never split between two
    // notifications.
    for (std::uint32_t at = 0; at < count; at += piece) {
        const std::uint32_t n = std::min(piece, count - at);
        const std::size_t size = std::size_t(n) * rowBytes;
        const std::uint8_t* src = rows + std::size_t(at) * rowBytes;
        // Possible only when the piece was forced up to one row. The rows already held are flushed
        // first, because they lie above this one and m_dataStartRow must point at it when it is
        // sent.
        if (size > kDataModeBufferSize) {
            // A single row longer than the buffer: it goes on its own.
            if (const int rc = FlushDataModeBuffer())
                return rc;
            PlistPtr note = NewNotification(kICANotificationTypeScanProgressStatus);
            ICDAddImageInfoToNotificationDictionary(note.get(), m_pushAndMergeTargetImageWidth,
                                                    m_pushAndMergeTargetImageHeight, rowBytes,
                                                    m_dataStartRow, n, std::uint32_t(size), src);
            m_dataStartRow += n;
            if (const int rc = SendWaiting(note.get()))
                return rc;
            continue;
        }
        // While the piece fits, it is only gathered and nothing is sent. The last rows of a page
        // can therefore stay here until respondEndPage flushes them.
        if (m_previewDataSize + size <= kDataModeBufferSize) {
            std::memcpy(m_previewDataBuffer.data() + m_previewDataSize, src, size);
            m_previewDataSize += size;
            m_previewDataNumberOfRows += n;
            continue;
        }
        // The buffer goes to the host, and these rows start it anew.
        PlistPtr note = NewNotification(kICANotificationTypeScanProgressStatus);
        ICDAddImageInfoToNotificationDictionary(
            note.get(), m_pushAndMergeTargetImageWidth, m_pushAndMergeTargetImageHeight, rowBytes,
            m_dataStartRow, m_previewDataNumberOfRows, std::uint32_t(m_previewDataSize),
            m_previewDataBuffer.data());
        // The start row moves past the rows being sent, and the new piece is recorded as held,
        // before the host's reply is awaited. A nonzero reply thus leaves the counters in
        // agreement with the buffer.
        m_dataStartRow += m_previewDataNumberOfRows;
        std::memcpy(m_previewDataBuffer.data(), src, size);
        m_previewDataSize = size;
        m_previewDataNumberOfRows = n;
        if (const int rc = SendWaiting(note.get()))
            return rc;
        if (m_bJpegCompressed)
            m_deps.clock->SleepMs(m_deps.pauses.jpegBandMs);
    }
    return 0;
}

int VarnixScanner::FlushDataModeBuffer()
{
    // With nothing held this succeeds without a notification, so DataModeRows can call it before
    // an oversized row without checking first.
    if (m_previewDataSize == 0 || m_previewDataNumberOfRows == 0)
        return 0;
    PlistPtr note = NewNotification(kICANotificationTypeScanProgressStatus);
    ICDAddImageInfoToNotificationDictionary(
        note.get(), m_pushAndMergeTargetImageWidth, m_pushAndMergeTargetImageHeight,
        m_previewRowBytes, m_dataStartRow, m_previewDataNumberOfRows,
        std::uint32_t(m_previewDataSize), m_previewDataBuffer.data());
    // The counters are settled before the reply is awaited, so the same rows are not sent twice if
    // the host's answer is an error. The row length comes from m_previewRowBytes because at page
    // end there is no band to take it from.
    m_dataStartRow += m_previewDataNumberOfRows;
    m_previewDataSize = 0;
    m_previewDataNumberOfRows = 0;
    return SendWaiting(note.get());
}

void VarnixScanner::StopForFailedPage(const std::string& why)
{
    Log("page not saved: " + why);
    // The exchange lets only the first failure of a job stop the device; later ones are just
    // logged. The flag stays set until the next host scan starts, so pages after the failed one
    // are not saved either.
    if (!m_pageFailed.exchange(true))
        mvStopScan(m_currentProtocol.get());
}

bool VarnixScanner::SaveFileModePage(ImageSaver& saver, const SaveImageInfo& info)
{
    const std::string raw = m_rawImageFileCachePath;
    if (m_currentScanMode == 0) {
        // Black and white: the gray rows to one bit a pixel (1 white) in a
        // file of their own, in chunks of 30 rows.
        const std::string bits =
            icapages::MakeUniqueFile(icapages::ModuleTempFolder(), "icaRawImage", ".ica");
        vx::UniqueFd in(::open(raw.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        vx::UniqueFd out(bits.empty() ? -1
                                      : ::open(bits.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        bool ok = in.valid() && out.valid();
        // A height of 0 gives a chunk of 0. The test below then skips the loop, whose step would
        // be 0.
        const std::uint32_t chunk = std::min(info.height, kBitChunkRows);
        std::vector<std::uint8_t> buffer;
        if (ok && chunk > 0) {
            buffer.resize(std::size_t(chunk) * info.width);
            for (std::uint32_t done = 0; ok && done < info.height; done += chunk) {
                const std::uint32_t n = std::min(chunk, info.height - done);
                const long got = vx::ReadFull(in.get(), buffer.data(), std::size_t(n) * info.width);
                ok = got == long(std::size_t(n) * info.width);
                // The rows are packed in the same buffer, and the returned length is what gets
                // written. At a width of 2480 a full chunk reads 74400 bytes and, at 310 bytes a
                // row, writes 9300. A short read counts as failure, so a cut-off cache does not
                // become a page.
                const long rowLength =
                    ok ? icapages::GrayToBit(buffer.data(), n, info.width, kBitThreshold) : -1;
                ok = ok && rowLength >= 0 &&
                     vx::WriteAll(out.get(), buffer.data(), std::size_t(rowLength) * n);
            }
        }
        in.reset();
        // The output is closed by hand so that an error reported only at close counts as a failure
        // too. If something failed earlier, the close is skipped and the owning object does it.
        // The gray file is no longer needed in either case.
        ok = ok && ::close(out.release()) == 0;
        ::unlink(raw.c_str());
        bool saved = false;
        if (ok) {
            saved = isDocumentUTI_ICA_RAW() ? saver.writeRowImageDataToICAFile(bits, true, info)
                                            : writeRowImageDataToImageFile(bits, true, info, saver);
        }
        // The writers are already asked to remove the file. This covers the case where the
        // conversion failed and no writer ran.
        if (!bits.empty())
            ::unlink(bits.c_str());
        return saved;
    }
    if (isDocumentUTI_ICA_RAW())
        return saver.writeRowImageDataToICAFile(raw, true, info);
    return writeRowImageDataToImageFile(raw, true, info, saver);
}

int VarnixScanner::respondEndPage()
{
    const std::uint32_t width = m_pushAndMergeTargetImageWidth;
    const std::uint32_t height = m_pushAndMergeTargetImageHeight;
    std::string documentPath = m_documentFilePath;
    if (m_hostCancelled.load()) {
        // The host cancelled during this page: it is not saved or reported.
        RemoveRawCache();
        return eScnrErr_canceled;
    }
    if (m_sendWithoutData) {
        const bool color = m_currentScanMode == 2;
        // This is the row length of the cache file, not of the finished page: black-and-white
        // pages are still one byte a pixel here.
        const std::size_t rowBytes = std::size_t(width) * (color ? 3 : 1);
        // 1. The rows the device did not send, white.
        if (height > m_dataStartRow && rowBytes > 0) {
            // Fills the page to its announced height, since the writers are given that height. If
            // 3250 of 3300 rows came, 50 white rows are added; 255 is white for gray and for each
            // colour channel alike.
            const std::uint32_t missing = height - m_dataStartRow;
            const std::vector<std::uint8_t> white(rowBytes, 255);
            for (std::uint32_t r = 0; r < missing; ++r) {
                if (!writeTempDataFileWithBuffer(white.data(), white.size())) {
                    StopForFailedPage("the raw cache file cannot be written");
                    break;
                }
            }
            PlistPtr n = NewNotification(kICANotificationTypeScanProgressStatus);
            ICDAddImageInfoToNotificationDictionary(n.get(), width, height, std::uint32_t(rowBytes),
                                                    m_dataStartRow, missing, 0, nullptr);
            ICDSendNotificationAndWaitForReply(n.get());
            m_dataStartRow = height;
        }
        // 2. The saver of the page.
        closeTempDataFile();
        auto saver = std::make_unique<ImageSaver>(m_documentFilePath, this, width, height, this);
        const std::optional<std::int64_t> metaOrientation =
            ica::IntValue(ica::DictGet(m_imageSaverMetadata.get(), "Orientation"));
        // 3. Two-sided pages take the orientation of their side.
        if (m_isDuplexScanning) {
            saver->setIsDuplexScanning(true);
            // Pages count from 1, so pages 1, 3 and 5 take the odd side's orientation and 2, 4 and
            // 6 the even side's. A side without a value leaves the saver without an orientation.
            const auto side = m_page % 2 == 1 ? m_oddPageOrientation : m_evenPageOrientation;
            saver->setOrientation(side ? std::optional<int>(int(*side)) : std::nullopt);
        } else {
            saver->setIsDuplexScanning(false);
            saver->setOrientation(metaOrientation ? std::optional<int>(int(*metaOrientation))
                                                  : std::nullopt);
        }
        // 4. A page to be turned a quarter is first turned by half, in its file.
        const std::optional<int> turn = saver->orientation();
        // 6 and 8 are the quarter turns of the usual image orientation values. The turn is skipped
        // when the page has already failed, as its cache may be incomplete and will not be saved.
        if (turn && (*turn == 6 || *turn == 8) && !m_pageFailed.load()) {
            const std::size_t pixel = color ? 3 : 1;
            std::vector<std::uint8_t> page;
            SaveImageInfo whole{width, height, std::uint32_t(rowBytes), 0, 0, 0, 0, 0, 0};
            bool ok = ReadRawPage(m_rawImageFileCachePath, whole, &page);
            if (ok) {
                std::reverse(page.begin(), page.end()); // rows and bytes reversed...
                // Two pixels 1 2 3 and 4 5 6 reverse to 6 5 4 3 2 1; swapping the outer bytes of
                // each triple gives 4 5 6 1 2 3, the pixels in reverse order with their channels
                // intact. Gray pages need only the reversal.
                for (std::size_t i = 0; pixel == 3 && i + 2 < page.size(); i += 3)
                    std::swap(page[i], page[i + 2]); // ...then each pixel's bytes back in order
                vx::UniqueFd fd(::open(m_rawImageFileCachePath.c_str(),
                                       O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
                ok = fd.valid() && vx::WriteAll(fd.get(), page.data(), page.size());
            }
            if (!ok)
                StopForFailedPage("the page cannot be turned");
        }
        // 5. What the writers are told.
        SaveImageInfo info{};
        info.width = width;
        info.height = height;
        // For a width of 2481 this is 7443 bytes in colour, 2481 in gray and (2481 + 7) / 8 = 311
        // in black and white. In mode 0 it describes the packed file that SaveFileModePage makes,
        // not the gray cache it starts from.
        info.bytesPerRow = color ? width * 3 : m_currentScanMode == 1 ? width : (width + 7) / 8;
        info.bitsPerPixel = color ? 24 : m_currentScanMode == 1 ? 8 : 1;
        info.bitsPerComponent = m_currentScanMode == 0 ? 1 : 8;
        info.samplesPerPixel = color ? 3 : 1;
        info.dpi = xResolution();
        // The page's own orientation: its side's in a two-sided job (the
        // host's metadata holds only the odd side's), else the metadata's.
        info.orientation = turn ? std::uint32_t(*turn) : 0;
        info.bitmapInfo = 0;
        Log("bytes per Color: " + std::to_string(color ? 3 : 1) + "\n");
        saver->setIcaObject(m_deviceObjectInfo ? m_deviceObjectInfo->icaObject : 0);
        // 6.-8. The page file.
        const bool saved = !m_pageFailed.load() && SaveFileModePage(*saver, info);
        RemoveRawCache();
        if (!saved) {
            // A page that is not on disk is never reported as done.
            ::unlink(saver->filePath().c_str());
            // The event still returns 0 and no page-done notification is sent. The failure reaches
            // the host through m_pageFailed, which startScanningWithParams checks when the job is
            // over.
            StopForFailedPage("the page file cannot be written");
            return 0;
        }
        // Taken before the next line moves the saver away, after which it can no longer be used
        // here.
        documentPath = saver->filePath();
        addImageSaver(std::move(saver));
    } else if (m_sendWithData) {
        // Sends the rows that did not fill the buffer. This must come before the page-done
        // notification, and before the next page start sets the held counts to 0.
        if (m_previewDataSize != 0 && m_previewDataNumberOfRows != 0) {
            FlushDataModeBuffer();
            m_deps.clock->SleepMs(m_deps.pauses.pageEndMs);
        }
    }
    PlistPtr done = NewNotification(kICANotificationTypeScannerPageDone);
    // Only file mode has a document to name; in data mode the host already received the rows
    // themselves.
    if (m_sendWithoutData)
        ica::DictSetString(done.get(), kICANotificationScannerDocumentNameKey, documentPath);
    ICDSendNotificationAndWaitForReply(done.get());
    m_deps.clock->SleepMs(m_deps.pauses.pageEndMs);
    return 0;
}

int VarnixScanner::respondEndScan()
{
    PlistPtr n = NewNotification(kICANotificationTypeScannerScanDone);
    // Sent without waiting for a reply, unlike the page-done notification.
    ICDSendNotification(n.get());
    return 0;
}

int VarnixScanner::respondAbort()
{
    PlistPtr n = NewNotification(kICANotificationTypeTransactionCanceled);
    // Only the sending itself can fail here, and that is reported as a general error; a delivered
    // notification gives 0.
    return ICDSendNotification(n.get()) == kICANoErr ? 0 : eScnrErr_general;
}

int VarnixScanner::respondManualDuplexWaitStart()
{
    m_isMADFWaitStarted.store(true);
    showManualDuplexTipsWindow();
    return 0;
}

int VarnixScanner::respondManualDuplexWaitEnd()
{
    closeManualDuplexTipsWindow();
    return 0;
}
