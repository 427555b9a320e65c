/*
 * Runs scan jobs on a thread of their own and hands the pages to the TWAIN host. A start waits for
 * an earlier job to end, passes the current settings to the scanner manager and launches the
 * thread; if pages exist at the end and the source is still in state 5, the state becomes 6 and
 * the host is told. The host then asks for the image's description, pulls its rows in strips
 * during state 7 and ends page after page until state 5 returns. The manager g_PSM holds the pages
 * and the cursor, and g_jobMutex orders a job's end against the host's leaving.
 */
#include "mac_Scanner/twain/dsscan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "mac_Scanner/twain/capability.h"
#include "mac_Scanner/twain/dsentry.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/varnixscannermanager.h"
#include "platform/io/uniquefd.h"

namespace {

constexpr int kScanCheckNoDiskSpace = 514;
constexpr int kPendingWaitMs = 30000; // how long a new scan waits for a cancelled one

// The scan thread's life, and the moment a job's end meets the host leaving
// state 5: both decide under this lock, so pages are either announced to a
// host that is still enabled or dropped.
std::mutex g_jobMutex; // guards the three values below
std::condition_variable g_jobEnded;
bool g_scanRunning = false;
// Empty means StartWithStdThread; a test may put another starter here.
ScanThreadStarter g_starter;
// Set when the host leaves state 5 during a scan. The facade clears the
// scanner manager's cancel as a job begins, and a cancel before the first
// page reaches the engine but not the device, which then scans every sheet;
// so the scan thread applies the host's cancel from the first page on, at
// every phase of a page, until the job ends.
std::atomic<bool> g_hostLeft{false};
// Tells LeaveScanState whether it may cancel at once or must leave that to KeepHostsCancel at the
// first page.
std::atomic<bool> g_pageBegun{false};

int KeepHostsCancel(void*, int phase, const ScanStruct*, long)
{
    // Stored before g_hostLeft is read, while LeaveScanState stores g_hostLeft before it reads
    // this flag. Whatever the timing, at least one side sees the other's store, so the cancel is
    // not missed; swapping either pair would open a gap.
    if (phase == kPhasePageStart)
        g_pageBegun.store(true);
    const bool inPage = phase == kPhasePageStart || phase == kPhasePageData ||
                        phase == kPhaseRowsReady || phase == kPhasePageDone;
    if (inPage && g_hostLeft.load())
        g_PSM.cancelScan(true);
    return 0;
}

// The thread is detached, so nobody joins it; its end is seen through g_scanRunning in
// WaitForScanThread. A failure to create it arrives as an exception and becomes false.
bool StartWithStdThread(std::function<void()> body)
{
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// StartScanWithoutWindow has no such flag and passes null.
void ClearRunning(std::atomic<int>* running)
{
    if (running)
        running->store(0);
}

// Marks a job running and starts its thread; false (the job not running,
// running cleared) when no thread could be made.
bool StartJobThread(std::function<void()> body, std::atomic<int>* running)
{
    // Copied under the lock but called outside it: a starter that runs the body at once would
    // reach EndJobThread, which takes the same mutex, and deadlock.
    ScanThreadStarter starter;
    {
        std::lock_guard<std::mutex> lock(g_jobMutex);
        starter = g_starter ? g_starter : ScanThreadStarter(&StartWithStdThread);
        // Set before the thread exists. A short job could otherwise end first, and a late true
        // would leave later scans waiting for a job that is gone.
        g_scanRunning = true;
        g_hostLeft.store(false);
        g_pageBegun.store(false);
    }
    if (!starter(std::move(body))) {
        // Not kept: the next scan tries again.
        DS_LogText("create thread error\n");
        {
            std::lock_guard<std::mutex> lock(g_jobMutex);
            g_scanRunning = false;
        }
        ClearRunning(running);
        return false;
    }
    return true;
}

// The end of a job's thread: its last touch of anything shared is under
// the lock, so once a waiter sees the job ended the host may unload or exit.
void EndJobThread(std::atomic<int>* running)
{
    std::lock_guard<std::mutex> lock(g_jobMutex);
    g_scanRunning = false;
    ClearRunning(running);
    g_jobEnded.notify_all();
}

bool IsBlackAndWhite(const ScanedImageStruct& page, const ScanSetting& job)
{
    return job.ColorType == kColorBlackWhite && page.depth == 1;
}

void ScanThread(std::atomic<int>* running, bool withoutWindow)
{
    // Stays in place when the scanner cannot be chosen, and then counts as a job without pages.
    int result = kStartScanNoDevice;
    if (g_PSM.findChosenScanner(kMessagePowerOff) == 0) {
        result = g_PSM.scan(&KeepHostsCancel, nullptr);
        g_PSM.releaseScannerEx();
    }
    // Pages scanned before a cancel are delivered too.
    const bool pages =
        (result == kScanOk || result == kScanCancelled) && !g_PSM.scanedImages.images.empty();
    // Decided under the lock, acted on after it: a call from the host that led back into
    // LeaveScanState would otherwise block on the mutex held here.
    bool announce = false, askToClose = false;
    {
        std::lock_guard<std::mutex> lock(g_jobMutex);
        if (gCurrentState.load() != STATE5) {
            g_PSM.clearScanedImages(); // the host has left: nobody takes them
        } else if (pages) {
            g_PSM.currentPage.store(0);
            g_PSM.currentRow.store(0);
            gCurrentState.store(STATE6);
            announce = true;
        } else {
            // A job that yields no pages asks for the source to be closed only when there is no
            // window; with one, the state stays 5 and nothing is sent.
            askToClose = withoutWindow;
        }
    }
    if (announce)
        SendXferReady();
    else if (askToClose)
        DS_CloseDSSequence();
    EndJobThread(running);
}

int StartScanJob(std::atomic<int>* running, bool withoutWindow)
{
    // A scan the host cancelled by disabling the source may still be ending.
    if (!WaitForScanThread(kPendingWaitMs)) {
        ClearRunning(running);
        return kStartScanNoThread;
    }
    // Tested on the caller's thread so that a missing scanner shows in the return value. The
    // scanner is released again below, and ScanThread chooses it anew.
    if (g_PSM.findChosenScanner(kMessagePowerOff) != 0) {
        ClearRunning(running);
        return kStartScanNoDevice;
    }
    const bool a3 = vendor_support_a3(g_PSM.currentDeviceInfo());
    ScanParaStruct* para = g_PSM.resetAndGetScanSettings();
    para->setting = MakeScanSetting(VXQD7176_ScanImgSetting::currentScanImgSetting(),
                                    CurrentImageLayout(), g_xResolution.load(), a3);
    const int check = g_PSM.setScanSettings();
    g_PSM.releaseScannerEx();
    // This is the one check value that stops the job. Any other is returned after the thread has
    // started, so a nonzero result does not by itself mean that no scan is running.
    if (check == kScanCheckNoDiskSpace) {
        ClearRunning(running);
        NSLogLine("out of memery ,can not start scan");
        conditionCode.store(TWCC_NODS);
        g_PSM.showMessage(kMessageOutOfMemory);
        return kStartScanNoDiskSpace;
    }
    // The thread keeps the pointer and clears the flag at its end, so the flag must outlive the
    // job.
    if (!StartJobThread([running, withoutWindow] { ScanThread(running, withoutWindow); }, running))
        return kStartScanNoThread;
    return check;
}

TW_UINT16 BadPage() { return FailWith(TWCC_BUMMER); }

// The page being transferred, or null when the cursor is past the list.
const ScanedImageStruct* CurrentPage()
{
    const auto& images = g_PSM.scanedImages.images;
    const std::int32_t index = g_PSM.currentPage.load();
    // The pointer returned below leads into the list itself and holds only until the pages are
    // cleared.
    if (index < 0 || std::size_t(index) >= images.size())
        return nullptr;
    return &images[std::size_t(index)];
}

// Reads rows [first, first + rows) of the page into out, rowBytes each
// (the packed start of each row for black-and-white pages). 0, ENOENT when
// the file is missing, or EIO when the file is short or unreadable.
int ReadRows(const ScanedImageStruct& page, std::uint32_t rowBytes, std::uint32_t first,
             std::uint32_t rows, std::uint8_t* out)
{
    vx::UniqueFd fd(::open(page.filename, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        return errno == ENOENT ? ENOENT : EIO;
    // pread may deliver less than was asked, so the loop goes on from where it stopped. An
    // interrupted call is repeated; the end of the file counts as failure, so a short file never
    // passes for a full strip.
    const auto readAll = [&](std::uint8_t* to, std::size_t bytes, off_t at) {
        while (bytes > 0) {
            const ssize_t n = ::pread(fd.get(), to, bytes, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            to += n;
            at += n;
            bytes -= std::size_t(n);
        }
        return true;
    };
    // Widened to 64 bits so that row offsets past 4 GiB do not wrap.
    const auto fileRow = std::uint64_t(page.bytesPerRow);
    // With equal row sizes the rows lie back to back in the file and one read takes them all.
    // Otherwise each row is picked out by itself: with 16 bytes a row in the file and 13 wanted,
    // row 2 is read at offset 32 and goes to out + 26.
    if (rowBytes == fileRow)
        return readAll(out, std::size_t(rows) * rowBytes, off_t(fileRow * first)) ? 0 : EIO;
    for (std::uint32_t r = 0; r < rows; ++r) {
        if (!readAll(out + std::size_t(r) * rowBytes, rowBytes, off_t(fileRow * (first + r))))
            return EIO;
    }
    return 0;
}

} // namespace

ScanSetting MakeScanSetting(const VXQD7176_ScanImgSetting& s, const TW_IMAGELAYOUT& layout,
                            float xResolution, bool a3)
{
    const auto flag = [](std::int8_t v) { return v != 0 ? 1 : 0; };
    const auto tenths = [](float mm) { return std::int32_t(mm * 10.0f); };
    // Inches to hundredths, cut and not rounded: 8.5 becomes 850.
    const auto hundredths = [](TW_FIX32 inches) {
        return std::int32_t(FIX32ToFloat(inches) * 100.0f);
    };
    ScanSetting t{};
    t.rotation = s.rotation();
    t.bright = s.brightness();
    t.contrast = s.contrast();
    t.curver = s.toneCurve();
    // The 0.05 makes the cut a rounding to the nearest tenth: 2.26 becomes 2.31 and then 23, where
    // a plain cut would give 22.
    t.gamma = std::int32_t((s.gamma() + 0.05) * 10);
    t.threshold = s.threshold();
    t.isHalfTone = flag(s.isHalfTone());
    t.descreen = s.descreen();
    t.fade = s.fadecorrect();
    t.autoCrop = flag(s.autoCrop());
    t.autoDeskew = flag(s.autoDeskew());
    t.blankPage = flag(s.blankPage());
    t.fillHole = flag(s.fillHole());
    t.autoDetectADFSize = flag(s.autoDetectADFSize());
    t.denoise = flag(s.denoise());
    t.topPixelToFill = tenths(s.topPixelToFill());
    t.leftPixelToFill = tenths(s.leftPixelToFill());
    t.bottomPixelToFill = tenths(s.bottomPixelToFill());
    t.rightPixelToFill = tenths(s.rightPixelToFill());
    t.colorCorrection = s.colorCorrection();
    t.paperSize = s.PaperSize();
    t.imageMerge = 0;
    t.sideToSideScan = s.sideToSideScan();
    // Becomes 1 just for a device with A3 support whose setting is 0; every other case gives 0.
    t.orientation = a3 && s.orientation() == 0 ? 1 : 0;
    t.removeBackground = s.removeBackground();
    t.Resolution = std::int32_t(xResolution);
    // A value above the automatic one is taken as automatic; the colour mode below is capped the
    // same way.
    t.Source = std::min<std::int32_t>(s.scanSource(), kSourceAuto);
    t.DataType = 0;
    t.ColorType = std::min<std::int32_t>(s.colorMode(), kColorAuto);
    t.window.top = hundredths(layout.Frame.Top);
    t.window.left = hundredths(layout.Frame.Left);
    t.window.bottom = hundredths(layout.Frame.Bottom);
    t.window.right = hundredths(layout.Frame.Right);
    t.data = nullptr;
    return t;
}

int StartScan(std::atomic<int>* running) { return StartScanJob(running, false); }

int StartScanWithoutWindow() { return StartScanJob(nullptr, true); }

// The body does the whole scan itself: no scanner is chosen and no settings are passed here. It
// has to call the callback it receives at the phases of each page, or a host's leaving will not
// cancel the scan once pages have begun.
int StartOwnScanJob(std::function<void(ScanPhaseCallback keepHostsCancel)> body,
                    std::atomic<int>* running)
{
    if (!WaitForScanThread(kPendingWaitMs)) {
        ClearRunning(running);
        return kStartScanNoThread;
    }
    const bool started = StartJobThread(
        [body = std::move(body), running] {
            body(&KeepHostsCancel);
            EndJobThread(running);
        },
        running);
    return started ? 0 : kStartScanNoThread;
}

bool DeliverOwnPage(const ScanedImageStruct& page)
{
    {
        std::lock_guard<std::mutex> lock(g_jobMutex);
        // A further page is refused until the host has finished with the last one and the state is
        // back at 5.
        if (gCurrentState.load() != STATE5)
            return false;
        g_PSM.clearScanedImages();
        g_PSM.addScanedImage(&page);
        g_PSM.currentPage.store(0);
        g_PSM.currentRow.store(0);
        gCurrentState.store(STATE6);
    }
    SendXferReady();
    return true;
}

void LeaveScanState(TW_INT16 newState)
{
    std::lock_guard<std::mutex> lock(g_jobMutex);
    // While a job runs, the page list belongs to its thread and is not cleared here. Before the
    // first page the flag alone is set, and KeepHostsCancel acts on it when the page starts.
    if (g_scanRunning) {
        g_hostLeft.store(true); // the job's end drops the pages
        if (g_pageBegun.load())
            g_PSM.cancelScan(true);
    } else {
        g_PSM.clearScanedImages();
    }
    // Stored under the lock, so a job ending right after sees the new state and drops its pages.
    gCurrentState.store(newState);
}

// Returns true at once when no job runs, and false when the time is up with the job still going.
bool WaitForScanThread(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_jobMutex);
    return g_jobEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [] { return !g_scanRunning; });
}

void SetScanThreadStarterForTesting(ScanThreadStarter starter)
{
    std::lock_guard<std::mutex> lock(g_jobMutex);
    g_starter = std::move(starter);
}

std::uint32_t TransferBytesPerRow(const ScanedImageStruct& page)
{
    if (page.bytesPerRow <= 0 || page.width <= 0)
        return 0;
    if (!IsBlackAndWhite(page, g_PSM.scanPara.setting))
        return std::uint32_t(page.bytesPerRow);
    // Rounded up to whole bytes: 100 pixels take 13. If the file's rows are shorter than that the
    // result is 0, which DS_Image_MemXfer answers as a bad page.
    const std::uint32_t packed = (std::uint32_t(page.width) + 7) / 8;
    return packed <= std::uint32_t(page.bytesPerRow) ? packed : 0;
}

std::uint32_t WidestTransferRow()
{
    const TW_INT16 state = gCurrentState.load();
    // The pages are known now, so one buffer of the widest row serves each of them.
    if (state == STATE6 || state == STATE7) {
        std::uint32_t widest = 0;
        for (const ScanedImageStruct& page : g_PSM.scanedImages.images)
            widest = std::max(widest, TransferBytesPerRow(page));
        return widest;
    }
    // Before the scan: the frame's longer side, as a turned page may lie.
    const TW_IMAGELAYOUT layout = CurrentImageLayout();
    const float width = FIX32ToFloat(layout.Frame.Right) - FIX32ToFloat(layout.Frame.Left);
    const float height = FIX32ToFloat(layout.Frame.Bottom) - FIX32ToFloat(layout.Frame.Top);
    // For a frame of 8.5 by 11 inches at 300 dpi this is 3300 pixels: 413 bytes in black and
    // white, 3300 in gray, 9900 otherwise, the automatic mode included. The 0 keeps an inverted
    // frame from giving a negative size.
    const double pixels = std::ceil(double(std::max({width, height, 0.0f})) * g_xResolution.load());
    const int mode = VXQD7176_ScanImgSetting::currentScanImgSetting().colorMode();
    const double bytes = mode == kColorBlackWhite ? std::ceil(pixels / 8)
                         : mode == kColorGray     ? pixels
                                                  : pixels * 3;
    // Capped before the conversion, since turning a double too large for 32 bits into an integer
    // is undefined.
    return bytes > 0xFFFFFFF ? 0xFFFFFFFu : std::uint32_t(bytes);
}

TW_UINT16 DS_Image_ImageInfo(TW_UINT16 msg, TW_IMAGEINFO* info)
{
    if (msg != MSG_GET)
        return FailWith(TWCC_BADPROTOCOL);
    if (g_bGIMPClosed.load()) {
        // The fixed answer that host expects once its window has closed.
        gCurrentState.store(STATE5);
        if (info) {
            *info = TW_IMAGEINFO{};
            info->XResolution = info->YResolution = FloatToFIX32(300.0f);
            info->ImageWidth = info->ImageLength = 100;
            info->SamplesPerPixel = 3;
            std::fill(std::begin(info->BitsPerSample), std::end(info->BitsPerSample), 8);
            info->BitsPerPixel = 24;
            info->Planar = 0;
            info->PixelType = TWPT_RGB;
            info->Compression = TWCP_NONE;
        }
        return TWRC_SUCCESS;
    }
    TW_UINT16 result = TWRC_SUCCESS;
    const ScanedImageStruct* page = nullptr;
    // The checks run in this order, and the last one also fetches the page; a result of success
    // therefore means that info and page are both set.
    if (gCurrentState.load() != STATE6)
        result = FailWith(TWCC_SEQERROR);
    else if (!info)
        result = FailWith(TWCC_BADVALUE);
    else if (!(page = CurrentPage()))
        result = BadPage();
    if (result == TWRC_SUCCESS) {
        const ScanSetting& job = g_PSM.scanPara.setting;
        *info = TW_IMAGEINFO{};
        info->XResolution.Whole = TW_INT16(job.Resolution & 0xFFFF);
        info->YResolution.Whole = TW_INT16(job.Resolution & 0xFFFF);
        info->ImageWidth = page->width;
        info->ImageLength = page->height;
        if (IsBlackAndWhite(*page, job)) {
            // Sent packed, one bit a pixel (see TransferBytesPerRow).
            info->BitsPerPixel = 1;
            info->SamplesPerPixel = 1;
            std::fill(std::begin(info->BitsPerSample), std::end(info->BitsPerSample), 1);
        } else {
            // depth counts bytes a pixel: 3 gives 24 bits in three samples of 8, and 1 gives a
            // single sample of 8.
            info->BitsPerPixel = TW_INT16(page->depth * 8);
            const bool colour = info->BitsPerPixel >= 24;
            info->SamplesPerPixel = colour ? 3 : 1;
            std::fill(std::begin(info->BitsPerSample), std::end(info->BitsPerSample),
                      TW_INT16(colour ? info->BitsPerPixel / 3 : info->BitsPerPixel));
        }
        info->Planar = 0;
        info->Compression = TWCP_NONE;
        switch (job.ColorType) {
        case kColorBlackWhite:
            info->PixelType = TWPT_BW;
            break;
        case kColorGray:
            info->PixelType = TWPT_GRAY;
            break;
        // The job does not say what the scanner settled on, so each page's own depth decides.
        case kColorAuto:
            info->PixelType = page->depth == 3 ? TWPT_RGB : TWPT_GRAY;
            break;
        default:
            info->PixelType = TWPT_RGB;
            break;
        }
    }
    DS_LogText("DS_Image_ImageInfo result=%d, TWRC_FAILURE=%d\n", int(result), int(TWRC_FAILURE));
    return result;
}

TW_UINT16 DS_Image_MemXfer(TW_UINT16 msg, TW_IMAGEMEMXFER* xfer)
{
    if (g_bGIMPClosed.load()) {
        gCurrentState.store(STATE5);
        return FailWith(TWCC_SEQERROR);
    }
    const TW_INT16 state = gCurrentState.load();
    if ((state != STATE6 && state != STATE7) || msg != MSG_GET)
        return FailWith(TWCC_BADPROTOCOL);
    if (!xfer)
        return FailWith(TWCC_BADVALUE);
    const ScanedImageStruct* page = CurrentPage();
    if (!page)
        return BadPage();
    const std::uint32_t rowBytes = TransferBytesPerRow(*page);
    if (rowBytes == 0 || page->height < 0)
        return BadPage();
    std::uint8_t* to = static_cast<std::uint8_t*>(xfer->Memory.TheMem);
    std::uint32_t length = xfer->Memory.Length;
    if (xfer->Memory.Flags & TWMF_HANDLE) {
        DS_LogText("pImageXfer->Memory.Flags & TWMF_HANDLE\n");
        // A handle points to the pointer to the memory, hence the extra dereference.
        const Handle handle = static_cast<Handle>(xfer->Memory.TheMem);
        to = handle ? reinterpret_cast<std::uint8_t*>(*handle) : nullptr;
        // A handle of the shared allocator knows its size: never write past it.
        if (const Size size = handle ? GetHandleSize(handle) : 0; size > 0)
            length = std::min<std::uint64_t>(length, std::uint64_t(size));
    }
    // A buffer shorter than one row could never move a row.
    if (!to || length < rowBytes)
        return FailWith(TWCC_BADVALUE);
    // Set before the read, so the page counts as in transfer even when reading its first strip
    // fails; MSG_ENDXFER is accepted in this state.
    gCurrentState.store(STATE7);

    const std::uint32_t height = std::uint32_t(page->height);
    const std::uint32_t first = std::uint32_t(std::max(0, g_PSM.currentRow.load()));
    // Whole rows only. With 1000 rows of 100 bytes and a buffer of 40000, the calls move 400, 400
    // and 200 rows.
    std::uint32_t rows = length / rowBytes;
    bool done = false;
    // At row 800 of those 1000, 800 + 400 passes the end, so 200 rows remain and the page is done.
    // A strip that ends exactly on the last row is done as well, and a call after that moves 0
    // rows and reports done again.
    if (std::uint64_t(first) + rows >= height) {
        rows = first < height ? height - first : 0;
        done = true;
    }
    const int read = ReadRows(*page, rowBytes, first, rows, to);
    if (read == ENOENT) { // the page file is gone: the host ends this page
        conditionCode.store(TWCC_BADPROTOCOL);
        return TWRC_CANCEL;
    }
    if (read != 0)
        return BadPage(); // never the bytes of an earlier strip
    // Advanced only after a good read, so a failed strip leaves the cursor where it was.
    g_PSM.currentRow.store(std::int32_t(first + rows));
    xfer->Compression = TWCP_NONE;
    xfer->BytesPerRow = rowBytes;
    xfer->Columns = std::uint32_t(page->width);
    xfer->Rows = rows;
    xfer->XOffset = 0;
    xfer->YOffset = first;
    // Cannot overflow: rows is at most length / rowBytes, so the product stays within length.
    xfer->BytesWritten = rows * rowBytes;
    if (done) {
        NSLogf("DS_Image_MemXfer() return %d", int(TWRC_XFERDONE));
        return TWRC_XFERDONE;
    }
    return TWRC_SUCCESS;
}

TW_UINT16 DS_Control_PendingXfers(TW_UINT16 msg, TW_PENDINGXFERS* pending)
{
    const TW_INT16 state = gCurrentState.load();
    const auto pagesLeft = [] {
        const auto total = std::int64_t(g_PSM.scanedImages.images.size());
        // The count field has 16 bits, so larger numbers are held at 65535. With 5 pages and the
        // cursor at 2, 3 are left.
        return TW_UINT16(std::clamp<std::int64_t>(total - g_PSM.currentPage.load(), 0, 0xFFFF));
    };
    TW_UINT16 result = TWRC_SUCCESS;
    switch (msg) {
    case MSG_GET: {
        NSLogLine("DS_Control_PendingXfers() MSG_GET ");
        // States 4 and 5 are no error here: they get a count of 0.
        if (state == STATE3) {
            result = FailWith(TWCC_SEQERROR);
            break;
        }
        // The pages not yet ended, this one included.
        const TW_UINT16 count = state == STATE6 || state == STATE7 ? pagesLeft() : 0;
        if (pending)
            pending->Count = count;
        NSLogf("DS_Control_PendingXfers() MSG_GET count=%d ", int(count));
        break;
    }
    case MSG_ENDXFER: {
        NSLogLine("DS_Control_PendingXfers() MSG_ENDXFER ");
        if (state != STATE6 && state != STATE7) {
            NSLogLine("DS_Control_PendingXfers() MSG_ENDXFER (!(gCurrentState == STATE6 || "
                      "gCurrentState == STATE7)) ");
            return FailWith(TWCC_SEQERROR);
        }
        const auto total = std::int64_t(g_PSM.scanedImages.images.size());
        // More pages follow: the cursor moves first, so the count excludes the page just ended,
        // and the row goes back to 0 for the next page's first strip. Ending the first of 5 pages
        // reports 4.
        if (g_PSM.currentPage.load() + 1 < total) {
            g_PSM.currentPage.fetch_add(1);
            g_PSM.currentRow.store(0);
            if (pending)
                pending->Count = pagesLeft();
            DS_StartScan();
        } else {
            if (pending)
                pending->Count = 0;
            // State 5 is in place before the closing call, so whatever that call leads to no
            // longer finds a transfer open.
            gCurrentState.store(STATE5);
            DS_CloseDSSequence();
        }
        return TWRC_SUCCESS;
    }
    case MSG_RESET:
        NSLogLine("DS_Control_PendingXfers() MSG_RESET ");
        if (pending)
            pending->Count = 0;
        // The rest of the pages are given up through the state alone; the list and the cursor are
        // not touched here. The count above is set to 0 even when the call comes in a wrong state.
        if (state == STATE6 || state == STATE7)
            gCurrentState.store(STATE5);
        else
            result = FailWith(TWCC_SEQERROR);
        break;
    default:
        result = FailWith(TWCC_BADPROTOCOL);
        break;
    }
    DS_LogText("%s: result=%d\n", "DS_Control_PendingXfers", int(result));
    return result;
}
