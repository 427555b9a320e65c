// CDataPoolFile: the page buffer between two threads of a protocol engine.
// One writer thread fills pages, one reader thread drains them, page by page
// and byte by byte, the reader following the writer. Each page lives in a file
// of its own in the user's temporary folder (vx::paths::UserTempDir()), so a
// job of many large pages never has to fit in memory; a page's file is
// removed as soon as its last byte has been read, and Clear()/the destructor
// remove whatever is left.
//
// Two kinds: the from-device pool (the scan thread writes device packets) and
// the to-host pool (SetTwainFlag(true); the page-processing thread writes
// finished pages, the host's reads drain it). Each page carries one
// TagPageInfo, which the reader must take (GetImageInfo) before its data.
//
// Thread safety: every call may be made from the writer or the reader thread;
// file operations, counters and page records are guarded by one mutex.
// GetRWTocken/ReleaseRWTocken take that mutex from outside: no other call of
// the same pool may be made by the holder until it is released.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/io/uniquefd.h"
#include "mac_Scanner/swlld/core/lldtypes.h"

// Answers of WaitForDateLen besides the lld codes 0, 22, 23, 242 and 243.
enum : int
{
    POOL_STILL_SCANNING = 30, // the writer is on this page and may write more; ask again
    POOL_WAIT_WRITER = 258,   // the reader is ahead of the writer; ask again
};

class CDataPoolFile
{
public:
    CDataPoolFile();
    virtual ~CDataPoolFile();
    CDataPoolFile(const CDataPoolFile&) = delete;
    CDataPoolFile& operator=(const CDataPoolFile&) = delete;

    // ---- set-up ----
    void SetTwainFlag(bool toHost);        // true: to-host pool
    void SetVarnixFlag(bool maker);        // to-host: the writer opens/closes page files itself
    void SetDataSize(unsigned long bytes); // bytes that make a page complete
    void SetDataType(char type);           // 0 raw lines, 1 JPEG stream
    void SetAutoSize(char on);             // non-zero: page sizes vary; short pages are not padded
    void SetScanSource(char adf);          // 0 flatbed, non-zero feeder

    // ---- job and page control (writer side unless noted) ----
    void StartJob(); // removes every page file, clears the scan-end flag
    void EndJob();   // sets the scan-end flag
    // The writer has ended the job and the reader is past every page it
    // began: nothing more will come.
    bool NoPageLeft();
    // Begins a new page file; false when none could be made (the page then
    // takes no data: the caller fails the job).
    bool ResetPool();
    // Ends the page; a short to-host raw page is padded white to the page
    // size unless padShort is false (a page that comes without data). 0.
    int EndData(bool padShort = true);
    void SetImageInfo(const TagPageInfo* info); // first call per page wins
    // Reader: 0 copied; 1 not ready (no page or no information); 2 already taken.
    int GetImageInfo(TagPageInfo* info);

    // ---- data ----
    // Writes page data; result and *written: the bytes accepted.
    unsigned int Put(const void* data, unsigned int len, unsigned int* written);
    // Reads what the page file holds now, at most len bytes, never blocking.
    // Result 241 when the page has been read completely (its file is then
    // removed and the reader moves to the next page), else 0.
    int Get(void* buf, unsigned int len, unsigned int* read);
    // Whether len bytes can be read now: 0 yes; 243 page information waits;
    // 242 job ended and all read; 23 page/data ended; 22 mis-pick (a feeder job
    // without any page); 30 or 258 ask again. Waits up to the poll interval
    // (200 ms) for the writer before answering that there is not enough.
    int WaitForDateLen(unsigned int len);
    int WaitForFreeLen(unsigned int len); // the writer never waits: 0
    std::uint64_t GetCurrentDataSize();

    // Turns a page buffer by 180 degrees in place: depth 3 swaps whole pixel
    // triplets, every other depth reverses bytes. 20 for a null buffer, else 0.
    int Rotate_180(unsigned long height, unsigned long width, unsigned short depth,
                   unsigned char* buf);

    bool GetRWTocken();
    void ReleaseRWTocken();

    // Closes both files, removes every page file and forgets all pages.
    void Clear();

    // Where the pool's lines go (set before the pool is used); empty: nowhere.
    void SetLog(vx::LogFn log) { m_log = std::move(log); }

    // For tests: the longest time WaitForDateLen waits for the writer.
    void SetPollIntervalMs(unsigned int ms) { m_pollMs = ms; }
    // For tests: the page file name for a given local time and file number.
    static std::string MakeFileName(const std::string& folder, bool toHost, const std::tm& when,
                                    int number);
    // For tests: names of the page files not yet removed.
    std::vector<std::string> FileNames();

    // The pool's private folder (made on first use under the user's temporary
    // folder, 0700, with a name nobody can guess; removed by Clear): its page
    // files are 0600, and the engine's page spool files live there too. ""
    // when it cannot be made.
    std::string PrivateFolder();

private:
    struct FileRecord
    {
        std::uint32_t index = 0;
        std::uint64_t bytesRead = 0;
        std::uint64_t bytesWritten = 0;
        bool writeFinished = false;
        bool infoSet = false;
        bool infoRead = false;
        TagPageInfo info{};
    };
    class Fd; // owns one open page file

    const char* Label() const { return m_bTwain ? "" : "MFP"; }
    std::string NextFileName();                // under m_lock; "" without a folder
    std::string FolderLocked();                // PrivateFolder under m_lock
    FileRecord* RecordAt(std::uint64_t index); // under m_lock
    bool OpenWriteFile(const std::string& name);
    unsigned int PutFromDevice(std::unique_lock<std::mutex>& lk, const void* data, unsigned int len,
                               unsigned int* written);
    unsigned int PutToHost(std::unique_lock<std::mutex>& lk, const void* data, unsigned int len,
                           unsigned int* written);
    int GetPage(std::unique_lock<std::mutex>& lk, void* buf, unsigned int len, unsigned int* read);
    // Called and returning with m_lock held; the file write itself runs
    // unlocked so the reader can copy out meanwhile.
    unsigned int WriteData(std::unique_lock<std::mutex>& lk, const void* data, unsigned int len);
    void CloseWriteFile();
    void CloseReadFile();
    void Notify();                                        // the writer moved
    void WaitForWriter(std::unique_lock<std::mutex>& lk); // at most m_pollMs
    int WaitLocked(std::unique_lock<std::mutex>& lk, unsigned int len);

    std::uint64_t m_allDataSize = 0;
    bool m_bTwain = false;
    bool m_bVarnix = false;
    int m_scanEnd = 0;
    char m_dataType = 0;
    char m_scanSource = 1;
    char m_autoSize = 0;
    std::vector<std::string> m_strFileNameVector;
    std::vector<std::unique_ptr<FileRecord>> m_records; // index = page index
    FileRecord* m_pFileInfoWrite = nullptr;
    FileRecord* m_pFileInfoRead = nullptr;
    // Shared so that a transfer running outside the lock keeps its file open
    // even if the pool is cleared meanwhile.
    std::shared_ptr<Fd> m_WriteFile;
    std::shared_ptr<Fd> m_ReadFile;
    std::uint64_t m_nWriterOffset = 0;
    std::uint64_t m_nReaderOffset = 0;
    std::uint64_t m_nCurFileIndexWrite = 0;
    std::uint64_t m_nCurFileIndexRead = 0;
    std::uint64_t m_nCurFileBytesIn = 0;
    std::uint64_t m_nCurFileBytesOut = 0;
    int m_nFileNumber = 0;
    std::string m_folder;      // the private folder, "" until made (guarded by m_lock)
    vx::UniqueFd m_folderLock; // held while the folder is ours (guarded by m_lock)

    std::mutex m_lock;               // guards everything above
    std::condition_variable m_moved; // signalled when the writer side changes
    std::uint64_t m_generation = 0;  // counts writer-side changes (under m_lock)
    std::atomic<unsigned int> m_pollMs{200};
    vx::LogFn m_log;
};
