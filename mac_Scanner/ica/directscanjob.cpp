// The job of the direct scan protocol: the device's packets from the start
// of the job to its end, the page files, the stores of two-sided and JPEG
// pages, and the scan events they become.
#include "mac_Scanner/ica/directscanprotocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "mac_Scanner/scannermanager/pagefolder.h"
#include "platform/imageio/jpegdecode.h"
#include "platform/io/fileio.h"
#include "platform/paths/paths.h"

namespace {

using shwire::SCAN_HEADER;

constexpr std::uint32_t kBandRows = 15; // rows of a band sent from a decoded JPEG page
constexpr std::size_t kJpegReadBlock = 4096;
constexpr std::uint32_t kDataTypeBGR = 14;
constexpr std::uint32_t kDataTypeGray = 6;
// Limit on the bytes that may follow the settings block in e_StartJob; HandleStartJob reads and
// drops them.
constexpr std::uint64_t kMaxExtraPayload = 65536;
// The largest job the series scans: 1200 dpi, 15 inches each way (1/100 inch).
constexpr std::uint64_t kMaxJobDpi = 1200;
constexpr std::uint64_t kMaxExtent = 1500;
constexpr std::uint64_t kRowPadding = 64;      // pixels a device may pad a row with
constexpr std::uint64_t kPacketMargin = 65536; // headers of a tiny page
constexpr std::uint64_t kMaxBytesPerPixel = 4; // B,G,R,X
constexpr std::uint32_t kSideFront = 0, kSideBack = 1;

// OpenStore creates these names in the private folder and CloseStores removes them from a list of
// its own, so a new store has to be added there too.
constexpr const char* kBackSideStore = "evenImage.raw";
constexpr const char* kFrontJpegStore = "sourceJpegFile";
constexpr const char* kBackJpegStore = "evenSourceJpegFile";
constexpr const char* kRawStore = "sourceRawFile";

const char* MessageName(std::uint32_t message)
{
    switch (message) {
    case shwire::e_AbortScanJob:
        return "e_AbortScanJob";
    case shwire::e_ScanImageData:
        return "e_ScanImageData";
    case shwire::e_StartJob:
        return "e_StartJob";
    case shwire::e_StartSheet:
        return "e_StartSheet";
    case shwire::e_StartPage:
        return "e_StartPage";
    case shwire::e_EndJob:
        return "e_EndJob";
    case shwire::e_EndSheet:
        return "e_EndSheet";
    case shwire::e_EndPage:
        return "e_EndPage";
    case shwire::e_NewScanPage:
        return "e_NewScanPage";
    case shwire::e_StartMannalDuplexWait:
        return "e_ManualDuplexWaitStart";
    case shwire::e_EndMannalDuplexWait:
        return "e_ManualDuplexWaitEnd";
    default:
        return "unknown";
    }
}

// An invalid descriptor counts as a failed write. Scan data that arrives before any e_StartPage
// thus ends the job with kScnrErrFileWrite.
bool WriteFd(const vx::UniqueFd& fd, const void* data, std::size_t size)
{
    return fd.valid() && vx::WriteAll(fd.get(), data, size);
}

// Length of one side of the scan window in 1/100 inch. The unsigned fields are read as signed and
// subtracted in 64 bits, so nothing wraps: from 0xFFFFFFF6 (-10) to 840 gives 850. A reversed
// window gives 0 and a too large one 1500.
std::uint64_t Extent(std::uint32_t from, std::uint32_t to)
{
    const std::int64_t d = std::int64_t(std::int32_t(to)) - std::int32_t(from);
    return std::uint64_t(std::clamp<std::int64_t>(d, 0, std::int64_t(kMaxExtent)));
}

// Decoded JPEG rows into the raw store, one to three bytes a pixel; colour
// pixels leave as B,G,R (the band data type 14).
class RawStoreSink : public vx::imageio::JpegSink
{
public:
    // The descriptor is borrowed: the sink does not close it, and the caller has to keep it open
    // until decoding is over.
    RawStoreSink(int fd, std::function<void(const vx::imageio::JpegFrame&)> onBegin)
        : m_fd(fd), m_onBegin(std::move(onBegin))
    {
    }
    // Keeps the frame, because Rows and Written take their row sizes from it. Pictures with other
    // than one or three components, such as four-component CMYK, are turned down here.
    bool Begin(const vx::imageio::JpegFrame& frame) override
    {
        m_frame = frame;
        m_onBegin(frame);
        return frame.components == 1 || frame.components == 3;
    }
    std::uint8_t* Rows(int, int count) override
    {
        // An exception must not pass through the decoder, so a failed allocation is reported as a
        // null pointer. The buffer is reused from one group of rows to the next.
        try {
            m_rows.resize(std::size_t(count) * m_frame.bytesPerRow);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return m_rows.data();
    }
    bool Written(int, int count) override
    {
        // Rows are stored packed, without the padding bytesPerRow may include: five colour pixels
        // take 15 bytes even if the decoder's row has 16. SendJpegStore relies on this when it
        // reads bands of width times components.
        const std::size_t rowBytes = std::size_t(m_frame.width) * std::size_t(m_frame.components);
        for (int r = 0; r < count; ++r) {
            std::uint8_t* row = m_rows.data() + std::size_t(r) * m_frame.bytesPerRow;
            if (m_frame.components == 3) {
                for (std::size_t i = 0; i + 2 < rowBytes; i += 3)
                    std::swap(row[i], row[i + 2]);
            }
            if (!vx::WriteAll(m_fd, row, rowBytes))
                return false;
        }
        return true;
    }

private:
    int m_fd;
    std::function<void(const vx::imageio::JpegFrame&)> m_onBegin;
    vx::imageio::JpegFrame m_frame;
    std::vector<std::uint8_t> m_rows;
};

} // namespace

// Paints the margins of one band white in place. The band may lie anywhere in the page, so
// rowsBefore gives the page row it starts at. With 3 bytes a pixel, 300 bytes a row, 96 real
// pixels, left 4 and right 6, bytes 0 to 11 and 270 to 299 turn white, the row's padding included.
void WhitenMargins(std::uint8_t* band, std::uint32_t rows, std::size_t bytesPerRow,
                   std::uint32_t bytesPerPixel, std::uint32_t imageWidth,
                   std::uint32_t pixelsPerRow, std::uint32_t rowsBefore, std::uint32_t imageHeight,
                   const FillMargins& m)
{
    if (!band || bytesPerRow == 0)
        return;
    // Pixels to bytes, capped at the row length so that neither memset below can run past the row,
    // however large the margin is.
    const auto bytesOf = [&](std::uint64_t pixels) {
        return std::size_t(std::min<std::uint64_t>(pixels * bytesPerPixel, bytesPerRow));
    };
    const std::uint64_t leftPx = std::uint64_t(std::max(m.left, 0));
    const std::size_t left = bytesOf(std::min<std::uint64_t>(imageWidth, leftPx));
    const std::uint64_t rightPx = std::uint64_t(std::max(m.right, 0));
    // The right margin is measured from the last real pixel, not from the padded width. Without a
    // right margin the start equals the row length, the later memset gets size 0 and the padding
    // stays as it came.
    const std::size_t rightFrom =
        rightPx == 0 ? bytesPerRow : bytesOf(pixelsPerRow > rightPx ? pixelsPerRow - rightPx : 0);
    // First page row of the bottom margin: height 3300 and margin 50 give row 3250. The signed
    // type lets a margin taller than the page go negative, which whitens all its rows; without a
    // margin the limit is out of reach.
    const std::int64_t bottomFrom = m.bottom > 0 ? std::int64_t(imageHeight) - m.bottom
                                                 : std::numeric_limits<std::int64_t>::max();
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint8_t* row = band + std::size_t(r) * bytesPerRow;
        const std::int64_t y = std::int64_t(rowsBefore) + r;
        if (y < m.top || y >= bottomFrom) {
            std::memset(row, 0xFF, bytesPerRow);
            continue;
        }
        std::memset(row, 0xFF, left);
        std::memset(row + rightFrom, 0xFF, bytesPerRow - rightFrom);
    }
}

// ---- events ----

void ScanProtocol::Notify(int kind, long length, const void* data)
{
    // After a cancel the host hears no more of pages and bands, and the end
    // of the job is an abort.
    if (mIsCancelled.load()) {
        // Kinds not listed, such as eScnrNotify_endscan and eScnrNotify_abort, still pass after a
        // cancel, so the host learns that the scan is over.
        switch (kind) {
        case eScnrNotify_startPage:
        case eScnrNotify_readBlockInfo:
        case eScnrNotify_readBlockData:
        case eScnrNotify_endPage:
        case eScnrNotify_ManualDuplexWaitStart:
        case eScnrNotify_ManualDuplexWaitEnd:
            Logf(vx::LogLevel::Debug, "canceled, message(%d) filtered", kind);
            return;
        case eScnrNotify_endJob:
            // If the device's own abort was already passed on, the end of the job keeps its kind
            // and the host does not get a second abort.
            if (!mIsAbortReceived.load())
                kind = eScnrNotify_abort;
            break;
        default:
            break;
        }
    }
    // The data pointer refers to buffers and records that the next packet or band overwrites, so a
    // callback has to copy what it wants to keep.
    if (notifyCallback)
        notifyCallback(callbackHandler, kind, length, const_cast<void*>(data));
}

void ScanProtocol::SendCancelIfAsked()
{
    // The request is just a flag; the header goes out from here, between packets or between bands
    // of a JPEG page, so it does not land in the middle of a packet being read.
    if (!mIsCancelled.load() || mCancelJobSent)
        return;
    Logf(vx::LogLevel::Info, "ScanDevice.CancelScanJob");
    const int rc = SendHeader(shwire::e_CancelScanJob, 0, 0, 0);
    Logf(vx::LogLevel::Info, "cancelScanJob err %d", rc);
    Logf(vx::LogLevel::Info, "scanError:%d", MapCommResult(rc, eScnrErr_general));
    // Set even when the send failed, so there is one attempt per job. The scan loop keeps reading
    // afterwards until the device ends the job or an error comes up.
    mCancelJobSent = true;
    Logf(vx::LogLevel::Info, "mCancelJobSent");
}

// ---- the job ----

int ScanProtocol::startScan()
{
    // Runs the whole job on the calling thread and returns when it has ended. It needs an open
    // interface, a locked scanner, a base path for the page files and no scan in progress; the
    // checks run in that order and the first that fails decides the error.
    Logf(vx::LogLevel::Info, "startScan");
    if (!mInterface) {
        Logf(vx::LogLevel::Error, "ScanDevice.startScanWithCrop -- eScnrErr_noSessionOpen.");
        return eScnrErr_noSessionOpen;
    }
    if (!mlocked.load()) {
        Logf(vx::LogLevel::Error, "ScanDevice.startScanWithCrop -- eScnrErr_scannerNotLocked.");
        return eScnrErr_scannerNotLocked;
    }
    if (mBaseFilePath.empty()) {
        Logf(vx::LogLevel::Error,
             "ScanDevice.startScanWithCrop -- no base output file has been set yet.");
        return eScnrErr_noSessionOpen;
    }
    if (mState.load() == 1) {
        Logf(vx::LogLevel::Error, "ScanDevice.startScanWithCrop -- eScnrErr_deviceBusy.");
        return eScnrErr_deviceBusy;
    }
    // Cleared before the start message goes out, so a cancel that comes in during that exchange is
    // kept and sent by the first ReadNextPacket. A cancel left from before this point is
    // forgotten.
    mIsCancelled = false;
    mIsAbortReceived = false;
    mCancelJobSent = false;
    mPage = 0;
    SCAN_HEADER reply;
    // Starts as a refusal: a status that the exchange leaves unset does not pass for the device's
    // consent, which is 0.
    int status = 1;
    const int rc = SendAndReturn(shwire::e_StartScanJob, &reply, &status);
    if (rc != kCommOk || status != 0) {
        Logf(vx::LogLevel::Error, "ScanDevice.startScanWithCrop -- eScnrErr_deviceBusy.");
        return rc != kCommOk ? MapCommResult(rc, eScnrErr_notConnected) : eScnrErr_general;
    }
    m_scanThread = std::this_thread::get_id();
    mState = 1;
    // HandleStartPage moves this to 2 and HandleEndPage to 3.
    mJobState = 0;
    bool done = false;
    int result = 0;
    while (!done && result == 0)
        result = ReadNextPacket(&done);
    // This has to come before EndOfScan, which unlocks the scanner if mlocked is still set and
    // would otherwise address a device that has stopped answering.
    if (result == eScnrErr_timeout)
        DropLock(); // the device no longer answers: its lock is lost
    // The state stays 1 until the last notification has been delivered, so a startScan made from
    // the eScnrNotify_endscan callback is still refused.
    EndOfScan(done, result);
    mState = 0;
    return result;
}

// Handles one message from the device. Headers and payloads share one stream, so HandleStartJob
// and HandleScanData have to consume exactly dataLength bytes or return an error; otherwise the
// next header would be read from the middle of a payload. A non-zero result ends the loop in
// startScan.
int ScanProtocol::ReadNextPacket(bool* done)
{
    // Sent before the read, which may wait a long time for the device.
    SendCancelIfAsked();
    SCAN_HEADER h;
    const int rc = ReadHeader(&h);
    if (rc != kCommOk) {
        Logf(vx::LogLevel::Error, "ReadNextPacket.read scanHead failed %d", rc);
        return MapCommResult(rc, eScnrErr_notConnected);
    }
    if (h.cookie != shwire::kCookie) {
        Logf(vx::LogLevel::Error, "ReadNextPacket Bad cookie");
        return kScnrErrBadReply;
    }
    Logf(vx::LogLevel::Debug, "ScanThread.readNextPacket Message read = %s",
         MessageName(h.message));
    switch (h.message) {
    case shwire::e_AbortScanJob:
        mIsAbortReceived = true;
        mDataBufr = {};
        Notify(eScnrNotify_abort);
        unlockScanner();
        return h.status == 7   ? eScnrErr_adfJam
               : h.status == 8 ? eScnrErr_adfCoverOpen
                               : eScnrErr_canceled;
    case shwire::e_ScanImageData:
        return HandleScanData(h);
    case shwire::e_StartJob:
        return HandleStartJob(h);
    // Sheet boundaries change nothing here, because pages are counted from the page messages.
    case shwire::e_StartSheet:
    case shwire::e_EndSheet:
        return 0;
    case shwire::e_StartPage:
        return HandleStartPage();
    case shwire::e_EndJob:
        Notify(eScnrNotify_endJob);
        *done = true;
        return 0;
    case shwire::e_EndPage:
        return HandleEndPage();
    // The device's message is answered with the same message, and a failure to send the answer
    // ends the job.
    case shwire::e_NewScanPage:
        return MapCommResult(SendHeader(shwire::e_NewScanPage, 0, 0, 0), eScnrErr_notConnected);
    case shwire::e_StartMannalDuplexWait:
        Notify(eScnrNotify_ManualDuplexWaitStart);
        return 0;
    case shwire::e_EndMannalDuplexWait:
        Notify(eScnrNotify_ManualDuplexWaitEnd);
        return 0;
    default:
        Logf(vx::LogLevel::Error, "ScanThread.readNextPacket unexpected message %u", h.message);
        return kScnrErrBadReply;
    }
}

// Common end of good, failed and cancelled scans. The page file and the stores are closed before
// eScnrNotify_endscan, so none is still open when the host hears it.
void ScanProtocol::EndOfScan(bool done, int result)
{
    Logf(vx::LogLevel::Info, "ScanThread.readNextPacket Ending scan scanDone %d error %d",
         int(done), result);
    mDataBufr = {};
    // Still open if the job broke off inside a page; HandleEndPage closes it otherwise.
    mFid.reset();
    CloseStores();
    if (mlocked.load())
        unlockScanner();
    Logf(vx::LogLevel::Debug, "eScnrNotify_endscan start...");
    Notify(eScnrNotify_endscan);
    Logf(vx::LogLevel::Debug, "eScnrNotify_endscan end...");
}

// Upper bound for lengths announced by the device. The settings in m_job came from the device
// itself, so they count just when m_haveSent is false; with neither, the largest job applies. For
// 850 by 1100 at 300 dpi: 2550 + 64 pixels, 4 bytes each, times 3301 rows, plus 65536, is 34580792
// bytes.
std::uint64_t ScanProtocol::PacketLimit() const
{
    // A packet, or a page's JPEG stream, never holds more than the page the
    // job asked for, in its widest pixels.
    const shwire::SCAN_JOB_SETTINGS* s = m_haveSent ? &m_sent : m_haveJob ? &m_job : nullptr;
    std::uint64_t dpi = kMaxJobDpi, width = kMaxExtent, height = kMaxExtent;
    if (s) {
        // A resolution of 0 is raised to 1 and a large one cut to 1200. At the maximum the result
        // is 1300745792, which still fits in 32 bits.
        dpi = std::clamp<std::uint64_t>(s->Resolution, 1, kMaxJobDpi);
        width = Extent(s->scan_window.left, s->scan_window.right);
        height = Extent(s->scan_window.top, s->scan_window.bottom);
    }
    // Adding 99 before dividing rounds up, so a fraction of a pixel or row does not make the limit
    // too small.
    const std::uint64_t pixels = (width * dpi + 99) / 100 + kRowPadding;
    const std::uint64_t rows = (height * dpi + 99) / 100 + 1;
    return pixels * kMaxBytesPerPixel * rows + kPacketMargin;
}

int ScanProtocol::HandleStartJob(const SCAN_HEADER& h)
{
    // The first test guards the subtraction in the second, which would wrap for a length shorter
    // than the settings block.
    if (h.dataLength < shwire::kSettingsBytes ||
        h.dataLength - shwire::kSettingsBytes > kMaxExtraPayload) {
        Logf(vx::LogLevel::Error, "HandleStartScanJob bad length %u", h.dataLength);
        return kScnrErrBadReply;
    }
    unsigned char block[shwire::kSettingsBytes];
    int rc = ReadBytes(block, sizeof block);
    if (rc == kCommOk)
        rc = Drain(h.dataLength - shwire::kSettingsBytes);
    if (rc != kCommOk) {
        Logf(vx::LogLevel::Error, "HandleStartScanJob read failed with error = %d", rc);
        return MapCommResult(rc, eScnrErr_notConnected);
    }
    m_job = shwire::ScanJobSettingsToh(block);
    m_haveJob = true;
    mDPI = m_job.Resolution;
    mColorType = m_job.ColorType;
    mDataBufr = {};
    // Rows from 1/100 inch: 300 dpi and a window from 0 to 1100 give 3300. Doubles avoid overflow,
    // and the cases below keep negative or huge values away from the conversion to 32 bits, which
    // would be undefined for them.
    const double rows = double(m_job.Resolution) *
                        (double(std::int32_t(m_job.scan_window.bottom)) -
                         double(std::int32_t(m_job.scan_window.top))) /
                        100.0;
    mNumRowsToScan = rows <= 0 ? 0
                     : rows >= double(std::numeric_limits<std::uint32_t>::max())
                         ? std::numeric_limits<std::uint32_t>::max()
                         : std::uint32_t(rows);
    // HandleRawData measures the bottom margin from this height. A decoded JPEG page replaces it
    // with its own in SendJpegStore.
    blockInfo.imageHeight = mNumRowsToScan;
    Logf(vx::LogLevel::Info, "HandleStartScanJob mNumRowsToScan = %u", mNumRowsToScan);
    Notify(eScnrNotify_startJob);
    return 0;
}

int ScanProtocol::HandleStartPage()
{
    // The number in the file name starts at 0 and mPage goes up afterwards. In a two-sided job the
    // back side takes a number as well, in the end-of-page handling, so the page files are
    // numbered 0, 2, 4 and so on.
    mCurrentFile = PageFilePath(mBaseFilePath, mPage);
    mFid.reset(CreatePageFile(mCurrentFile));
    if (!mFid.valid()) {
        Logf(vx::LogLevel::Error, "ScanThread.handleStartPage Failed to open dest file %s",
             vx::EscapeForLog(mCurrentFile).c_str());
        return eScnrErr_rawFileCreate;
    }
    mTotalScanlines = 0;
    mTotalScanlinesForEvenImage = 0;
    mJobState = 2;
    ++mPage;
    // Counts the records in the back side's store, and has to go back to 0 together with the new,
    // empty store opened below.
    mTimeOfWrite = 0;
    // HandleEndPage takes a valid front store as the sign that this page brought JPEG data, so the
    // previous page's store must not stay open.
    mOddJpegImageFile.reset();
    mEvenJpegImageFile.reset();
    m_oddJpegBytes = m_evenJpegBytes = 0;
    if (mIsDuplexScanning && OpenStore(kBackSideStore, &mEvenImageFile) != 0) {
        Logf(vx::LogLevel::Error,
             "ScanThread.handleStartPage Failed to open even image file tmp/evenImage.raw");
        return eScnrErr_rawFileCreate;
    }
    shouldOpenImageFile = true; // the JPEG stores, with the page's first data
    Notify(eScnrNotify_startPage, long(sizeof blockInfo), &blockInfo);
    return 0;
}

int ScanProtocol::HandleScanData(const SCAN_HEADER& h)
{
    // The header's first parameter names the side: 0 for the front, 1 for the back.
    mDuplexScanParam = h.param1;
    Logf(vx::LogLevel::Debug, "mDuplexScanParam = %u", mDuplexScanParam);
    // Every length from the device is checked before it sizes anything.
    if (h.dataLength < shwire::kDataHeaderBytes ||
        h.dataLength - shwire::kDataHeaderBytes > PacketLimit()) {
        Logf(vx::LogLevel::Error, "HandleScanData: packet length %u out of range", h.dataLength);
        return kScnrErrBadReply;
    }
    unsigned char wire[shwire::kDataHeaderBytes];
    const int rc = ReadBytes(wire, sizeof wire);
    if (rc != kCommOk) {
        Logf(vx::LogLevel::Error, "HandleScanData: read of Scan Data Header failed %d", rc);
        return MapCommResult(rc, eScnrErr_notConnected);
    }
    const shwire::SCAN_DATA_HEADER d = shwire::ScanDataHeaderToh(wire);
    // The type of the page's last data packet decides in HandleEndPage whether the page is
    // finished as JPEG or as raw bands.
    mDataType = d.DataType;
    // The page file gets the data header as it came over the wire. Raw bands follow their header
    // in the same file, while JPEG bytes go to the stores instead.
    if (!WriteFd(mFid, wire, sizeof wire))
        return kScnrErrFileWrite;
    const std::uint32_t count = h.dataLength - std::uint32_t(shwire::kDataHeaderBytes);
    return d.DataType == shwire::kDataTypeJpeg ? HandleJpegData(count) : HandleRawData(d, count);
}

int ScanProtocol::HandleJpegData(std::uint32_t count)
{
    // A one-sided job takes all its data as the front, whatever side the header names.
    const bool front = !mIsDuplexScanning || mDuplexScanParam == kSideFront;
    const bool back = mIsDuplexScanning && mDuplexScanParam == kSideBack;
    // A packet without bytes carries block information alone. For the back side it is stored as a
    // bare record, without the length and bytes that HandleRawData adds, and SendJpegStore reads
    // it back in that form; the two layouts must not be mixed in one store.
    if (count == 0) {
        if (back) {
            // Replayed before the back page's bands.
            if (!WriteFd(mEvenImageFile, &blockInfo, sizeof blockInfo))
                return kScnrErrFileWrite;
            ++mTimeOfWrite;
        } else if (front) {
            Notify(eScnrNotify_readBlockInfo, long(sizeof blockInfo), &blockInfo);
        }
        return 0;
    }
    // The first JPEG bytes of the page open the stores of both sides, whichever side they belong
    // to. Pages of raw bands create neither.
    if (shouldOpenImageFile) {
        shouldOpenImageFile = false;
        Logf(vx::LogLevel::Debug, mIsDuplexScanning
                                      ? "We need to read the file from tcp/ip buffer about odd page"
                                      : "We need to read the file from tcp/ip buffer");
        if (OpenStore(kFrontJpegStore, &mOddJpegImageFile) != 0) {
            Logf(vx::LogLevel::Error,
                 "ScanThread.handleStartPage Failed to open even image file tmp/sourceJpegFile");
            return eScnrErr_rawFileCreate;
        }
        if (mIsDuplexScanning) {
            Logf(vx::LogLevel::Debug,
                 "We need to read the file from tcp/ip buffer about even page");
            if (OpenStore(kBackJpegStore, &mEvenJpegImageFile) != 0) {
                Logf(vx::LogLevel::Error, "ScanThread.handleStartPage Failed to open even image "
                                          "file tmp/evenSourceJpegFile");
                return eScnrErr_rawFileCreate;
            }
        }
    }
    if (!front && !back) // a side the job does not have: dropped
        return MapCommResult(Drain(count), eScnrErr_notConnected);
    vx::UniqueFd& store = front ? mOddJpegImageFile : mEvenJpegImageFile;
    std::uint64_t& stored = front ? m_oddJpegBytes : m_evenJpegBytes;
    // The page's stream, however many packets bring it, stays within a page.
    if (stored + count > PacketLimit()) {
        Logf(vx::LogLevel::Error, "HandleScanData: JPEG page longer than the job's page");
        return kScnrErrBadReply;
    }
    // The packet is copied in small blocks and not held in memory: 10000 bytes go through as 4096,
    // 4096 and 1808.
    unsigned char block[kJpegReadBlock];
    for (std::uint32_t left = count; left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, sizeof block);
        const int rc = ReadBytes(block, n);
        if (rc != kCommOk)
            return MapCommResult(rc, eScnrErr_notConnected);
        if (!WriteFd(store, block, n))
            return kScnrErrFileWrite;
        left -= std::uint32_t(n);
    }
    stored += count;
    return 0;
}

int ScanProtocol::HandleRawData(const shwire::SCAN_DATA_HEADER& d, std::uint32_t count)
{
    try {
        // The buffer grows but does not shrink during a job, so it may be longer than this packet;
        // the code below has to use count, not the buffer's size.
        if (mDataBufr.size() < count)
            mDataBufr.resize(count);
    } catch (const std::bad_alloc&) {
        return eScnrErr_general;
    }
    const std::uint32_t bytesPerColor = d.DataType == 1                       ? 4
                                        : d.DataType == 6 || d.DataType == 13 ? 1
                                                                              : 3;
    // Computed in 64 bits, since 4 times a padded width of 0x40000000 would wrap to 0 in 32.
    const std::uint64_t rowBytes = std::uint64_t(bytesPerColor) * d.PixelsPerRowPadded;
    blockInfo.dataType = d.DataType;
    blockInfo.imageWidth = d.PixelsPerRowPadded;
    blockInfo.bytesPerPixel = bytesPerColor;
    blockInfo.bytesPerRow =
        std::uint32_t(std::min<std::uint64_t>(rowBytes, std::numeric_limits<std::uint32_t>::max()));
    blockInfo.dataSize = count;
    // Whole rows that the bytes hold: 114750 bytes of 2550 colour pixels a row, 7650 bytes each,
    // make 15. A zero width gives no rows instead of a division by zero.
    blockInfo.rowsInBand = rowBytes ? std::uint32_t(count / rowBytes) : 0;
    if (!m_bandLogged) {
        m_bandLogged = true;
        Logf(vx::LogLevel::Info,
             "scanDataHdr.DataType = %u \n scanDataHdr.RowNumber = %u \n scanDataHdr.NumberOfRows "
             "= %u \n scanDataHdr.BytesPerPixelPerColor = %u \n scanDataHdr.PixelsPerRow = %u \n "
             "scanDataHdr.PixelsPerRowPadded = %u",
             d.DataType, d.RowNumber, d.NumberOfRows, d.BytesPerPixelPerColor, d.PixelsPerRow,
             d.PixelsPerRowPadded);
        Logf(vx::LogLevel::Info, "blockInfo.bytesPerRow = %u \n blockInfo.dataNumberOfRows = %u",
             blockInfo.bytesPerRow, blockInfo.rowsInBand);
    }
    const std::uint32_t side = mDuplexScanParam;
    // The information goes out, or into the back side's store, before the band's bytes are read
    // from the device. A side other than 0 or 1 is not announced, though its bytes are still read
    // and added to the page file.
    if (side == kSideFront)
        Notify(eScnrNotify_readBlockInfo, long(sizeof blockInfo), &blockInfo);
    else if (side == kSideBack && !WriteFd(mEvenImageFile, &blockInfo, sizeof blockInfo))
        return kScnrErrFileWrite;
    const int rc = ReadBytes(mDataBufr.data(), count);
    if (rc != kCommOk)
        return MapCommResult(rc, eScnrErr_notConnected);
    std::uint8_t* band = mDataBufr.data();
    // Done before the band goes anywhere, so the host, the back side's store and the page file get
    // the same whitened rows. The two sides keep separate row counts because their bands may
    // alternate.
    WhitenMargins(band, blockInfo.rowsInBand, std::size_t(rowBytes), bytesPerColor,
                  blockInfo.imageWidth, d.PixelsPerRow,
                  side == kSideBack ? mTotalScanlinesForEvenImage : mTotalScanlines,
                  blockInfo.imageHeight, m_fill);
    if (side == kSideFront) {
        // Added after the margins are painted, which need the number of rows before this band.
        mTotalScanlines += d.NumberOfRows;
        Notify(eScnrNotify_readBlockData, long(count), band);
    } else if (side == kSideBack) {
        mTotalScanlinesForEvenImage += d.NumberOfRows;
        // A record of the store: the band's record, its length, its bytes.
        const std::uint32_t length = count;
        if (!WriteFd(mEvenImageFile, &length, sizeof length) ||
            !WriteFd(mEvenImageFile, band, count))
            return kScnrErrFileWrite;
        ++mTimeOfWrite;
    }
    if (!WriteFd(mFid, band, count))
        return kScnrErrFileWrite;
    Logf(vx::LogLevel::Debug, "handleScanData:\tmTotalScanlines = %u", mTotalScanlines);
    return 0;
}

// Finishes a page in an order the host depends on: the front's JPEG bands, the closed page file,
// the end of the front page, and then in a two-sided job the back side as a page of its own. The
// back was held in a store until now because both sides arrive within one page of the device.
int ScanProtocol::HandleEndPage()
{
    int rc = 0;
    // The front's JPEG stream, complete now, goes out first.
    if (mDataType == shwire::kDataTypeJpeg && mOddJpegImageFile.valid()) {
        Logf(vx::LogLevel::Debug, "jpeg file creat end");
        if ((rc = SendJpegStore(mOddJpegImageFile, false)) != 0)
            return rc;
    }
    // Closed by hand because a late write error can show up at close. Releasing the descriptor
    // first keeps mFid from closing it a second time.
    if (mFid.valid() && ::close(mFid.release()) != 0)
        return kScnrErrFileWrite;
    mTotalScanlines = 0;
    mJobState = 3;
    // The length includes the terminating zero: a path of 12 characters is announced as 13.
    Notify(eScnrNotify_endPage, long(mCurrentFile.size() + 1), mCurrentFile.c_str());
    if (mIsDuplexScanning) {
        Logf(vx::LogLevel::Debug, "process the even pape");
        if (mDataType == shwire::kDataTypeJpeg) {
            rc = SendJpegStore(mEvenJpegImageFile, true);
        } else if (mPage % 2 == 1) {
            // HandleStartPage left an odd number for the front, and this step makes it even for
            // the back. On the JPEG path SendJpegStore does the counting.
            ++mPage;
            Notify(eScnrNotify_startPage, long(sizeof blockInfo), &blockInfo);
            SleepMs(1000);
            rc = ReplayBackSide();
        }
        // Closed before the result is looked at, so a failed replay does not leave it open.
        mEvenImageFile.reset();
        if (rc != 0)
            return rc;
        // No path here: the back side has no page file of its own.
        Notify(eScnrNotify_endPage);
    }
    mOddJpegImageFile.reset();
    mEvenJpegImageFile.reset();
    return 0;
}

// Sends the back side's stored bands to the host as the front's were sent while they arrived. The
// record layout, information then length then bytes, has to match what HandleRawData writes.
int ScanProtocol::ReplayBackSide()
{
    Logf(vx::LogLevel::Debug, "mTimeOfWrite = %d", mTimeOfWrite);
    const int fd = mEvenImageFile.get();
    // The descriptor stands at the end after the writes, so it is set back to the start. With no
    // records there is nothing to read, and a missing store is no error.
    if (mTimeOfWrite > 0 && (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0))
        return eScnrErr_general;
    for (int i = 0; i < mTimeOfWrite; ++i) {
        ScnrPageInfo info{};
        std::uint32_t length = 0;
        if (vx::ReadFull(fd, &info, sizeof info) != long(sizeof info) ||
            vx::ReadFull(fd, &length, sizeof length) != long(sizeof length))
            return eScnrErr_general;
        Logf(vx::LogLevel::Debug,
             "temporaryBlockInfo.dataType = %u,temporaryBlockInfo.imageHeight = "
             "%u,temporaryBlockInfo.imageWidth= %u,temporaryBlockInfo.bytesPerRow = "
             "%u,temporaryBlockInfo.dataNumberOfRows =%u",
             info.dataType, info.imageHeight, info.imageWidth, info.bytesPerRow, info.rowsInBand);
        // The stored length is checked again before it sizes the buffer.
        if (length > PacketLimit())
            return eScnrErr_general;
        Logf(vx::LogLevel::Debug, "numOfBytes = %u", length);
        try {
            if (mDataBufr.size() < length)
                mDataBufr.resize(length);
        } catch (const std::bad_alloc&) {
            return eScnrErr_general;
        }
        if (vx::ReadFull(fd, mDataBufr.data(), length) != long(length))
            return eScnrErr_general;
        Notify(eScnrNotify_readBlockInfo, long(sizeof info), &info);
        Notify(eScnrNotify_readBlockData, long(length), mDataBufr.data());
    }
    return 0;
}

// Decodes a whole page into a raw store first and sends bands afterwards, so a picture that fails
// to decode puts no bands before the host. With startPage set it first opens the back side's page
// and replays its information records.
int ScanProtocol::SendJpegStore(vx::UniqueFd& store, bool startPage)
{
    if (startPage) {
        Notify(eScnrNotify_startPage, long(sizeof blockInfo), &blockInfo);
        SleepMs(1000);
        const int even = mEvenImageFile.get();
        if (mTimeOfWrite > 0 && (even < 0 || ::lseek(even, 0, SEEK_SET) != 0))
            return eScnrErr_general;
        for (int i = 0; i < mTimeOfWrite; ++i) {
            ScnrPageInfo info{};
            // Bare records, as HandleJpegData wrote them for packets without bytes.
            if (vx::ReadFull(even, &info, sizeof info) != long(sizeof info))
                return eScnrErr_general;
            Notify(eScnrNotify_readBlockInfo, long(sizeof info), &info);
        }
        ++mPage;
    }
    // The page's whole stream (kept within a page of the job as it came in).
    std::vector<std::uint8_t> jpeg;
    if (store.valid()) {
        // Seeking to the end yields the stream's size; the second seek goes back to the start for
        // reading.
        const off_t size = ::lseek(store.get(), 0, SEEK_END);
        if (size < 0 || std::uint64_t(size) > PacketLimit() ||
            ::lseek(store.get(), 0, SEEK_SET) != 0)
            return eScnrErr_general;
        jpeg.resize(std::size_t(size));
        if (vx::ReadFull(store.get(), jpeg.data(), jpeg.size()) != long(jpeg.size()))
            return eScnrErr_general;
    }
    // An empty page is no error; the host gets its end of page without bands.
    if (jpeg.empty()) {
        Logf(vx::LogLevel::Info, "no JPEG data for the page");
        return 0;
    }
    Logf(vx::LogLevel::Debug, "converting to raw 1");
    vx::UniqueFd raw;
    // Front and back use the same name in turn; OpenStore replaces the earlier file with an empty
    // one.
    if (OpenStore(kRawStore, &raw) != 0)
        return eScnrErr_rawFileCreate;
    RawStoreSink sink(raw.get(), [this](const vx::imageio::JpegFrame& f) {
        Logf(vx::LogLevel::Debug, "Nominal Image width: %d, height: %d", f.width, f.height);
        Logf(vx::LogLevel::Debug, "Image width: %d, height: %d", f.width, f.height);
    });
    vx::imageio::JpegDecodeOptions options;
    options.maxPixelBytes = std::size_t(PacketLimit());
    options.onWarning = [this](const char* w) {
        Logf(vx::LogLevel::Warning, "JPEG page: %s", vx::EscapeForLog(w).c_str());
    };
    const vx::imageio::JpegResult decoded =
        vx::imageio::DecodeJpeg(jpeg.data(), jpeg.size(), options, sink);
    if (!decoded.ok()) {
        Logf(vx::LogLevel::Error, "JPEG page not decoded: %s",
             vx::EscapeForLog(decoded.reason).c_str());
        return eScnrErr_general;
    }
    Logf(vx::LogLevel::Debug, "finish");
    const vx::imageio::JpegFrame& f = decoded.frame;
    const std::uint32_t comps = std::uint32_t(f.components);
    const std::size_t rowBytes = std::size_t(f.width) * comps;
    // Colour is announced as B,G,R because RawStoreSink swapped red and blue on the way into the
    // store.
    blockInfo.dataType = comps == 3 ? kDataTypeBGR : kDataTypeGray;
    blockInfo.bytesPerPixel = comps;
    blockInfo.bytesPerRow = std::uint32_t(rowBytes);
    blockInfo.imageWidth = std::uint32_t(f.width);
    blockInfo.imageHeight = std::uint32_t(f.height);
    // The sink wrote through this same descriptor and left it at the end.
    if (::lseek(raw.get(), 0, SEEK_SET) != 0)
        return eScnrErr_general;
    std::vector<std::uint8_t> band(rowBytes * kBandRows);
    const std::uint32_t height = std::uint32_t(f.height);
    for (std::uint32_t row = 0; row < height;) {
        // A page has many bands and ReadNextPacket is not reached meanwhile, so a cancel is also
        // looked for here.
        SendCancelIfAsked();
        // Leaving the loop still returns 0, so startScan goes on reading until the device has
        // ended the cancelled job.
        if (mIsCancelled.load())
            break; // nothing more reaches the host
        // The last band takes the rest: 3508 rows make 233 bands of 15 and one of 13.
        const std::uint32_t rows = std::min(kBandRows, height - row);
        blockInfo.rowsInBand = rows;
        blockInfo.dataSize = std::uint32_t(rows * rowBytes);
        Notify(eScnrNotify_readBlockInfo, long(sizeof blockInfo), &blockInfo);
        if (vx::ReadFull(raw.get(), band.data(), rows * rowBytes) != long(rows * rowBytes))
            return eScnrErr_general;
        // Decoded rows have no padding, so the image width serves as both widths, and row is the
        // count of rows already sent.
        WhitenMargins(band.data(), rows, rowBytes, comps, blockInfo.imageWidth,
                      blockInfo.imageWidth, row, height, m_fill);
        Notify(eScnrNotify_readBlockData, long(rows * rowBytes), band.data());
        row += rows;
    }
    // The back side's eScnrNotify_startPage carries this same record next, so it goes out with the
    // JPEG type and not that of the decoded bands.
    if (mIsDuplexScanning)
        blockInfo.dataType = shwire::kDataTypeJpeg;
    return 0;
}

// ---- stores ----

int ScanProtocol::OpenStore(const char* name, vx::UniqueFd* fd)
{
    // The folder is made when a store is first needed and reused by later pages.
    if (m_stores.path.empty()) {
        const std::string parent =
            m_deps.workParent.empty() ? vx::paths::UserTempDir() : m_deps.workParent;
        m_stores = vx::MakePrivateFolder(parent, "vxicastore");
        if (m_stores.path.empty()) {
            Logf(vx::LogLevel::Error, "no private folder for the scan stores under %s",
                 vx::EscapeForLog(parent).c_str());
            return -1;
        }
    }
    // The old file is removed first because O_EXCL refuses an existing name; each call thus starts
    // with an empty file. It is opened for reading and writing since the stores are read back
    // through the same descriptor.
    const std::string path = m_stores.path + "/" + name;
    ::unlink(path.c_str());
    fd->reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd->valid() ? 0 : -1;
}

void ScanProtocol::CloseStores()
{
    mEvenImageFile.reset();
    mOddJpegImageFile.reset();
    mEvenJpegImageFile.reset();
    if (m_stores.path.empty())
        return;
    // The files go but the folder stays recorded in m_stores for the next job. Removing a store
    // that this job did not create just fails, and the result is ignored.
    for (const char* name : {kBackSideStore, kFrontJpegStore, kBackJpegStore, kRawStore})
        ::unlink((m_stores.path + "/" + name).c_str());
}
