// The scanned-page manager: every scan phase passes through it on its way to
// the host. It stores each page in page files of its own folder, processes
// the page band by band or as a whole at page end, writes the processed page
// into the page's "image_cache_%d.raw", keeps the job's page list and reports
// the processed rows to the host as phase 13.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mac_Scanner/scannermanager/pagefolder.h"
#include "mac_Scanner/scannermanager/scanrecords.h"
#include "platform/base/clock.h"
#include "platform/base/log.h"

struct DataManagerDeps
{
    vx::Clock* clock = &vx::SystemClock();
    vx::LogFn log;
    std::function<std::uint64_t()> freeSpace; // getFileSystemFreeSize when empty
    std::string pageParent;                   // parent of the page folder; "" temporary folder
};

using PoolCallback = int (*)(void* user, int phase, ScanStruct* scan, long length);

// A byte ring through which phases could be queued instead of reported; no
// code of the package switches that mode on. One writer and one reader thread.
class ScanDataPool
{
public:
    static constexpr std::int64_t kDefaultSize = 4 * 1024 * 1024;
    static constexpr int kWaitMs = 100;
    static constexpr int kMaxWaits = 100;

    explicit ScanDataPool(vx::Clock& clock, vx::LogFn log = {})
        : m_clock(clock), m_log(std::move(log))
    {
    }
    // size <= 0: the default size; buffer null: the pool allocates its ring.
    int init(std::int64_t size = 0, unsigned char* buffer = nullptr, const char* name = nullptr);
    int exit();
    // 0, or 1000 when the piece had to overrun unread data after the waits.
    // With record, the entry keeps its own copy of it, which the reader gets
    // in place of its para.
    int getBufferToWrite(int phase, const ScanedBandStruct* band, int extra,
                         const ScanParaStruct* record = nullptr);
    // 0 for an empty queue, 1001 while the oldest piece is not all written,
    // else the callback's answer.
    int getBufferToRead(void* user, PoolCallback callback, ScanParaStruct* para);
    std::size_t entries() const;
    // Whether a piece of length bytes can be written now without waiting
    // (a piece no ring holds "fits": its write fails at once).
    bool fits(std::int64_t length) const;

private:
    struct Entry
    {
        int phase, extra;
        std::int32_t dataType, side, linesDone, bytesPerPixel;
        std::int64_t length;
        std::int64_t at; // write position of the piece
        std::int32_t width, lines;
        std::shared_ptr<ScanParaStruct> record; // the writer's job record, when given
    };
    // Where a piece of length bytes would start (the ring's start when it
    // would cross the end). Under m_mutex.
    std::int64_t StartOf(std::int64_t length) const;
    vx::Clock& m_clock;
    vx::LogFn m_log;
    mutable std::mutex m_mutex;
    std::vector<unsigned char> m_own;
    unsigned char* m_ring = nullptr;
    std::int64_t m_size = 0;
    std::int64_t m_write = 0, m_read = 0;
    std::deque<Entry> m_queue;
};

// A queue of entries that each own a copy of their band; no code creates one.
class ScanPool
{
public:
    int getBufferToWrite(int phase, const ScanedBandStruct* band, int extra);
    int getBufferToRead(void* user, PoolCallback callback, ScanParaStruct* para);
    int reset();
    int getfileToWrite() { return 0; }
    int getfileToRead() { return 0; }

private:
    struct Entry
    {
        int phase, extra;
        ScanedBandStruct band;
        std::vector<unsigned char> bytes;
    };
    std::mutex m_mutex;
    std::deque<Entry> m_entries;
};

class ScanedDataManager
{
public:
    explicit ScanedDataManager(DataManagerDeps deps = {});
    virtual ~ScanedDataManager();
    ScanedDataManager(const ScanedDataManager&) = delete;
    ScanedDataManager& operator=(const ScanedDataManager&) = delete;

    // The function the scanner manager hands to the scan device; user is the manager.
    static int callback_scanedImage(void* user, int phase, ScanStruct* scan, long length);
    virtual int init(ScanStruct* scan);
    // Ends a job: the files of a page the job did not finish (its delivered
    // data and an unlisted processed file) are removed.
    virtual int exit(bool ok);
    virtual void cancel(bool on) { m_cancel.store(on ? 1 : 0); }
    virtual int page_start() { return 0; }
    virtual int page_end() { return 0; }
    virtual int doImgEffectBlock(ScanStruct*) { return 0; }
    virtual int doImgEffect(ScanStruct* scan);
    virtual int handleScanedImageFile(const char* path, const ScanStruct* scan, bool back);
    virtual int handleScanedImage(const ScanStruct* scan);
    virtual int setPara(const ScanStruct* scan);
    virtual int handle_scanedImage(void* user, int phase, ScanStruct* scan, long length);
    virtual int readScanDataPool(void* user, PoolCallback callback);
    virtual int putScanDataPool(int phase, ScanedBandStruct* band);

    // Set by ScannerManager::scan before a job.
    void setHost(ScanPhaseCallback callback, void* user, ScanedImagesStruct* list)
    {
        m_callback = callback;
        m_user = user;
        m_list = list;
    }

    static void* clearScanedImages(ScanedImagesStruct* list);
    static int sortScanedImages(ScanedImagesStruct* list);
    static int addScanedImage(ScanedImagesStruct* list, const ScanedImageStruct* image);
    static int addScanedImage_duplex(ScanedImagesStruct* list, const ScanedImageStruct* image,
                                     bool back);

    // The folder the page files of this manager live in ("" before the first page).
    std::string pageFolder() { return m_folder.Path(); }

protected:
    int Report(int phase, ScanStruct* scan, long length);
    int PageStart(ScanStruct* scan);
    int PageData(ScanStruct* scan, long length);
    int PageEnd(ScanStruct* scan);
    std::uint64_t FreeSpace() const;

    ScanPhaseCallback m_callback = nullptr;
    void* m_user = nullptr;
    ScanedImagesStruct* m_list = nullptr;
    std::atomic<int> m_cancel{0};
    ScanStruct m_scan{};
    std::unique_ptr<ScanDataPool> m_pool;
    int m_poolMode = 0;
    void* m_poolUser = nullptr;
    PoolCallback m_poolCallback = nullptr;
    DataManagerDeps m_deps;
    PageFolder m_folder;
};
