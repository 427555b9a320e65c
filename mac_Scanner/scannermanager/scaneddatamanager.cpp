/*
 * Turns the bands of a running scan into finished page images and passes each step on to the
 * client. Phases enter through callback_scanedImage: page start creates the files and works out
 * margins and rotation, page data is appended to the page file, and page end completes the image
 * and its list entry. Pages needing no whole-page work are processed band by band; the others wait
 * in the file until the page ends. Results leave through Report, straight to a callback or into a
 * ring buffer that readScanDataPool drains. The shared ScanParaStruct carries the page's state, so
 * phases must arrive in order.
 */
#include "mac_Scanner/scannermanager/scaneddatamanager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mac_Scanner/scannermanager/filehelpers.h"
#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"

namespace {

// Largest number of rows in one report on the band path: a band of 150 rows goes out as 64, 64 and
// 22.
constexpr int kBandReportRows = 64;
// Largest number of rows in one report on the whole-page path, which also sets how often m_cancel
// is looked at.
constexpr int kPageReportRows = 15;

// Paints the page margins white (0xFF in each byte) in place. The buffer holds count rows and
// starts at page row firstRow, so a band from the middle of a page gets only its own share: with
// pageRows 100 and bottom 5, page rows 95 to 99 turn white in whichever band they arrive. left and
// right count pixels and must not be negative, since only their upper end is limited here.
void Whiten(unsigned char* rows, std::int64_t rowBytes, std::int64_t firstRow, std::int64_t count,
            std::int64_t pageRows, int bpp, int top, int bottom, int left, int right)
{
    for (std::int64_t r = 0; r < count; ++r) {
        unsigned char* row = rows + r * rowBytes;
        const std::int64_t pageRow = firstRow + r;
        if (pageRow < top || pageRow >= pageRows - bottom) {
            std::memset(row, 0xFF, std::size_t(rowBytes));
            continue;
        }
        // Limited to the row's width, so a margin wider than the row whitens that row and does not
        // run into its neighbours.
        const std::int64_t l = std::min<std::int64_t>(rowBytes, std::int64_t(left) * bpp);
        const std::int64_t rr = std::min<std::int64_t>(rowBytes, std::int64_t(right) * bpp);
        std::memset(row, 0xFF, std::size_t(l));
        std::memset(row + rowBytes - rr, 0xFF, std::size_t(rr));
    }
}

} // namespace

// ---- ScanDataPool ----

int ScanDataPool::init(std::int64_t size, unsigned char* buffer, const char*)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_own.clear();
    m_own.shrink_to_fit();
    m_size = size > 0 ? size : kDefaultSize;
    // A buffer passed in stays the caller's: it must hold at least m_size bytes and outlive its
    // use by the pool. Without one the pool allocates its own storage.
    if (buffer) {
        m_ring = buffer;
    } else {
        m_own.assign(std::size_t(m_size), 0);
        m_ring = m_own.data();
    }
    // Both positions count bytes since init and are not wrapped; the place in the ring is the
    // position modulo m_size. That keeps m_write - m_read meaningful as the span in use, even
    // across the ring's end.
    m_write = m_read = 0;
    m_queue.clear();
    return 0;
}

// Frees the pool's own storage and drops what is still queued. A null m_ring makes
// getBufferToWrite return -1 until init runs again.
int ScanDataPool::exit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_own.clear();
    m_own.shrink_to_fit();
    m_ring = nullptr;
    m_queue.clear();
    return 0;
}

std::size_t ScanDataPool::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

// Gives the position where a piece of this length can lie in one stretch. With m_size 100 and
// m_write 90, a piece of 20 would cross the end, so it starts at 100, which is offset 0 of the
// next round; a piece of 10 just fits and stays at 90. It takes no lock itself, so callers must
// hold m_mutex.
std::int64_t ScanDataPool::StartOf(std::int64_t length) const
{
    return m_write % m_size + length > m_size ? (m_write / m_size + 1) * m_size : m_write;
}

// Tells whether getBufferToWrite would finish without waiting, using the same comparison as its
// wait loop. Cases that do not wait also give true: a missing ring or an oversized piece is
// refused at once, and an empty queue or a piece without bytes has nothing to wait for. The answer
// can go stale as soon as the lock is released if another thread writes.
bool ScanDataPool::fits(std::int64_t length) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_ring || length <= 0 || length > m_size || m_queue.empty())
        return true;
    return StartOf(length) + length - m_read < m_size;
}

// Copies a band's bytes into the ring and queues an entry describing them, so the caller may reuse
// its buffer afterwards. A band without data is queued too, as an entry of length 0, which is how
// phases that carry no pixels keep their place among those that do.
int ScanDataPool::getBufferToWrite(int phase, const ScanedBandStruct* band, int extra,
                                   const ScanParaStruct* record)
{
    if (!band)
        return -1;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_ring)
        return -1;
    Entry e{phase, extra,   band->dataType, band->side,  band->linesDone, band->bytesPerPixel,
            0,     m_write, band->width,    band->lines, nullptr};
    // The entry gets its own copy, so later changes to the caller's record do not alter what the
    // reader sees.
    if (record)
        e.record = std::make_shared<ScanParaStruct>(*record);
    int result = 0;
    const std::int64_t length = band->data ? band->length : 0;
    if (length > 0) {
        if (length > m_size)
            return -1; // a piece larger than the ring can never be queued
        m_write =
            StartOf(length); // the piece starts at the ring's start when it would cross the end
        int waits = 0;
        // The piece has to end less than m_size bytes after m_read, or it would reach bytes not
        // yet read. The test for an empty queue lets a piece of exactly m_size bytes through,
        // which could not pass the comparison otherwise.
        while (m_write + length - m_read >= m_size && !m_queue.empty()) {
            if (++waits > kMaxWaits) {
                result = 1000;
                break;
            }
            vx::Log(m_log, vx::LogLevel::Warning, "full pool ,wait for read some!");
            // The reader needs this mutex to take an entry, so sleeping while holding it would
            // keep the ring full.
            lock.unlock();
            m_clock.SleepMs(kWaitMs);
            lock.lock();
        }
        e.at = m_write;
        e.length = length;
        std::memcpy(m_ring + m_write % m_size, band->data, std::size_t(length));
        m_write += length;
    }
    m_queue.push_back(e);
    return result;
}

// Takes the oldest entry and hands it to the callback, returning the callback's answer. An empty
// queue gives 0 at once. The entry is consumed even when no callback is given.
int ScanDataPool::getBufferToRead(void* user, PoolCallback callback, ScanParaStruct* para)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_queue.empty())
        return 0;
    Entry e = m_queue.front();
    if (m_write < e.at + e.length) {
        vx::Log(m_log, vx::LogLevel::Warning, "empty pool ,wait for write some!");
        lock.unlock();
        m_clock.SleepMs(kWaitMs);
        return 1001;
    }
    m_queue.pop_front();
    // The bytes are copied out before m_read moves on, because from then on a writer may reuse
    // their place. StartOf keeps each piece in one stretch, so a single range is enough.
    std::vector<unsigned char> copy(m_ring + e.at % m_size, m_ring + e.at % m_size + e.length);
    // This also steps over any gap that StartOf left at the ring's end, so the gap is freed
    // together with the piece.
    m_read = e.at + e.length;
    // The callback runs without the lock, so it may call back into the pool and does not hold up a
    // writer.
    lock.unlock();
    if (!callback) {
        vx::Log(m_log, vx::LogLevel::Warning, "ScanPool where is the callback?????");
        return 0;
    }
    ScanStruct s{};
    // The data pointer refers to the local copy and is valid only while the callback runs.
    s.band = {e.dataType, e.side,  e.linesDone, e.bytesPerPixel,
              e.width,    e.lines, e.length,    copy.empty() ? nullptr : copy.data()};
    // A record stored with the entry takes precedence over the reader's para.
    s.para = e.record ? e.record.get() : para;
    return callback(user, e.phase, &s, long(e.extra));
}

// Queues a band with its own copy of the bytes. Unlike the ring, this queue has no size limit, so
// a writer does not wait here and memory grows until the reader catches up.
int ScanPool::getBufferToWrite(int phase, const ScanedBandStruct* band, int extra)
{
    if (!band)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry e{phase, extra, *band, {}};
    if (band->data && band->length > 0)
        e.bytes.assign(band->data, band->data + band->length);
    m_entries.push_back(std::move(e));
    return 0;
}

int ScanPool::getBufferToRead(void* user, PoolCallback callback, ScanParaStruct* para)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_entries.empty())
        return 0;
    Entry e = std::move(m_entries.front());
    m_entries.pop_front();
    lock.unlock();
    if (!callback)
        return 0;
    ScanStruct s{};
    s.band = e.band;
    // The stored band still holds the writer's pointer, so it is replaced by the entry's own
    // bytes, or by null when none were stored.
    s.band.data = e.bytes.empty() ? nullptr : e.bytes.data();
    s.para = para;
    return callback(user, e.phase, &s, long(e.extra));
}

int ScanPool::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    return 0;
}

// ---- ScanedDataManager ----

ScanedDataManager::ScanedDataManager(DataManagerDeps deps)
    : m_pool(std::make_unique<ScanDataPool>(*deps.clock, deps.log)), m_deps(std::move(deps)),
      m_folder(m_deps.pageParent)
{
}

ScanedDataManager::~ScanedDataManager() = default;

// A supplied m_deps.freeSpace replaces the query of the real file system.
std::uint64_t ScanedDataManager::FreeSpace() const
{
    return m_deps.freeSpace ? m_deps.freeSpace() : getFileSystemFreeSize();
}

// Static entry point for the scan's callback. user must be the ScanedDataManager itself, because
// it is cast back without a check beyond null.
int ScanedDataManager::callback_scanedImage(void* user, int phase, ScanStruct* scan, long length)
{
    auto* self = static_cast<ScanedDataManager*>(user);
    return self ? self->handle_scanedImage(user, phase, scan, length) : -1;
}

// Keeps only the pointer to the scan's parameters, which must stay valid until exit has run, since
// exit writes to them. The pool is emptied and set up again with its default size.
int ScanedDataManager::init(ScanStruct* scan)
{
    m_scan.para = scan ? scan->para : nullptr;
    m_pool->exit();
    m_pool->init();
    return 0;
}

// Removes files that an unfinished page left behind: the page file, and the cache file of the
// current image.
int ScanedDataManager::exit(bool)
{
    ScanParaStruct* P = m_scan.para;
    if (P && P->pageFile[0]) {
        ::unlink(P->pageFile);
        P->pageFile[0] = '\0';
    }
    if (m_list && m_list->image.filename[0]) {
        const std::string name = m_list->image.filename;
        // After a completed page, image still names the file that was also added to images. Such a
        // file belongs to the list and must stay; only a cache file that never reached the list is
        // deleted.
        const bool listed =
            std::any_of(m_list->images.begin(), m_list->images.end(),
                        [&](const ScanedImageStruct& i) { return name == i.filename; });
        if (!listed)
            ::unlink(name.c_str());
        m_list->image.filename[0] = '\0';
    }
    return 0;
}

// Single way out for phases and rows. In pool mode the report is queued and the client gets it
// later from readScanDataPool; otherwise the callback is called at once and its answer returned,
// or 0 without a callback.
int ScanedDataManager::Report(int phase, ScanStruct* scan, long length)
{
    if (m_poolMode == 1) {
        // The pool copies band.length bytes, so the length being reported has to be stored in the
        // band first; a length of 0 queues the phase without pixels.
        scan->band.length = length;
        return m_pool->getBufferToWrite(phase, &scan->band, int(length));
    }
    return m_callback ? m_callback(m_user, phase, scan, length) : 0;
}

// Lets a caller queue a band directly. In pool mode Report already fills the pool, so nothing is
// added here.
int ScanedDataManager::putScanDataPool(int phase, ScanedBandStruct* band)
{
    if (m_poolMode == 1)
        return 0;
    return m_pool->getBufferToWrite(phase, band, 0);
}

int ScanedDataManager::readScanDataPool(void* user, PoolCallback callback)
{
    return m_pool->getBufferToRead(user, callback, m_scan.para);
}

// Writes the accepted settings to the log, one per line, and changes nothing. Without a scan or
// parameters it does nothing and still returns 0.
int ScanedDataManager::setPara(const ScanStruct* scan)
{
    if (!scan || !scan->para)
        return 0;
    const ScanSetting& s = scan->para->setting;
    const auto line = [&](const std::string& text) {
        vx::Log(m_deps.log, vx::LogLevel::Info, "ScanedDataManager setPara:" + text);
    };
    const auto ch = [](const ST_CHANNEL& c) {
        return std::to_string(c.red) + "-" + std::to_string(c.green) + "-" +
               std::to_string(c.blue) + "-" + std::to_string(c.gray);
    };
    const auto n = [](int v) { return std::to_string(v); };
    line("rotation-" + n(s.rotation));
    line("bright-" + ch(s.bright));
    line("contrast-" + ch(s.contrast));
    line("curver-" + ch(s.curver));
    line("gamma-" + n(s.gamma));
    line("threshold-" + n(s.threshold));
    line("isHalfTone-" + n(s.isHalfTone));
    line("descreen-" + n(s.descreen));
    line("fade-" + n(s.fade));
    line("autoCrop-" + n(s.autoCrop));
    line("autoDeskew-" + n(s.autoDeskew));
    line("autoCrop-" + n(s.autoCrop));
    line("blankPage-" + n(s.blankPage));
    line("fillHole-" + n(s.fillHole));
    line("autoDetectADFSize-" + n(s.autoDetectADFSize));
    line("topPixelToFill-" + n(s.topPixelToFill));
    line("leftPixelToFill-" + n(s.leftPixelToFill));
    line("bottomPixelToFill-" + n(s.bottomPixelToFill));
    line("rightPixelToFill-" + n(s.rightPixelToFill));
    line("denoise-" + n(s.denoise));
    line("colorCorrection-" + n(s.colorCorrection));
    line("paperSize-" + n(s.paperSize));
    line("imageMerge-" + n(s.imageMerge));
    line("sideToSideScan-" + n(s.sideToSideScan));
    line("removeBackground-" + n(s.removeBackground));
    line("orientation-" + n(s.orientation));
    line("Source-" + n(s.Source));
    line("DataType-" + n(s.DataType));
    line("ColorType-" + n(s.ColorType));
    line("window-" + n(s.window.left) + "-" + n(s.window.top) + "-" + n(s.window.right) + "-" +
         n(s.window.bottom));
    return 0;
}

// Sends each phase to its handler, and passes phases without one straight to Report. A scan
// without parameters is refused here, so the handlers can use scan->para unchecked.
int ScanedDataManager::handle_scanedImage(void*, int phase, ScanStruct* scan, long length)
{
    if (!scan || !scan->para)
        return -1;
    switch (phase) {
    case kPhaseSettingsAccepted:
        setPara(scan);
        return Report(phase, scan, length);
    case kPhasePageStart:
        return PageStart(scan);
    case kPhasePageData:
        return PageData(scan, length);
    case kPhasePageDone:
        return PageEnd(scan);
    case kPhaseReadLoopEnded:
        // Sorting comes before the report, so a client reacting to this phase already finds the
        // pages in reading order.
        if (m_list)
            sortScanedImages(m_list);
        return Report(phase, scan, length);
    case kPhaseJobOver:
        // The client's answer is dropped here: the end of the job returns 1 in any case.
        Report(phase, scan, length);
        return 1;
    default:
        return Report(phase, scan, length);
    }
}

// Prepares the page's files and resets its counters, then derives the margins, the rotation and
// the choice between band and whole-page processing. The client is told only after all of this is
// set, so it can read the values from scan->para.
int ScanedDataManager::PageStart(ScanStruct* scan)
{
    ScanParaStruct& P = *scan->para;
    ScanedBandStruct& B = scan->band;
    const ScanSetting& S = P.setting;
    P.pageFile[0] = '\0'; // no data of this page may reach an earlier page's file
    // 64 bits: three times a large page overflows 32.
    if (FreeSpace() < 3 * std::uint64_t(std::max<std::int64_t>(0, P.scanLength)))
        return kScanNoDiskSpace;
    const int n = P.page;
    const std::string pageFile =
        m_folder.File(B.dataType == kBandJPEG ? "image_scaned_%d.jpg" : "image_scaned_%d.raw", n);
    vx::UniqueFd fd(CreatePageFile(pageFile));
    // A path cut short by CopyBounded would name a different file, so it counts as a failure just
    // like a file that could not be created.
    if (!fd.valid() || CopyBounded(P.pageFile, sizeof P.pageFile, pageFile) != pageFile.size()) {
        P.pageFile[0] = '\0';
        vx::Log(m_deps.log, vx::LogLevel::Error, "ScanedDataManager cannot create the page file");
        return -1;
    }
    if (m_list) {
        ScanedImageStruct& I = m_list->image;
        // Clears the previous page's entry; its height and length must start at 0 because the band
        // path adds to them.
        I = ScanedImageStruct{};
        const std::string cache = m_folder.File("image_cache_%d.raw", n);
        vx::UniqueFd cacheFd(CreatePageFile(cache));
        if (!cacheFd.valid() || CopyBounded(I.filename, sizeof I.filename, cache) != cache.size()) {
            I.filename[0] = '\0';
            return -1;
        }
        I.page = n;
        I.duplexSide = B.side;
        I.width = P.scanWidth;
        I.bytesPerRow = P.scanBytesPerRow;
        I.depth = P.bytesPerPixel;
        I.resolution = S.Resolution;
        I.colorType = S.ColorType;
    }
    P.scanedWidth = B.width;
    P.scanedHeight = 0;
    P.scanedBytesPerRow = P.bytesPerPixel * B.width;
    P.scanedLength = 0;
    P.width = P.height = P.bytesPerRow = 0;
    P.length = 0;
    P.dataOffset = 0;
    P.dataType = P.trans_dataType = B.dataType;

    const double f = S.Resolution / 254.0;
    // Margins are rounded up so they do not come out narrower than set: a setting of 20 at
    // Resolution 300 gives 300 / 254 * 20 = 23.6, so 24 pixels.
    const int t = int(std::ceil(f * S.topPixelToFill));
    const int l = int(std::ceil(f * S.leftPixelToFill));
    const int b = int(std::ceil(f * S.bottomPixelToFill));
    const int r = int(std::ceil(f * S.rightPixelToFill));
    int rotation = S.rotation == 1 ? 90 : S.rotation == 2 ? 270 : S.rotation == 3 ? 180 : 0;
    int top = t, left = l, bottom = b, right = r;
    // The margins are painted before the page is turned, so each one has to move to the edge that
    // will end up in its place. With the extra 90 degrees the wanted top margin goes on the
    // scanned left edge; with 270 it goes on the right edge.
    if (S.orientation) {
        if (P.scaned_source == kSourceFlatbed ||
            (P.scaned_source == kSourceFeederDuplex && B.side == 1)) {
            rotation += 90;
            top = r;
            left = t;
            bottom = l;
            right = b;
        } else {
            rotation += 270;
            top = l;
            left = b;
            bottom = r;
            right = t;
        }
    }
    // The part of a margin lying within the window's offset is taken off: a margin of 24 with an
    // offset of 10 leaves 14. doImgEffect adds the offset back when it does not cut the window
    // out.
    P.mTopPixelToFill = std::max(0, top - P.pixel_window.top);
    P.mLeftPixelToFill = std::max(0, left - P.pixel_window.left);
    P.mBottomPixelToFill = bottom;
    P.mRightPixelToFill = right;
    // The two turns can add up to a full circle or more: 90 + 270 becomes 0, and 270 + 270 becomes
    // 180.
    P.rotation = rotation % 360;
    // These cases need the complete page: a JPEG has to be decoded first, and cropping, deskewing
    // or turning cannot be done on a single band. With 1, PageData only stores the bands and
    // PageEnd does the work.
    P.wholePage = B.dataType == kBandJPEG || S.autoCrop || S.autoDeskew || P.rotation != 0 ? 1 : 0;

    const auto log = [&](const std::string& text) {
        vx::Log(m_deps.log, vx::LogLevel::Info, "ScanedDataManager " + text);
    };
    log("page " + std::to_string(n + 1) + " start");
    log("scaned width " + std::to_string(P.scanedWidth));
    log("trans_dataType " + std::to_string(P.trans_dataType) + " ");
    log(":scaned_source-" + std::to_string(P.scaned_source));
    log(":rotation-" + std::to_string(P.rotation));
    const int answer = Report(kPhasePageStart, scan, 0);
    page_start();
    return answer;
}

// Reports the band as it arrived, stores it in the page file, and processes it at once unless the
// whole page is needed.
int ScanedDataManager::PageData(ScanStruct* scan, long length)
{
    ScanParaStruct& P = *scan->para;
    ScanedBandStruct& B = scan->band;
    const int answer = Report(kPhasePageData, scan, length);
    if (length <= 0)
        return answer;
    // Remembered for PageEnd, which takes the page's side from P rather than from the band it is
    // given.
    P.side = B.side;
    vx::UniqueFd fd(AppendPageFile(P.pageFile));
    if (!fd.valid()) {
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "ScanedDataManager ScanPhase_page_scanning error: can not open file");
        return -1;
    }
    // Blue and red are swapped in the caller's own buffer, three bytes per pixel. The type is
    // changed along with the bytes, so the same band is not swapped twice. The report above has
    // already gone out with the original order.
    if (B.dataType == kBandBGR) {
        const std::int64_t pixels = B.length / 3;
        for (std::int64_t i = 0; i < pixels; ++i)
            std::swap(B.data[3 * i], B.data[3 * i + 2]);
        B.dataType = P.dataType = kBandRGB;
    }
    if (!vx::WriteAll(fd.get(), B.data, std::size_t(B.length))) {
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "ScanedDataManager ScanPhase_page_scanning error: write file " +
                    std::to_string(B.length));
        return kScanNoDiskSpace;
    }
    P.scanedHeight = B.linesDone + B.lines;
    P.scanedLength += B.length;
    return P.wholePage ? 0 : handleScanedImage(scan);
}

// Settles the page's final size, runs the whole-page work, adds the image to the list and reports
// the page as done.
int ScanedDataManager::PageEnd(ScanStruct* scan)
{
    ScanParaStruct& P = *scan->para;
    P.width = P.scanedWidth;
    P.bytesPerRow = P.scanedBytesPerRow;
    // The bytes stored for a JPEG say nothing about its decoded size, so that is computed from the
    // expected lines. Raw pages use what was actually received.
    if (P.trans_dataType == kBandJPEG) {
        P.height = P.scanLines;
        P.length = std::int64_t(P.bytesPerRow) * P.scanLines;
    } else {
        P.height = P.scanedHeight;
        P.length = P.scanedLength;
    }
    vx::Log(m_deps.log, vx::LogLevel::Info,
            "ScanedDataManager page " + std::to_string(P.page + 1) + " end");
    vx::Log(m_deps.log, vx::LogLevel::Info,
            "ScanedDataManager scaned height " + std::to_string(P.height));
    page_end();
    handleScanedImageFile(P.pageFile, scan, P.side != 0);
    // The list stores a copy of the image entry, so this has to follow the processing that fills
    // in its final width, height and length.
    if (m_list) {
        if (P.scaned_source == kSourceFeederDuplex || P.scaned_source == kSourceManualDuplex)
            addScanedImage_duplex(m_list, &m_list->image, P.side != 0);
        else
            addScanedImage(m_list, &m_list->image);
    }
    const int answer = Report(kPhasePageDone, scan, 0);
    // Advanced only after the report, so the client still sees the number of the page that was
    // finished.
    P.page += 1;
    if (P.pageFile[0])
        ::unlink(P.pageFile);
    P.pageFile[0] = '\0';
    return answer;
}

// Processes one raw band: margins, block effects, window cut, cache file, the client's buffer, and
// then reports of limited size. It works on a copy of the scan structure, but the pixels are
// shared with the caller and change in place.
int ScanedDataManager::handleScanedImage(const ScanStruct* s)
{
    ScanParaStruct& P = *s->para;
    ScanStruct scan = *s;
    ScanedBandStruct& B = scan.band;
    if (P.dataType == kBandJPEG) {
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "ScanedDataManager handleScanedImage error: invalid data type ,need raw");
        return -1;
    }
    if (P.scanBytesPerRow <= 0 || B.lines <= 0)
        return 0;
    std::int64_t rowBytes = P.scanBytesPerRow;
    std::int64_t rows = B.lines;
    unsigned char* data = B.data;
    if (P.fillwhite)
        Whiten(data, rowBytes, B.linesDone, rows, P.scanLines, P.bytesPerPixel, P.mTopPixelToFill,
               P.mBottomPixelToFill, P.mLeftPixelToFill, P.mRightPixelToFill);
    const int rc = doImgEffectBlock(&scan);
    if (rc != 0)
        return rc;
    std::int64_t firstRow = B.linesDone;
    std::int64_t width = B.width;
    if (P.area) {
        // Drops the rows above the window. With a window top of 100, a band of 64 rows starting at
        // row 64 loses 36 and keeps 28; a band entirely above it keeps none and ends at the check
        // below.
        const std::int64_t skipRows = std::max<std::int64_t>(0, P.pixel_window.top - firstRow);
        const std::int64_t skip = std::min(rows, skipRows);
        data += skip * rowBytes;
        rows -= skip;
        firstRow += skip;
        const std::int64_t leftBytes =
            std::min<std::int64_t>(rowBytes, std::int64_t(P.pixel_window.left) * P.bytesPerPixel);
        // Rows keep their stride in the buffer; the copies below take the cut row.
        data += leftBytes;
        width -= P.pixel_window.left;
    }
    const std::int64_t outBytes =
        P.area ? rowBytes - std::int64_t(P.pixel_window.left) * P.bytesPerPixel : rowBytes;
    if (rows <= 0 || outBytes <= 0)
        return 0;
    if (m_list && m_list->image.filename[0]) {
        ScanedImageStruct& I = m_list->image;
        vx::UniqueFd fd(AppendPageFile(I.filename));
        if (!fd.valid())
            return -1;
        for (std::int64_t r = 0; r < rows; ++r) {
            if (!vx::WriteAll(fd.get(), data + r * rowBytes, std::size_t(outBytes)))
                return kScanNoDiskSpace;
        }
        I.width = std::int32_t(width);
        // Height and length grow with each band, so the entry matches what has been written to the
        // cache file so far.
        I.height += std::int32_t(rows);
        I.bytesPerRow = std::int32_t(outBytes);
        I.length += rows * outBytes;
    }
    unsigned char* report = data;
    std::int64_t stride = rowBytes;
    // The client's page buffer receives the rows packed one after another. dataOffset is the
    // running byte position, so bands must come in page order and the buffer must have room for
    // the whole page.
    if (P.setting.data) {
        unsigned char* dst = P.setting.data + P.dataOffset;
        for (std::int64_t r = 0; r < rows; ++r)
            std::memcpy(dst + r * outBytes, data + r * rowBytes, std::size_t(outBytes));
        P.dataOffset += std::int32_t(rows * outBytes);
        report = dst;
        stride = outBytes;
    }
    for (std::int64_t at = 0; at < rows; at += kBandReportRows) {
        const std::int64_t n = std::min<std::int64_t>(kBandReportRows, rows - at);
        ScanStruct chunk = scan;
        chunk.band.linesDone = std::int32_t(firstRow + at);
        chunk.band.lines = std::int32_t(n);
        chunk.band.width = std::int32_t(width);
        chunk.band.length = n * stride;
        chunk.band.data = report + at * stride;
        Report(kPhaseRowsReady, &chunk, long(chunk.band.length));
    }
    return 0;
}

// Does for a complete page what handleScanedImage does for a band: reads it from the page file,
// applies the effects, then stores and reports the result. Pages already handled band by band
// return 0 at once.
int ScanedDataManager::handleScanedImageFile(const char* path, const ScanStruct* s, bool back)
{
    ScanParaStruct& P = *s->para;
    if (!P.wholePage)
        return 0;
    if (!path) {
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "ScanedDataManager handleScanedImageFile error: invalid file name");
        return -1;
    }
    const std::string file(path);
    // The last four characters are cut off below as the extension, so a shorter name cannot be
    // used.
    if (file.size() < 4) {
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "ScanedDataManager handleScanedImageFile error: invalid file name: " +
                    vx::EscapeForLog(file));
        return -1;
    }
    std::string readPath = file;
    const bool jpeg = P.trans_dataType == kBandJPEG;
    if (jpeg) {
        // The decoded page goes next to the original: image_scaned_3.jpg becomes
        // image_scaned_3.raw.
        readPath = file.substr(0, file.size() - 4) + ".raw";
        if (imageFormat_jpeg_decode_file(file.c_str(), readPath.c_str()) != 0) {
            ::unlink(readPath.c_str());
            vx::Log(m_deps.log, vx::LogLevel::Error,
                    "ScanedDataManager handleScanedImageFile error: can not open raw file");
            return -1;
        }
        // From here on the page is raw pixels, so the JPEG type set at the page start no longer
        // applies.
        P.dataType = P.bytesPerPixel == 3 ? kBandRGB : kBandGray;
    }
    vx::UniqueFd fd(::open(readPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // Once open, the file stays readable through its descriptor after the name is removed.
    // Removing it before the check below also cleans up when the open failed.
    if (jpeg)
        ::unlink(readPath.c_str()); // the decoded page is read once
    if (!fd.valid()) {
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "ScanedDataManager handleScanedImageFile error: can not open raw file");
        return jpeg ? -1 : kScanPageFileOpen;
    }
    if (P.length <= 0 || P.bytesPerRow <= 0)
        return kScanPageFileRead;
    std::vector<unsigned char> page;
    try {
        page.assign(std::size_t(P.length), 0xFF);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const long read = vx::ReadFull(fd.get(), page.data(), page.size());
    const std::size_t got = read > 0 ? std::size_t(read) : 0;
    if (got == 0) {
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "ScanedDataManager handleScanedImageFile error: can not read file");
        return kScanPageFileRead;
    }
    if (got < page.size()) {
        P.length = std::int64_t(got);
        P.height = std::int32_t(P.length / P.bytesPerRow);
    }
    ScanStruct whole{};
    whole.band = {P.dataType, back ? 1 : 0, 0,        P.bytesPerPixel,
                  P.width,    P.height,     P.length, page.data()};
    whole.para = &P;
    const int rc = doImgEffect(&whole);
    if (rc != 0)
        return rc;
    const ScanedBandStruct& W = whole.band;
    // Taken from the band again, because cutting or turning may have changed the row length. A
    // page without lines gives 0, which also keeps the report loop from running.
    const std::int64_t rowBytes = W.lines > 0 ? W.length / W.lines : 0;
    if (m_list && m_list->image.filename[0]) {
        ScanedImageStruct& I = m_list->image;
        I.width = W.width;
        I.height = W.lines;
        I.bytesPerRow = std::int32_t(rowBytes);
        I.length = W.length;
        vx::UniqueFd out(AppendPageFile(I.filename));
        if (!out.valid() || !vx::WriteAll(out.get(), W.data, std::size_t(W.length))) {
            vx::Log(m_deps.log, vx::LogLevel::Error,
                    "ScanedDataManager handleScanedImageFile error: can not write file " +
                        std::to_string(W.length));
            return -1;
        }
    }
    const unsigned char* report = W.data;
    if (P.setting.data) {
        std::memcpy(P.setting.data + P.dataOffset, W.data, std::size_t(W.length));
        report = P.setting.data + P.dataOffset;
        P.dataOffset += std::int32_t(W.length);
    }
    for (std::int64_t at = 0; rowBytes > 0 && at < W.lines; at += kPageReportRows) {
        const std::int64_t n = std::min<std::int64_t>(kPageReportRows, W.lines - at);
        ScanStruct chunk = whole;
        chunk.band.linesDone = std::int32_t(at);
        chunk.band.lines = std::int32_t(n);
        chunk.band.length = n * rowBytes;
        chunk.band.data = const_cast<unsigned char*>(report + at * rowBytes);
        const int answer = Report(kPhaseRowsReady, &chunk, long(chunk.band.length));
        // A nonzero answer from the client ends the page's reports and is passed up.
        if (answer != 0)
            return answer;
        if (m_cancel.load())
            return kScanCancelled;
    }
    return 0;
}

// Applies the whole-page steps in a fixed order: cut the window, paint the margins, turn, then the
// block effects. The margins were computed for the uncut or cut page before turning, so painting
// has to come between the two. P's sizes are updated along with the band's.
int ScanedDataManager::doImgEffect(ScanStruct* s)
{
    ScanParaStruct& P = *s->para;
    ScanedBandStruct& B = s->band;
    const int bpp = std::max(1, B.bytesPerPixel);
    std::int64_t rowBytes = B.lines > 0 ? B.length / B.lines : 0;
    if (P.pixel_window.top > 0 || P.pixel_window.left > 0) {
        if (P.area && rowBytes > 0) {
            const std::int64_t top = std::min<std::int64_t>(P.pixel_window.top, B.lines);
            const std::int64_t leftBytes =
                std::min<std::int64_t>(rowBytes, std::int64_t(P.pixel_window.left) * bpp);
            const std::int64_t rows = std::min<std::int64_t>(P.windowHeight, B.lines - top);
            const std::int64_t outBytes =
                std::min<std::int64_t>(P.windowBytesPerRow, rowBytes - leftBytes);
            // Packs the window to the front of the same buffer. No row is longer than its source
            // row and rows move from top to bottom, so a target never reaches a row still to be
            // moved; memmove covers the overlap within one row.
            for (std::int64_t r = 0; r < rows; ++r)
                std::memmove(B.data + r * outBytes, B.data + (top + r) * rowBytes + leftBytes,
                             std::size_t(outBytes));
            B.width = std::int32_t(outBytes / bpp);
            B.lines = std::int32_t(rows);
            B.length = rows * outBytes;
            rowBytes = outBytes;
            P.width = B.width;
            P.height = B.lines;
            P.bytesPerRow = std::int32_t(outBytes);
            P.length = B.length;
        } else {
            // Nothing is cut off, so the offset taken away in PageStart is added back and the
            // margins count from the edge of the full page.
            P.mTopPixelToFill += P.pixel_window.top;
            P.mLeftPixelToFill += P.pixel_window.left;
        }
    }
    if (P.fillwhite && rowBytes > 0)
        Whiten(B.data, rowBytes, 0, B.lines, B.lines, bpp, P.mTopPixelToFill, P.mBottomPixelToFill,
               P.mLeftPixelToFill, P.mRightPixelToFill);
    if (P.rotation != 0) {
        ImageFormat_rawImageStruct img{B.data,           B.width,
                                       B.lines,          std::int32_t(rowBytes),
                                       B.length,         P.setting.Resolution,
                                       bpp == 3 ? 24 : 8};
        // The new sizes are taken over only on success, since a quarter turn swaps width and
        // height. If turning fails, the page continues with its old sizes.
        if (imageRotate(&img, P.rotation) == 0) {
            B.width = P.width = img.width;
            B.lines = P.height = img.height;
            P.bytesPerRow = img.bytesPerRow;
            B.length = P.length = img.length;
        }
    }
    return doImgEffectBlock(s);
}

// Deletes the files of the listed pages and empties the list. Duplex pages are in images as well
// as in their side list, so walking images reaches them too. The list object itself is not freed,
// and the return value is null in every case.
void* ScanedDataManager::clearScanedImages(ScanedImagesStruct* list)
{
    if (!list)
        return nullptr;
    for (const ScanedImageStruct& image : list->images) {
        if (image.filename[0])
            ::unlink(image.filename);
    }
    list->images.clear();
    list->images_front.clear();
    list->images_back.clear();
    list->image = ScanedImageStruct{};
    return nullptr;
}

// Puts duplex pages into reading order by pairing front and back by position: three fronts and two
// backs become f0, b0, f1, b1, f2. Surplus backs go at the end. This relies on both sides having
// been added in the same sheet order. Without backs, images keeps its order of arrival.
int ScanedDataManager::sortScanedImages(ScanedImagesStruct* list)
{
    if (!list || list->images_back.empty())
        return 0;
    std::vector<ScanedImageStruct> sorted;
    const std::size_t fronts = list->images_front.size(), backs = list->images_back.size();
    for (std::size_t i = 0; i < fronts; ++i) {
        sorted.push_back(list->images_front[i]);
        if (i < backs)
            sorted.push_back(list->images_back[i]);
    }
    for (std::size_t i = fronts; i < backs; ++i)
        sorted.push_back(list->images_back[i]);
    // images is rebuilt from the two side lists alone. They are emptied afterwards, so a second
    // call changes nothing.
    list->images = std::move(sorted);
    list->images_front.clear();
    list->images_back.clear();
    return 0;
}

int ScanedDataManager::addScanedImage(ScanedImagesStruct* list, const ScanedImageStruct* image)
{
    if (list && image)
        list->images.push_back(*image);
    return 0;
}

// Adds the page to its side's list for later sorting, and also to images, so the page is already
// listed before sortScanedImages runs.
int ScanedDataManager::addScanedImage_duplex(ScanedImagesStruct* list,
                                             const ScanedImageStruct* image, bool back)
{
    if (!list || !image)
        return 0;
    (back ? list->images_back : list->images_front).push_back(*image);
    list->images.push_back(*image);
    return 0;
}
