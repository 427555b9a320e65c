/*
 * Runs a scan job on the low-level driver and reports its progress as phases to a callback.
 * Settings are first clamped to the bed and turned into pixel sizes in m_para, then copied into
 * the driver's parameter block; scan then starts the device, lets scanImage read page records and
 * data until the job ends, and stops it. The callback gets m_scan, which points at m_para, so it
 * sees each page's real size and can end the job by its answer. A device has to be opened first,
 * since the driver calls use the handle that open stores.
 */
#include "mac_Scanner/scannermanager/scandevice.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "mac_Scanner/scannermanager/filehelpers.h"

namespace {

// Pixels of an edge in 1/100 inch, rounded down to a multiple of `align`.
std::int32_t PixelEdge(float scale, std::int32_t edge, std::int32_t align)
{
    // Adding align - 1 before the division makes a partial step count as a whole one: 827 at 300
    // dpi is 2481 pixels, which becomes 2484 for align 4 and 2496 for align 32.
    const auto px = std::int64_t(scale * float(edge) + float(align - 1));
    return std::int32_t(px / align * align);
}

// Turns the window of p->setting into pixels; setting and bytesPerPixel must be filled in before
// the call. The edges are rounded one by one and the size is their difference, so width and height
// are multiples of align as well.
void Geometry(ScanParaStruct* p, std::int32_t align)
{
    const ScanSetting& s = p->setting;
    const float scale = float(s.Resolution) / 100.0f;
    p->pixel_window.top = PixelEdge(scale, s.window.top, align);
    p->pixel_window.left = PixelEdge(scale, s.window.left, align);
    p->pixel_window.bottom = PixelEdge(scale, s.window.bottom, align);
    p->pixel_window.right = PixelEdge(scale, s.window.right, align);
    p->windowWidth = p->pixel_window.right - p->pixel_window.left;
    p->windowHeight = p->pixel_window.bottom - p->pixel_window.top;
    p->windowBytesPerRow = p->windowWidth * p->bytesPerPixel;
    // Widened before the multiplication, because the product of two 32-bit values can pass 31 bits
    // on large pages.
    p->windowLength = std::int64_t(p->windowBytesPerRow) * p->windowHeight;
}

} // namespace

// ---- ScanDevice ----

ScanDevice::ScanDevice(Device* device, const Struct_DeviceInfo* info, ScanDeps deps)
    : m_device(device), m_info(info), m_deps(std::move(deps))
{
    // Phase callbacks reach the settings and page counters through this pointer. It stays valid
    // because the device cannot be copied and both records are its members.
    m_scan.para = &m_para;
}

int ScanDevice::init(const char* url) { return m_device ? m_device->init(url) : -1; }
int ScanDevice::exit() { return m_device ? m_device->exit() : -1; }
int ScanDevice::open(const char* url) { return m_device ? m_device->open(url) : -1; }
bool ScanDevice::supportInterrupt() { return m_device && m_device->supportInterrupt(); }

std::uint64_t ScanDevice::FreeSpace() const
{
    return m_deps.freeSpace ? m_deps.freeSpace() : getFileSystemFreeSize();
}

// Corrects the settings in place and fills para from them. The order matters: the minimum size is
// applied before the bed limit, and the limit before the pixel sizes. Apart from a null argument,
// which gives -1, para is filled in completely even when the answer is kScanNoDiskSpace.
int ScanDevice::parseScanSettings(ScanSetting* setting, ScanParaStruct* para,
                                  const Struct_DeviceInfo* info)
{
    if (!setting || !para)
        return -1;
    // Automatic colour is sized as three bytes per pixel, since the pages may turn out to be
    // colour.
    para->bytesPerPixel =
        setting->ColorType == kColorRGB || setting->ColorType == kColorAuto ? 3 : 1;
    ST_RECT& w = setting->window;
    // A negative left edge is a request for automatic size, not a position, so it sets the flag
    // and counts as 0.
    if (w.left < 0) {
        w.left = 0;
        setting->autoDetectADFSize = 1;
    }
    // Keeps the window at least 10 hundredths of an inch wide and high, which also repairs a right
    // edge that lies left of the left one.
    if (w.right - w.left < 10)
        w.right = w.left + 10;
    if (w.bottom - w.top < 10)
        w.bottom = w.top + 10;
    int maxW = 0, maxH = 0;
    vendor_max_wh(info, setting->Source, &maxW, &maxH);
    // Moves a window that passes the bed's right edge back without shrinking it: left 1000 and
    // right 1300 on a bed of 1169 become 869 and 1169. A window wider than the bed starts at 0 and
    // is cut to the bed. The bottom edge is treated the same way below.
    if (w.right > maxW) {
        const int width = w.right - w.left;
        w.left = std::max(0, maxW - width);
        w.right = maxW;
    }
    if (w.bottom > maxH) {
        const int height = w.bottom - w.top;
        w.top = std::max(0, maxH - height);
        w.bottom = maxH;
    }
    // Callers may pass para's own setting, which is then already corrected; a separate one is
    // copied only now, after the corrections.
    if (&para->setting != setting)
        para->setting = *setting;
    // The base size runs from the origin to the right and bottom edges in steps of 32 pixels, not
    // just over the window. A4 colour at 300 dpi gives 2496 x 3520 pixels, or 26,357,760 bytes.
    Geometry(para, 32);
    para->scanWidth = para->pixel_window.right;
    para->scanLines = para->pixel_window.bottom;
    para->scanBytesPerRow = para->scanWidth * para->bytesPerPixel;
    // 64 bits: a 1200 dpi A3 colour page is past 2 GiB.
    para->scanLength = std::int64_t(para->scanBytesPerRow) * para->scanLines;
    para->scaned_source = setting->Source;
    // Written to both records, because para->setting may be a copy that was taken before this
    // point.
    if (setting->ColorType == kColorBlackWhite) {
        setting->gamma = vendor_default_gamma_bw(info);
        para->setting.gamma = setting->gamma;
    }
    para->cancelDisabled = vendor_diable_cancel_button(info);
    // Asks for room for three pages; exactly that much is enough. The max keeps a negative length
    // from turning into a huge unsigned number.
    const std::uint64_t need = 3 * std::uint64_t(std::max<std::int64_t>(0, para->scanLength));
    return FreeSpace() < need ? kScanNoDiskSpace : 0;
}

// ---- ScanL ----

ScanL::ScanL(Device* device, const Struct_DeviceInfo* info, ScanDeps deps)
    : ScanDevice(device, info, std::move(deps))
{
}

// Closes a handle that is still open, so the driver given in the deps must outlive the scanner.
ScanL::~ScanL() { close(); }

// Runs the base check and then replaces its sizes by those of the window alone, in steps of 4
// pixels. The disk space answer therefore rests on the base class's size, counted from the origin,
// and is returned unchanged.
int ScanL::parseScanSettings(ScanSetting* setting, ScanParaStruct* para,
                             const Struct_DeviceInfo* info)
{
    const int rc = ScanDevice::parseScanSettings(setting, para, info);
    if (!setting || !para)
        return rc;
    para->area = 0;
    Geometry(para, 4);
    para->scanWidth = para->windowWidth;
    para->scanLines = para->windowHeight;
    para->scanBytesPerRow = para->windowBytesPerRow;
    para->scanLength = para->windowLength;
    return rc;
}

// Checks that the scanner can be found, without opening a driver handle. A network address is left
// to the Device; a USB one succeeds if discovery finds a known model at its location, the default
// record standing for no match.
int ScanL::init(const char* url)
{
    int vid = 0, pid = 0, location = 0;
    char address[256] = "";
    const int kind = Device::parseUrl(url, vid, pid, location, address, sizeof address);
    if (kind < 0) {
        vx::Log(m_deps.log, vx::LogLevel::Error, "ScanL invalid url");
        return -1;
    }
    if (kind == kDeviceNet)
        return m_device ? m_device->init(url) : -1;
    // The URL carried no location, so the attached device is asked for its own.
    if (location == 0 && m_device)
        m_device->getUniqueInfo(nullptr, 0, &location);
    const Struct_DeviceInfo* found = find_deviceInfo(std::uint32_t(location), m_deps.discovery);
    return found != defaultDeviceInfo() ? 0 : -1;
}

// Builds the driver's device record from the URL and the model record, then opens it. The handle
// is stored only on success, so isOpen stays false after a first open that fails.
int ScanL::open(const char* url)
{
    int vid = 0, pid = 0, location = 0;
    char address[256] = "";
    const int kind = Device::parseUrl(url, vid, pid, location, address, sizeof address);
    if (kind < 0) {
        vx::Log(m_deps.log, vx::LogLevel::Error, "ScanL invalid url");
        return -1;
    }
    tagDevice device{};
    CopyBounded(device.modelName, sizeof device.modelName,
                m_info && m_info->name ? m_info->name : "");
    if (kind == kDeviceNet) {
        CopyBounded(device.address, sizeof device.address, address);
        device.connType = LLD_CONN_NET;
    } else {
        if (location == 0 && m_device)
            m_device->getUniqueInfo(nullptr, 0, &location);
        // The location goes into the address as a decimal number, although the URL may spell it in
        // hexadecimal.
        std::snprintf(device.address, sizeof device.address, "usb=%u", unsigned(location));
        device.vendorId = std::uint16_t(vid);
        device.productId = std::uint16_t(pid);
        device.connType = LLD_CONN_USB;
    }
    device.platformType = std::uint8_t(m_info ? m_info->platformType : 0);
    IScanner* handle = nullptr;
    int rc = lld::ScanDrv_STATUS_DEVICE_BUSY;
    // Only a busy answer is tried again; success and other errors end the loop at once. The sleep
    // also follows the last busy answer, so a device that stays busy costs 20 calls and 20
    // seconds.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        rc = m_deps.lld->OpenDevice(&device, &handle);
        if (rc != lld::ScanDrv_STATUS_DEVICE_BUSY)
            break;
        m_deps.clock->SleepMs(1000);
    }
    if (rc == 0)
        m_handle.store(handle);
    return mapResult(rc);
}

// The exchange takes the handle away before the driver closes it, so a second close finds null and
// returns 0 without a driver call. Holding the lock throughout makes abortInt either finish first
// or see null.
int ScanL::close()
{
    std::lock_guard<std::mutex> lock(m_handleMutex);
    IScanner* handle = m_handle.exchange(nullptr);
    if (!handle)
        return 0;
    return mapResult(m_deps.lld->CloseDevice(handle));
}

int ScanL::abortInt()
{
    // Called from the watch thread while another thread blocks in
    // readInterruptData; the lock keeps close from freeing the handle meanwhile.
    std::lock_guard<std::mutex> lock(m_handleMutex);
    IScanner* handle = m_handle.load();
    return handle ? m_deps.lld->AbortUsbInterrupt(handle) : 0;
}

// Answers in two ways: the return value is nonzero for a driver failure, a jam or an open cover,
// while status tells what the feeder holds. An empty feeder returns 0 with kScanAdfEmpty in
// status, so callers must look at both. A driver failure leaves status as it was.
int ScanL::getADFPaperStatus(int& status)
{
    // Starts at a value outside the known cases, so a driver that succeeds without writing it
    // counts as an empty feeder.
    unsigned char byte = 0xFF;
    const int rc = m_deps.lld->GetAdfStatus(m_handle.load(), &byte);
    if (rc != 0)
        return mapResult(rc);
    switch (byte) {
    case 0:
        status = kScanPaperInAdf;
        return 0;
    case 2:
        status = kScanAdfJam;
        return kScanAdfJam;
    case 3:
        status = kScanCoverOpen;
        return kScanCoverOpen;
    default:
        status = kScanAdfEmpty;
        return 0;
    }
}

int ScanL::startScan() { return mapResult(m_deps.lld->StartScan(m_handle.load())); }
int ScanL::stopScan() { return mapResult(m_deps.lld->EndScan(m_handle.load())); }

// Reads the driver's current block back into library settings. The target is reset even when the
// driver fails, and fields that are not copied below keep their defaults. A colour mode other than
// RGB or automatic comes back as gray.
int ScanL::getScanJobSettings(ScanSetting* setting)
{
    if (!setting)
        return -1;
    tagScanParameter block{};
    const int rc = m_deps.lld->GetScanParam(m_handle.load(), &block);
    *setting = ScanSetting{};
    if (rc != 0)
        return mapResult(rc);
    setting->Source = block.scanSrc;
    setting->ColorType = block.colorMode == LLD_COLOR_RGB    ? kColorRGB
                         : block.colorMode == LLD_COLOR_AUTO ? kColorAuto
                                                             : kColorGray;
    setting->Resolution = block.resX;
    setting->autoCrop = block.AutoSize;
    setting->autoDeskew = block.AutoDeskew;
    setting->colorCorrection = block.ColorCorrection;
    setting->denoise = block.Denoise;
    setting->imageMerge = block.ImageMerge;
    setting->sideToSideScan = block.SideBySide;
    setting->removeBackground = block.RemoveBackGround;
    return 0;
}

// Known indices go straight through the table, whatever the window: index 10 gives code 7. Custom
// size 26 is matched by its window, and 0 means that no code fits.
int DevicePaperCode(int paperSize, const ST_RECT& window)
{
    static constexpr int kByIndex[] = {18, 25, 10, 1,  2,  13, 3, 12, 5,  19, 7,  8, 11,
                                       20, 21, 31, 24, 15, 16, 9, 27, 17, 30, 28, 4, 4};
    if (paperSize >= 0 && paperSize <= 25)
        return kByIndex[paperSize];
    // A custom window away from the origin cannot stand for a paper size, so it gets no code.
    if (paperSize != 26 || window.top != 0 || window.left != 0)
        return 0;
    // Rows are code, right edge and bottom edge in 1/100 inch. Both orientations are separate
    // rows: 827 x 1169 is 18 and 1169 x 827 is 25.
    static constexpr int kBySize[][3] = {
        {18, 827, 1169},  {25, 1169, 827}, {1, 583, 827},   {2, 827, 583},    {11, 1012, 1433},
        {3, 717, 1012},   {12, 1012, 717}, {4, 1169, 1700}, {5, 850, 1100},   {19, 1100, 850},
        {7, 850, 1402},   {8, 850, 1300},  {9, 693, 984},   {13, 413, 582},   {14, 582, 413},
        {15, 550, 850},   {16, 850, 550},  {17, 725, 1050}, {10, 1169, 1653}, {20, 1100, 1700},
        {21, 1063, 1535}, {31, 768, 1063}, {24, 1063, 768}, {30, 1050, 725},  {27, 984, 693},
        {22, 729, 1024},  {23, 1024, 729}, {28, 851, 1351},
    };
    // One hundredth of an inch either way is accepted, to absorb rounding of the custom size; the
    // first row that fits wins.
    for (const auto& row : kBySize) {
        if (std::abs(row[1] - window.right) <= 1 && std::abs(row[2] - window.bottom) <= 1)
            return row[0];
    }
    return 0;
}

// Starts a job's state afresh, page counter included, and hands the driver its parameters.
// Corrections are made on the copy in m_para, so the caller's settings stay as they were.
int ScanL::setScanJobSettings(const ScanSetting* setting)
{
    if (!setting)
        return -1;
    m_scan.band = ScanedBandStruct{};
    m_para = ScanParaStruct{};
    m_para.setting = *setting;
    parseScanSettings(&m_para.setting, &m_para, m_info);
    const ScanSetting& s = m_para.setting;

    tagScanParameter& b = m_block;
    b = tagScanParameter{};
    // Sources above 4 are sent as 4. Black-and-white has no driver mode of its own here and is
    // scanned as gray.
    b.scanSrc = std::uint8_t(s.Source > 4 ? 4 : s.Source);
    b.colorMode = s.ColorType <= kColorGray  ? LLD_COLOR_GRAY
                  : s.ColorType == kColorRGB ? LLD_COLOR_RGB
                                             : LLD_COLOR_AUTO;
    b.AutoSize = std::uint8_t(s.autoCrop);
    b.AutoDeskew = std::uint8_t(s.autoDeskew);
    b.ColorCorrection = std::uint8_t(s.colorCorrection);
    b.Denoise = std::uint8_t(s.denoise);
    // These two values accompany denoise only; otherwise they stay 0 from the reset above.
    if (b.Denoise) {
        b.Threshold = 128;
        b.NoiseSize = 150;
    }
    b.ImageMerge = std::uint8_t(s.imageMerge);
    // Has to come before MixedSize is set below, which reads this flag. A negative left edge has
    // already set it during the settings check.
    if (s.paperSize == 24)
        m_para.setting.autoDetectADFSize = 1;
    b.PaperSize = std::uint32_t(DevicePaperCode(s.paperSize, s.window));
    b.startX = std::uint32_t(m_para.pixel_window.left);
    b.startY = std::uint32_t(m_para.pixel_window.top);
    b.Width = std::uint32_t(m_para.scanWidth);
    b.Height = std::uint32_t(m_para.scanLines);
    b.MixedSize = m_para.setting.autoDetectADFSize != 0 ? 1 : 0;
    b.resX = b.resY = std::uint16_t(s.Resolution);
    b.SideBySide = std::uint8_t(setting->sideToSideScan);
    // Margins are sent multiplied by ten, so 10 arrives as 100; values up to 6553 fit the 16-bit
    // fields.
    b.EdgeEraseLeft = std::uint16_t(setting->leftPixelToFill * 10);
    b.EdgeEraseTop = std::uint16_t(setting->topPixelToFill * 10);
    b.EdgeEraseRight = std::uint16_t(setting->rightPixelToFill * 10);
    b.EdgeEraseBottom = std::uint16_t(setting->bottomPixelToFill * 10);
    b.Gamma = 10;
    b.RemoveBackGround = std::uint8_t(setting->removeBackground);
    m_para.fillwhite = 0; // the device whitens the margins
    const int rc = m_deps.lld->SetScanParam(m_handle.load(), &b);
    // Cleared only after the block has taken the caller's values; otherwise the device would not
    // crop or deskew either. With the flags off in m_para, the later page steps do not repeat the
    // work.
    m_para.setting.autoCrop = 0; // the device crops and deskews
    m_para.setting.autoDeskew = 0;
    return mapResult(rc);
}

// Runs a whole job in a fixed order: feeder check, settings, start, read loop, stop. Failures
// before the start return without a kPhaseJobOver report. Once the start has succeeded, the device
// is stopped and kPhaseJobOver is reported whatever the read loop returned.
int ScanL::scan(const ScanSetting* setting, ScanDevicePhaseFn callback, void* user)
{
    if (!setting)
        return -1;
    // Flatbed and automatic jobs can run with an empty feeder, so only the other sources are
    // checked. This comes before the first phase, so a refused job makes no callback at all.
    if (setting->Source != kSourceFlatbed && setting->Source != kSourceAuto) {
        int status = 0;
        const int rc = getADFPaperStatus(status);
        if (rc != 0)
            return rc;
        // An empty feeder is not an error to getADFPaperStatus, but here it ends the job with that
        // status as the result.
        if (status != kScanPaperInAdf)
            return status;
    }
    m_scan.band = ScanedBandStruct{};
    int rc = setScanJobSettings(setting);
    if (rc != 0)
        return rc;
    if (callback)
        callback(user, kPhaseSettingsAccepted, &m_scan, 0);
    rc = startScan();
    if (rc != 0)
        return rc;
    rc = scanImage(callback, user);
    stopScan();
    if (callback)
        callback(user, kPhaseJobOver, &m_scan, 0);
    return rc;
}

// The outer loop runs once per page and the inner one once per driver read. A page normally
// arrives as one ERROR_IMAGE_INFO record that gives its size, then data reads, the last of which
// has pageEnd set. Leaving the inner loop with done false moves on to the next page; result keeps
// the driver's or the callback's code until mapResult translates it at the end.
int ScanL::scanImage(ScanDevicePhaseFn callback, void* user)
{
    const auto report = [&](int phase, long length) {
        // Without a callback the answer is 0, which lets the job go on.
        return callback ? callback(user, phase, &m_scan, length) : 0;
    };
    std::vector<unsigned char> buffer(kReadBufferSize, 0x80);
    ScanedBandStruct& B = m_scan.band;
    ScanParaStruct& P = m_para;
    report(kPhaseScanStarted, 0);
    int result = 0;
    bool done = false;
    while (!done) {
        // A new page.
        bool pageStarted = false;
        // Values taken from the settings, or from the page before; the page's own record replaces
        // most of them before data is reported.
        B.width = P.scanWidth;
        B.data = buffer.data();
        B.bytesPerPixel = P.setting.ColorType == kColorRGB ? 3 : 1;
        B.side = 0;
        B.lines = 1;
        B.dataType = P.setting.ColorType == kColorRGB ? kBandRGB : kBandGray;
        B.length = P.scanBytesPerRow;
        B.linesDone = 0;
        int reads = 0;
        for (;;) {
            // Tested before each read, so a cancel takes effect between two reads. The flag is
            // cleared only when the driver accepts the cancel; if it refuses, reading goes on and
            // the cancel is tried again at the next turn.
            if (m_cancel.load() && m_deps.lld->CancelScan(m_handle.load()) == 0) {
                m_cancel.store(false);
                report(kPhaseCancelled, 0);
                vx::Log(m_deps.log, vx::LogLevel::Info, "ScanL scan scanner canceled!!");
                result = lld::ERROR_Abortscanjob;
                done = true;
                break;
            }
            unsigned int length = 0;
            char pageEnd = 0, jobEnd = 0;
            const int rc = m_deps.lld->ReadScan(m_handle.load(), buffer.data(), kReadBufferSize,
                                                &length, &pageEnd, &jobEnd);
            ++reads;
            bool isData = false;
            if (rc == 0 || rc == lld::ERROR_ManualDuplexWait ||
                rc == lld::ERROR_ManualDuplexWaitEnd) {
                if (rc == lld::ERROR_ManualDuplexWait) {
                    B.side = 1;
                    report(kPhaseTurnStack, 0);
                } else if (rc == lld::ERROR_ManualDuplexWaitEnd) {
                    report(kPhaseTurnStackEnded, 0);
                }
                // The two manual duplex codes are handled as good results, but only a plain 0 may
                // carry a page end.
                isData = rc == 0;
                // Data that comes before a page record is dropped, since its row size is not
                // known. The row size test also guards the division below.
                if (pageStarted && length != 0 && P.scanBytesPerRow > 0) {
                    B.data = buffer.data();
                    B.length = length;
                    B.lines = std::int32_t(length / unsigned(P.scanBytesPerRow));
                    const int answer = report(kPhasePageData, long(length));
                    if (answer != 0) {
                        result = answer;
                        done = true;
                        break;
                    }
                    // Advanced after the report, so during the callback linesDone is the number of
                    // rows delivered before this band: two bands of 5 rows are reported with 0 and
                    // then 5.
                    B.linesDone += B.lines;
                }
            } else if (rc == lld::ERROR_IMAGE_INFO) {
                TagPageInfo info{};
                // The record must have exactly the size of TagPageInfo; it is then copied out, as
                // the byte buffer need not be aligned for it.
                if (length != sizeof info) {
                    result = -1;
                    done = true;
                    break;
                }
                std::memcpy(&info, buffer.data(), sizeof info);
                // The upper limits keep the casts to signed 32-bit values below from going
                // negative.
                if (info.lineBytes == 0 || info.lineBytes > 0x7FFFFFFFu || info.w > 0x7FFFFFFFu ||
                    info.h > 0x7FFFFFFFu) {
                    // A page of rows without bytes cannot be counted in rows.
                    vx::Log(m_deps.log, vx::LogLevel::Error, "ScanL malformed page record");
                    result = -1;
                    done = true;
                    break;
                }
                // From here the driver's figures replace the computed ones, and rows are counted
                // by its lineBytes, which can differ from width times bytes per pixel.
                P.scanBytesPerRow = std::int32_t(info.lineBytes);
                P.scanWidth = std::int32_t(info.w);
                P.scanLines = std::int32_t(info.h);
                P.scanLength = std::int64_t(P.scanBytesPerRow) * P.scanLines;
                P.bytesPerPixel = info.bpp == 24 ? 3 : 1;
                B.dataType = info.datatype ? kBandJPEG : info.bpp == 24 ? kBandRGB : kBandGray;
                B.bytesPerPixel = P.bytesPerPixel;
                B.width = P.scanWidth;
                B.length = P.scanBytesPerRow;
                // Even page numbers are side 0 and odd ones side 1. This loop only reads the page
                // counter; the callback has to advance it at kPhasePageDone, or every page would
                // be side 0.
                if (P.setting.Source == kSourceFeederDuplex)
                    B.side = P.page % 2;
                // In automatic mode the page record tells where the page came from; other values
                // leave the source as it was.
                if (P.setting.Source == kSourceAuto) {
                    if (info.isAutoSrcADF == 2)
                        P.scaned_source = kSourceFeeder;
                    else if (info.isAutoSrcADF == 1)
                        P.scaned_source = kSourceFlatbed;
                }
                // A page refused at its start (no room for its files) ends the
                // job: its data must not reach the previous page's file.
                const int answer = report(kPhasePageStart, 0);
                if (answer != 0) {
                    result = answer;
                    done = true;
                    break;
                }
                pageStarted = true;
            } else if (rc == lld::NOT_READY) {
                // Reads again at once, passing over the page and job end flags; the cancel test
                // still runs on each turn.
                continue;
            } else if (rc == lld::ERROR_JobEndedByDevice) {
                report(kPhaseCancelled, 0);
                vx::Log(m_deps.log, vx::LogLevel::Info, "ScanL scan scanner canceled!!");
                result = lld::ERROR_Abortscanjob;
                done = true;
                break;
            } else {
                vx::Log(m_deps.log, vx::LogLevel::Error,
                        "ScanL read_scan(" + std::to_string(reads) + ") err=" + std::to_string(rc));
                // Kept as the driver's own code. The read number in the log counts from the start
                // of the current page's loop.
                result = rc;
                done = true;
                break;
            }
            if (pageEnd) {
                // A page end on anything but a data result ends the job with that code.
                if (!isData) {
                    result = rc;
                    done = true;
                    break;
                }
                // Emptied before the report, so kPhasePageDone carries no image data and the next
                // page starts from a clean band.
                B = ScanedBandStruct{};
                if (pageStarted)
                    report(kPhasePageDone, 0);
                if (jobEnd)
                    done = true;
                break; // the next page
            }
            // A job end without a page end stops the loop with no kPhasePageDone for the page in
            // progress.
            if (jobEnd) {
                done = true;
                break;
            }
        }
    }
    vx::Log(m_deps.log, vx::LogLevel::Info, "ScanL Scan End");
    // Reported for failed and cancelled jobs as well; only a job with result 0 adds kPhaseJobOk.
    report(kPhaseReadLoopEnded, 0);
    if (result == 0)
        report(kPhaseJobOk, 0);
    // The read buffer goes with this call: a job that ended inside a page
    // (refused, cancelled, failed) must not leave the band pointing into it
    // for the job's last report.
    B.data = nullptr;
    B.length = 0;
    return mapResult(result);
}

// Reads one panel event from the driver. Driver errors are returned as they are, without
// mapResult, and a record whose tag is not 'V' gives -1. In both cases event keeps its old
// content.
int ScanL::readInterruptData(ScanInterruptStruct* event)
{
    if (!event)
        return -1;
    tagPanelScanButtonInfo record{};
    const int rc = m_deps.lld->ReadUsbInterrupt(m_handle.load(), &record);
    if (rc != 0)
        return rc;
    if (record.tag != 'V')
        return -1;
    event->resolution = record.resolution;
    event->colorType = record.colorType;
    event->paperType = record.paperType;
    event->fileType = record.fileType;
    event->source = record.source;
    event->isMergeScan = record.mergeScan;
    return 0;
}

// The caller owns the new scanner. The default record is the lookup's answer for an unknown model,
// so it is turned into null here.
ScanDevice* createScanner(Device* device, const char* model, ScanDeps deps)
{
    const Struct_DeviceInfo* info = get_deviceInfo(model);
    if (info == defaultDeviceInfo())
        return nullptr;
    return new ScanL(device, info, std::move(deps));
}
