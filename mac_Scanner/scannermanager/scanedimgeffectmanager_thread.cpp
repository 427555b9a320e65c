#include "mac_Scanner/scannermanager/scanedimgeffectmanager_thread.h"

#include <cstring>
#include <system_error>

namespace {

// Of the job record, the fields the page manager keeps up from phase to phase
// (the current page's file, index, sizes, rotation and margins). Every other
// field is the scan device's and comes with each queued phase.
void KeepManagerFields(const ScanParaStruct& from, ScanParaStruct* to)
{
    std::memcpy(to->pageFile, from.pageFile, sizeof to->pageFile);
    to->page = from.page;
    to->rotation = from.rotation;
    to->side = from.side;
    to->dataType = from.dataType;
    to->width = from.width;
    to->height = from.height;
    to->bytesPerRow = from.bytesPerRow;
    to->length = from.length;
    to->scanedWidth = from.scanedWidth;
    to->scanedHeight = from.scanedHeight;
    to->scanedBytesPerRow = from.scanedBytesPerRow;
    to->scanedLength = from.scanedLength;
    to->trans_dataType = from.trans_dataType;
    to->dataOffset = from.dataOffset;
    to->wholePage = from.wholePage;
    to->mLeftPixelToFill = from.mLeftPixelToFill;
    to->mTopPixelToFill = from.mTopPixelToFill;
    to->mRightPixelToFill = from.mRightPixelToFill;
    to->mBottomPixelToFill = from.mBottomPixelToFill;
}

// The phases whose answer the scan device acts on: not 0 ends the job.
bool DeviceActsOnAnswer(int phase) { return phase == kPhasePageStart || phase == kPhasePageData; }

} // namespace

ScanedImgEffectManager_thread::ScanedImgEffectManager_thread(DataManagerDeps deps)
    : ScanedImgEffectManager(std::move(deps))
{
    for (auto& pool : m_pools)
        pool = std::make_unique<ScanDataPool>(*m_deps.clock, m_deps.log);
}

ScanedImgEffectManager_thread::~ScanedImgEffectManager_thread() { StopHandlers(Stop::Now); }

void ScanedImgEffectManager_thread::Log(vx::LogLevel level, const std::string& line) const
{
    vx::Log(m_deps.log, level, line);
}

int ScanedImgEffectManager_thread::init(ScanStruct* scan)
{
    if (m_threads[kFront].joinable() || m_threads[kBack].joinable()) {
        Log(vx::LogLevel::Info, "data handler thread exist,kill it");
        StopHandlers(Stop::Now);
    }
    ScanedImgEffectManager::init(scan);
    m_work = scan && scan->para ? *scan->para : ScanParaStruct{};
    m_scan.para = &m_work; // the base's exit and pool reader use the manager's record
    for (auto& pool : m_pools) {
        pool->exit();
        pool->init();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = Stop::None;
        m_failure = 0;
    }
    if (!StartHandler(kFront)) {
        Log(vx::LogLevel::Error, "fail to create data handler thread");
        return -1;
    }
    return 0;
}

int ScanedImgEffectManager_thread::exit(bool ok)
{
    StopHandlers(ok ? Stop::Drain : Stop::Now);
    int failure = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        failure = m_failure;
        m_failure = 0;
        m_stop = Stop::None;
    }
    ScanedImgEffectManager::exit(ok);
    return failure;
}

int ScanedImgEffectManager_thread::handle_scanedImage(void*, int phase, ScanStruct* scan,
                                                      long length)
{
    if (!scan || !scan->para)
        return -1;
    ScanDataPool& pool = *m_pools[kFront];
    const std::int64_t bytes = scan->band.data ? scan->band.length : 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Room in the pool: the handler frees it as it goes, and there is no
        // giving up and writing over unread data.
        m_changed.wait(lock, [&] {
            return !m_running[kFront] || (m_failure != 0 && DeviceActsOnAnswer(phase)) ||
                   pool.fits(bytes);
        });
        if (m_failure != 0 && DeviceActsOnAnswer(phase))
            return m_failure;
        if (!m_running[kFront]) {
            Log(vx::LogLevel::Error, "putScanMem fail!");
            return -1;
        }
    }
    const int queued = pool.getBufferToWrite(phase, &scan->band, int(length), scan->para);
    {
        std::lock_guard<std::mutex> lock(m_mutex); // the handler is waiting, or sees the entry
    }
    m_changed.notify_all();
    if (queued != 0) {
        Log(vx::LogLevel::Error, "putScanMem fail!");
        return -1;
    }
    // What the one-thread manager changes in the device's record and band
    // that the device reads afterwards: the page index (a two-sided job's
    // next side comes from it) and a piece's blue-green-red marking.
    if (phase == kPhasePageDone)
        scan->para->page += 1;
    if (phase == kPhasePageData && length > 0 && scan->band.dataType == kBandBGR)
        scan->band.dataType = kBandRGB;
    return 0;
}

int ScanedImgEffectManager_thread::HandleQueued(void* user, int phase, ScanStruct* scan,
                                                long length)
{
    return static_cast<ScanedImgEffectManager_thread*>(user)->Handle(phase, scan, length);
}

int ScanedImgEffectManager_thread::Handle(int phase, ScanStruct* queued, long length)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // After an answer that ends the job only its end is handled: the
        // device would not have sent the rest.
        if (m_failure != 0 && phase != kPhaseReadLoopEnded && phase != kPhaseJobOver)
            return 0;
    }
    ScanParaStruct& device = *queued->para; // the copy that came with the phase
    if (phase != kPhaseSettingsAccepted)    // a job starts with the device's whole record
        KeepManagerFields(m_work, &device);
    m_work = device;
    ScanStruct work{queued->band, &m_work};
    const int answer = ScanedImgEffectManager::handle_scanedImage(this, phase, &work, length);
    if (answer != 0 && DeviceActsOnAnswer(phase)) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_failure == 0)
                m_failure = answer;
        }
        m_changed.notify_all();
    }
    return answer;
}

void ScanedImgEffectManager_thread::HandlerLoop(Side side)
{
    Log(vx::LogLevel::Info, "data handler thread start");
    ScanDataPool& pool = *m_pools[side];
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop != Stop::None || pool.entries() > 0; });
            if (m_stop == Stop::Now || (m_stop == Stop::Drain && pool.entries() == 0))
                break;
        }
        // The answers that matter to the device are kept by Handle.
        pool.getBufferToRead(this, &HandleQueued, &m_work);
        {
            std::lock_guard<std::mutex> lock(m_mutex); // room freed: see the writer
        }
        m_changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running[side] = false;
    }
    m_changed.notify_all();
    Log(vx::LogLevel::Info, "data handler thread exit");
}

bool ScanedImgEffectManager_thread::StartHandler(Side side)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running[side] = true;
    }
    try {
        m_threads[side] = std::thread([this, side] { HandlerLoop(side); });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running[side] = false;
        return false;
    }
    return true;
}

void ScanedImgEffectManager_thread::StopHandlers(Stop how)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = how;
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
}
