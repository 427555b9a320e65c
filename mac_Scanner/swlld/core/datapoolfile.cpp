/*
 * Carries scanned pages from a writer to a reader through one temporary file a page, so the two
 * may run at different speeds. For each page the writer calls ResetPool, SetImageInfo, Put and
 * EndData, between StartJob and EndJob; the reader calls WaitForDateLen, then GetImageInfo or Get
 * as its result says. One mutex guards all state but is released during file transfers, and a
 * change counter with a condition variable wakes the reader. A page's file is deleted as soon as
 * it has been read to its end.
 */
#include "mac_Scanner/swlld/core/datapoolfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mac_Scanner/swlld/core/lldlog.h"
#include "platform/io/privatefolder.h"
#include "platform/paths/paths.h"
#include "platform/io/uniquefd.h"

// One open page file. Reads and writes go by explicit offset (pread/pwrite),
// so the writer's and the reader's positions never disturb each other and a
// written byte is visible to the reader's descriptor at once.
// (Declared in the class, so it stays a name of its own over UniqueFd.)
class CDataPoolFile::Fd : public vx::UniqueFd
{
public:
    using UniqueFd::UniqueFd;
};

namespace {
// Used both to make the folder and to find stale ones, so the two must stay the same.
constexpr const char* kFolderKind = "scanpool";
} // namespace

CDataPoolFile::CDataPoolFile()
{
    // Page data that killed scans left goes when the next device is opened.
    vx::RemoveStaleFolders(vx::paths::UserTempDir(), kFolderKind);
    // Puts all indices and counters at their start values; it takes the lock itself.
    Clear();
}

// Pages nobody has read are deleted together with the pool.
CDataPoolFile::~CDataPoolFile() { Clear(); }

// The flag selects the file name prefix and the way Put works, and it is one of the conditions for
// padding in EndData. It should be set before the first page.
void CDataPoolFile::SetTwainFlag(bool toHost)
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_bTwain = toHost;
}

// Matters only when the pool feeds the host: Put then opens its page files itself instead of
// relying on ResetPool.
void CDataPoolFile::SetVarnixFlag(bool maker)
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_bVarnix = maker;
}

// One size for every page, used on both sides: Put takes it as the limit and the reader as a sign
// that a page is complete. Changing it during a job also affects pages already begun.
void CDataPoolFile::SetDataSize(unsigned long bytes)
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_allDataSize = bytes;
    LldLog(m_log, "CDataPoolFile::SetDataSize (%lu)%s\n", bytes, Label());
}

// 0 means raw data, whose page size is known beforehand. Only such pages are padded in EndData or
// reported at full size by GetCurrentDataSize.
void CDataPoolFile::SetDataType(char type)
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_dataType = type;
}

// A non-zero value switches off the padding in EndData.
void CDataPoolFile::SetAutoSize(char on)
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_autoSize = on;
    LldLog(m_log, "CDataPoolFile::SetAutoSize (%d)%s\n", on, Label());
}

// 0 means flatbed, where the scan counts as over once the first page is read. The value 1 is
// needed for the result that reports a feeder job without pages.
void CDataPoolFile::SetScanSource(char adf)
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_scanSource = adf;
    LldLog(m_log, "CDataPoolFile::SetScanSource (%s)%s\n", adf ? "ADF" : "FB", Label());
}

std::string CDataPoolFile::MakeFileName(const std::string& folder, bool toHost, const std::tm& when,
                                        int number)
{
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. The time is only exact to
    // the second, so the running number is what separates pages made within the same one.
    std::snprintf(name, sizeof name, "/%s%04d%02d%02d%02d%02d%02d-%03d.dat",
                  toHost ? "AdjData" : "RawData", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, number);
    return folder + name;
}

// The locking entry to FolderLocked. The split is needed because the mutex is not recursive and
// NextFileName asks for the folder with the lock already held.
std::string CDataPoolFile::PrivateFolder()
{
    std::lock_guard<std::mutex> lk(m_lock);
    return FolderLocked();
}

std::string CDataPoolFile::FolderLocked()
{
    // The folder is made on first use and kept for all further pages until Clear removes it.
    if (!m_folder.empty())
        return m_folder;
    // 0700 with six random characters: the page files in it cannot be read,
    // taken or replaced by another user whatever their names. What a killed
    // scan left in such folders goes now.
    vx::PrivateFolder folder = vx::MakePrivateFolder(vx::paths::UserTempDir(), kFolderKind);
    if (folder.path.empty()) {
        // errno is saved first because the logging call may change it.
        const int err = errno;
        LldLog(m_log, "CDataPoolFile: no private folder (%s)\n", std::strerror(err));
        return "";
    }
    // Path and lock belong together: they are stored together here and dropped together in Clear.
    m_folder = std::move(folder.path);
    m_folderLock = std::move(folder.lock);
    return m_folder;
}

// The caller must hold m_lock. The result is empty when there is no folder to put the file in.
std::string CDataPoolFile::NextFileName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Counts names asked for, not files made: a name that turns out to be taken uses up a number
    // too. Clear sets it back to 0.
    ++m_nFileNumber;
    const std::string folder = FolderLocked();
    if (folder.empty())
        return "";
    std::string name = MakeFileName(folder, m_bTwain, local, m_nFileNumber);
    LldLog(m_log, "CDataPoolFile: file name %s\n", name.c_str());
    return name;
}

// Tries the given name and then further ones until a new file is created. On success the name is
// appended to the list, where its position is the page's index.
bool CDataPoolFile::OpenWriteFile(const std::string& firstName)
{
    // O_EXCL: another pool (of this process or another scanner process) may
    // have made the same name within the same second; never truncate its page.
    // It also refuses a symbolic link planted at the path.
    std::string name = firstName;
    // The limit keeps a folder full of taken names from looping forever, and an empty name,
    // meaning no folder, ends the loop at once.
    for (int attempt = 0; attempt < 100 && !name.empty(); ++attempt) {
        const int fd =
            ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_WriteFile = std::make_shared<Fd>(fd);
            m_strFileNameVector.push_back(name);
            return true;
        }
        // Only a name already in use is worth another try; an error such as a full disk would meet
        // the next name as well.
        if (errno != EEXIST)
            break;
        name = NextFileName();
    }
    const int err = errno;
    LldLog(m_log, "CDataPoolFile::ResetPool(%s) m_WriteFile.Open() = false\n", Label());
    LldLog(m_log, "CDataPoolFile::ResetPool(%s) m_WriteFile.Open(erron=%d, reason=%s) false\n",
           Label(), err, std::strerror(err));
    return false;
}

// Gives null both for an index past the end and for an empty place in the list, so callers need a
// single test. The pointer is valid until Clear and only to be used under the lock.
CDataPoolFile::FileRecord* CDataPoolFile::RecordAt(std::uint64_t index)
{
    return index < m_records.size() ? m_records[static_cast<std::size_t>(index)].get() : nullptr;
}

// Call with m_lock held. The counter has to change together with the state it announces, or a
// waiting reader could miss it.
void CDataPoolFile::Notify()
{
    ++m_generation;
    m_moved.notify_all();
}

// Waits for one change, at most m_pollMs. The counter tells a real change from a spurious wake-up,
// but the wait also ends on time alone, so callers must look at the state again. The lock is free
// during the wait and held again afterwards.
void CDataPoolFile::WaitForWriter(std::unique_lock<std::mutex>& lk)
{
    const std::uint64_t seen = m_generation;
    m_moved.wait_for(lk, std::chrono::milliseconds(m_pollMs.load()),
                     [&] { return m_generation != seen; });
}

void CDataPoolFile::StartJob()
{
    LldLog(m_log, "CDataPoolFile::StartJob(%s)\n", Label());
    // Has to come before the lock is taken: Clear locks the same mutex and would otherwise block
    // forever.
    Clear();
    std::lock_guard<std::mutex> lk(m_lock);
    // Clear leaves this flag alone, so the end of the previous job must be undone here.
    m_scanEnd = 0;
    Notify();
}

// Says that no further page will come. Pages already stored stay readable.
void CDataPoolFile::EndJob()
{
    std::lock_guard<std::mutex> lk(m_lock);
    m_scanEnd = 1;
    LldLog(m_log, "CDataPoolFile::EndJob (%d) %s\n", 1, Label());
    Notify();
}

void CDataPoolFile::CloseWriteFile() { m_WriteFile.reset(); }

void CDataPoolFile::CloseReadFile() { m_ReadFile.reset(); }

// Starts the next page. False means that no file could be made; Put then has nowhere to write.
bool CDataPoolFile::ResetPool()
{
    std::lock_guard<std::mutex> lk(m_lock);
    LldLog(m_log, "CDataPoolFile::ResetPool(%s) start\n", Label());
    const std::string name = NextFileName();
    // A page still open when the next one starts is closed and marked finished, or the reader
    // would keep waiting for more of it.
    if (m_WriteFile) {
        CloseWriteFile();
        if (m_pFileInfoWrite != nullptr)
            m_pFileInfoWrite->writeFinished = true;
    }
    if (OpenWriteFile(name)) {
        LldLog(m_log, "CDataPoolFile::ResetPool(%s) m_WriteFile.Open(%s) success\n", Label(),
               m_strFileNameVector.back().c_str());
        auto record = std::make_unique<FileRecord>();
        record->index = static_cast<std::uint32_t>(m_strFileNameVector.size() - 1);
        // Keeps each record at the same index as its file name, since the reader uses one index
        // for both lists. A gap would be filled with null, which RecordAt allows for.
        m_records.resize(m_strFileNameVector.size() - 1);
        m_records.push_back(std::move(record));
        m_pFileInfoWrite = m_records.back().get();
    } else {
        m_pFileInfoWrite = nullptr; // Put refuses until the next page
    }
    m_nWriterOffset = 0;
    // From here on the incoming count describes the new page. The reader may still be on an older
    // one, which is why each record has a byte count of its own.
    m_nCurFileBytesIn = 0;
    // If opening failed this remains the index of the last page that has a file.
    m_nCurFileIndexWrite = m_strFileNameVector.empty() ? 0 : m_strFileNameVector.size() - 1;
    LldLog(m_log, "CDataPoolFile::ResetPool(%s) Receive page(%d) data From MFP start\n", Label(),
           static_cast<int>(m_strFileNameVector.size()));
    Notify();
    return m_pFileInfoWrite != nullptr;
}

// Ends the current page, first filling it up if asked to. The result is 0 even when the filling
// stopped early.
int CDataPoolFile::EndData(bool padShort)
{
    bool pad = false;
    std::uint64_t missing = 0;
    {
        // This lock lives only in the inner block, because the Put calls below take it themselves.
        std::lock_guard<std::mutex> lk(m_lock);
        LldLog(m_log,
               "CDataPoolFile::EndData(%s)---->in (%" PRIu64 ")  out(%" PRIu64
               ") m_allDataSize (%" PRIu64 ")\n",
               Label(), m_nCurFileBytesIn, m_nCurFileBytesOut, m_allDataSize);
        // Padding needs a size that is fixed and known: a pool for the host, raw data and no
        // automatic size. A compressed page is allowed to be shorter.
        if (padShort && m_bTwain && m_autoSize == 0 && m_dataType == 0 &&
            m_nCurFileBytesIn < m_allDataSize && m_pFileInfoWrite != nullptr) {
            pad = true;
            missing = m_allDataSize - m_nCurFileBytesIn;
        }
    }
    if (pad) {
        // A short raw page is finished with white lines up to the page size,
        // written in bounded pieces so a large gap needs no large block.
        LldLog(m_log,
               "CDataPoolFile::EndData(%s):Data is enough,filled white data iLen = %" PRIu64
               " bytes\n",
               Label(), missing);
        // At most 1 MiB, whatever the gap: 2.5 MiB missing are written as 1, 1 and 0.5 MiB from
        // the same block.
        const std::vector<unsigned char> white(
            static_cast<std::size_t>(std::min<std::uint64_t>(missing, 1u << 20)), 0xFF);
        while (missing > 0) {
            const unsigned int piece =
                static_cast<unsigned int>(std::min<std::uint64_t>(missing, white.size()));
            unsigned int written = 0;
            Put(white.data(), piece, &written);
            // When nothing can be written the gap stays as it is, and the loop would never end
            // without this exit.
            if (written == 0)
                break;
            missing -= written;
        }
    }
    std::lock_guard<std::mutex> lk(m_lock);
    CloseWriteFile();
    // This mark lets the reader finish a page that holds fewer bytes than the set size.
    if (m_pFileInfoWrite != nullptr)
        m_pFileInfoWrite->writeFinished = true;
    Notify();
    return 0;
}

void CDataPoolFile::SetImageInfo(const TagPageInfo* info)
{
    LldLog(m_log, "CDataPoolFile::SetImageInfo (%s)\n", Label());
    if (info == nullptr)
        return;
    std::lock_guard<std::mutex> lk(m_lock);
    // Without a current page there is no record to hold the information, so a page has to be
    // started first.
    if (m_pFileInfoWrite == nullptr || m_pFileInfoWrite->infoSet)
        return; // the first information given for a page is kept
    m_pFileInfoWrite->info = *info;
    m_pFileInfoWrite->infoSet = true;
    LldLog(m_log, "CDataPoolFile::SetImageInfo(%s): w=%d, h=%d, bpp=%d,res=%d, datatype=%d\n",
           Label(), static_cast<int>(info->w), static_cast<int>(info->h), info->bpp, info->res,
           info->datatype);
    Notify();
}

// Hands out the information of the reader's page once: 0 with the data, 1 while there is none, 2
// when it was already taken.
int CDataPoolFile::GetImageInfo(TagPageInfo* info)
{
    std::lock_guard<std::mutex> lk(m_lock);
    LldLog(m_log, "CDataPoolFile::GetImageInfo (%s):m_nCurFileIndexRead=%d\n", Label(),
           static_cast<int>(m_nCurFileIndexRead));
    FileRecord* record = RecordAt(m_nCurFileIndexRead);
    if (record == nullptr || !record->infoSet || info == nullptr) {
        LldLog(m_log, "CDataPoolFile::GetImageInfo (not ready)%s\n", Label());
        return 1;
    }
    if (record->infoRead) {
        LldLog(m_log, "CDataPoolFile::GetImageInfo (had read)%s\n", Label());
        return 2;
    }
    *info = record->info;
    // Without this mark WaitForDateLen would go on announcing the same information and never get
    // to the data.
    record->infoRead = true;
    LldLog(m_log, "CDataPoolFile::GetImageInfo (Success)%s\n", Label());
    return 0;
}

// Writes at the current offset with the lock released, so the reader is not held up by the disk.
// It is entered and left with the lock held, and returns the bytes counted for the page.
unsigned int CDataPoolFile::WriteData(std::unique_lock<std::mutex>& lk, const void* data,
                                      unsigned int len)
{
    // Only the writer thread moves the write file and offset, so they can be
    // taken now and applied after the write; Clear() in between (a new job)
    // replaces m_WriteFile and the result is then dropped.
    const std::shared_ptr<Fd> file = m_WriteFile;
    const std::uint64_t offset = m_nWriterOffset;
    lk.unlock();
    const auto* p = static_cast<const unsigned char*>(data);
    unsigned int done = 0;
    // pwrite may take fewer bytes than asked for, so the loop goes on from where it stopped. An
    // interrupted call is repeated; any other failure leaves the loop with what is done so far.
    while (done < len) {
        const ssize_t n =
            ::pwrite(file->get(), p + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<unsigned int>(n);
    }
    lk.lock();
    if (done < len)
        LldLog(m_log, "CDataPoolFile::Put(%s)---> num < len\n", Label());
    // The local shared pointer kept the old descriptor open during the write; comparing it with
    // the member tells whether the page is still the same one.
    if (m_WriteFile != file)
        return 0;
    // The counts grow only after the bytes are in the file. The reader trusts them as its limit,
    // so raising them earlier would let it read data that is not there yet.
    m_nWriterOffset += done;
    m_nCurFileBytesIn += done;
    if (m_pFileInfoWrite != nullptr)
        m_pFileInfoWrite->bytesWritten += done;
    Notify();
    return done;
}

// Null data or zero length is accepted and does nothing. The number written is returned and also
// stored through the pointer if there is one; it may be less than len.
unsigned int CDataPoolFile::Put(const void* data, unsigned int len, unsigned int* written)
{
    if (written != nullptr)
        *written = 0;
    if (data == nullptr || len == 0)
        return 0;
    std::unique_lock<std::mutex> lk(m_lock);
    return m_bTwain ? PutToHost(lk, data, len, written) : PutFromDevice(lk, data, len, written);
}

unsigned int CDataPoolFile::PutFromDevice(std::unique_lock<std::mutex>& lk, const void* data,
                                          unsigned int len, unsigned int* written)
{
    // Only a page that is already full is refused. With a size of 100 and 90 stored, a packet of
    // 20 is written whole and makes 110; the next one is turned away.
    if (m_nCurFileBytesIn >= m_allDataSize) {
        LldLog(m_log,
               "Exception: This page is full: m_nCurFileBytesIn (%" PRIu64
               ") >= m_allDataSize (%" PRIu64 ") len = %u\n",
               m_nCurFileBytesIn, m_allDataSize, len);
        return 0;
    }
    if (!m_WriteFile) {
        LldLog(m_log, "CDataPoolFile::Put(%s)---> m_WriteFile.m_hFile == NULL\n", Label());
        return 0;
    }
    // One call may pass the page size: packets do not end on page boundaries.
    const unsigned int done = WriteData(lk, data, len);
    if (written != nullptr)
        *written = done;
    return done;
}

// Has two ways of working: with m_bVarnix set, pages are opened and closed here as data arrives;
// otherwise ResetPool must have opened the file and the data is cut at the page size.
unsigned int CDataPoolFile::PutToHost(std::unique_lock<std::mutex>& lk, const void* data,
                                      unsigned int len, unsigned int* written)
{
    if (m_bVarnix) {
        if (!m_WriteFile) {
            if (m_pFileInfoWrite != nullptr && m_nCurFileBytesIn >= m_allDataSize) {
                // The page is complete and its file closed: more data for the
                // same page has no place (nothing would ever read it).
                LldLog(m_log, "tw_Put: Data full\n");
                return 0;
            }
            // No file is open and the last page is not a full one, so this data begins a page. The
            // steps that follow do the same bookkeeping as ResetPool.
            const std::string name = NextFileName();
            if (!OpenWriteFile(name)) {
                LldLog(m_log, "tw_Put() m_WriteFile.Open() = false\n");
                return 0;
            }
            LldLog(m_log, "tw_Put() m_WriteFile.Open(%s) success\n",
                   m_strFileNameVector.back().c_str());
            m_records.resize(m_strFileNameVector.size() - 1);
            auto record = std::make_unique<FileRecord>();
            record->index = static_cast<std::uint32_t>(m_strFileNameVector.size() - 1);
            m_records.push_back(std::move(record));
            m_pFileInfoWrite = m_records.back().get();
            m_nWriterOffset = 0;
            m_nCurFileBytesIn = 0;
            m_nCurFileIndexWrite = m_strFileNameVector.size() - 1;
            LldLog(m_log, "Be adjust data--->CDataPoolFile::receive page (%d) data begin\n",
                   static_cast<int>(m_nCurFileIndexWrite + 1));
        }
        const unsigned int done = WriteData(lk, data, len);
        if (written != nullptr)
            *written = done;
        // Closing at the full size makes the next Put for this page run into the refusal above. A
        // new page needs ResetPool, which sets the incoming count back to 0.
        if (m_nCurFileBytesIn >= m_allDataSize) {
            CloseWriteFile();
            LldLog(m_log,
                   "Be adjust data--->CDataPoolFile:::tw_Put()m_nCurFileBytesIn=%" PRIu64
                   ", m_allDataSize=%" PRIu64 " data end\n",
                   m_nCurFileBytesIn, m_allDataSize);
            LldLog(m_log, "Be adjust data--->CDataPoolFile:::tw_Put():receive page (%d) data end\n",
                   static_cast<int>(m_nCurFileIndexWrite + 1));
        }
        return done;
    }
    if (m_nCurFileBytesIn >= m_allDataSize) {
        LldLog(m_log, "tw_Put: Data full\n");
        return 0;
    }
    if (!m_WriteFile) {
        LldLog(m_log, "CDataPoolFile::tw_Put()---> m_WriteFile.m_hFile == NULL\n");
        return 0;
    }
    // Cannot go below zero, because a full page was refused above.
    const std::uint64_t room = m_allDataSize - m_nCurFileBytesIn;
    // Nothing goes past the page size: with 90 of 100 bytes stored, a request for 20 writes 10,
    // and the caller learns this from the count.
    const unsigned int want = static_cast<unsigned int>(std::min<std::uint64_t>(len, room));
    const unsigned int done = WriteData(lk, data, want);
    if (written != nullptr)
        *written = done;
    return done;
}

int CDataPoolFile::Get(void* buf, unsigned int len, unsigned int* read)
{
    if (read != nullptr)
        *read = 0;
    std::unique_lock<std::mutex> lk(m_lock);
    return GetPage(lk, buf, len, read);
}

// Reads the next piece of the reader's page, opening its file on first need. The result is 0 or
// END_OF_PAGE, and END_OF_PAGE can come with the last bytes, so the caller must use the count in
// both cases.
int CDataPoolFile::GetPage(std::unique_lock<std::mutex>& lk, void* buf, unsigned int len,
                           unsigned int* read)
{
    const char* fn = m_bTwain ? "tw_Get" : "Get";
    if (!m_ReadFile) {
        if (m_strFileNameVector.empty()) {
            LldLog(m_log, "CDataPoolFile::%s(%s) m_strFileNameVector.empty\n", fn, Label());
            // A pool fed by the device that has no file at all is taken as a finished scan,
            // whereas a pool for the host just returns 0.
            if (!m_bTwain && m_nCurFileIndexRead == 0) {
                m_scanEnd = 1;
                return lld::END_OF_PAGE;
            }
            return 0;
        }
        if (m_nCurFileIndexRead >= m_strFileNameVector.size())
            return 0; // the writer has not begun that page yet
        const std::string& name =
            m_strFileNameVector[static_cast<std::size_t>(m_nCurFileIndexRead)];
        // A descriptor of its own for reading: closing the write file at the page's end does not
        // disturb it.
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            LldLog(m_log, "CDataPoolFile::%s(%s) m_ReadFile.Open() = false\n", fn, Label());
            return 0;
        }
        m_ReadFile = std::make_shared<Fd>(fd);
        m_nReaderOffset = 0;
        m_pFileInfoRead = RecordAt(m_nCurFileIndexRead);
        LldLog(m_log, "CDataPoolFile::%s(%s):Send page (%d) data start ...\n", fn, Label(),
               static_cast<int>(m_nCurFileIndexRead + 1));
    }

    // Copy out at most what the writer has finished writing (so a write in
    // progress is never read half-done), without holding the lock.
    std::uint64_t want = buf != nullptr ? len : 0;
    // With 5000 bytes written and the reader at 4096, a request for 4096 is cut to 904. The
    // comparison before the subtraction keeps the unsigned difference from wrapping.
    if (m_pFileInfoRead != nullptr) {
        const std::uint64_t written = m_pFileInfoRead->bytesWritten;
        want = std::min<std::uint64_t>(want,
                                       written > m_nReaderOffset ? written - m_nReaderOffset : 0);
    }
    // Copied so that the descriptor stays open during the unlocked read even if Clear drops the
    // member meanwhile.
    const std::shared_ptr<Fd> file = m_ReadFile;
    const std::uint64_t offset = m_nReaderOffset;
    lk.unlock();
    auto* out = static_cast<unsigned char*>(buf);
    unsigned int got = 0;
    bool failed = false;
    while (got < want) {
        const ssize_t n = ::pread(file->get(), out + got, static_cast<std::size_t>(want - got),
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed = n < 0;
            break; // never block: return what the file holds
        }
        got += static_cast<unsigned int>(n);
    }
    lk.lock();
    if (failed)
        LldLog(m_log, "CDataPoolFile::%s(%s) fread occur error\n", fn, Label());
    // Clear has started the counters again, so adding these bytes would spoil the new job's
    // position.
    if (m_ReadFile != file)
        return 0; // cleared meanwhile
    m_nReaderOffset += got;
    if (m_pFileInfoRead != nullptr) {
        m_pFileInfoRead->bytesRead += got;
        if (got < len && m_pFileInfoRead->writeFinished)
            LldLog(m_log, "CDataPoolFile::%s(%s) write_finished\n", fn, Label());
    }
    m_nCurFileBytesOut += got;
    if (read != nullptr)
        *read = got;

    // A page ends in one of two ways: the set size has been delivered, or the writer has finished
    // and everything it wrote is out. The second covers compressed pages, whose length is not
    // known beforehand, and pages that broke off.
    const bool complete = m_nCurFileBytesOut >= m_allDataSize ||
                          (m_pFileInfoRead != nullptr && m_pFileInfoRead->writeFinished &&
                           m_nCurFileBytesOut >= m_pFileInfoRead->bytesWritten);
    if (!complete)
        return 0;
    // The file is removed but its name stays in the list, because removing the entry would shift
    // the index of every later page.
    CloseReadFile();
    ::unlink(m_strFileNameVector[static_cast<std::size_t>(m_nCurFileIndexRead)].c_str());
    m_pFileInfoRead = nullptr;
    ++m_nCurFileIndexRead;
    m_nCurFileBytesOut = 0;
    m_nReaderOffset = 0;
    if (m_scanSource == 0) {
        m_scanEnd = 1; // a flatbed job has one page
        LldLog(m_log, "CDataPoolFile::%s(%s):set scan completely\n", fn, Label());
    }
    LldLog(m_log, "CDataPoolFile::%s(%s):Send page (%d) data completely\n", fn, Label(),
           static_cast<int>(m_nCurFileIndexRead));
    return lld::END_OF_PAGE;
}

int CDataPoolFile::WaitForDateLen(unsigned int len)
{
    std::unique_lock<std::mutex> lk(m_lock);
    return WaitLocked(lk, len);
}

// Tells the reader what to do next without moving any data: 0 means call Get, ERROR_IMAGE_INFO
// means call GetImageInfo first, and the other codes mean wait or stop. It waits for the writer at
// most once, so the caller is expected to call again.
int CDataPoolFile::WaitLocked(std::unique_lock<std::mutex>& lk, unsigned int len)
{
    auto infoWaits = [this] {
        const FileRecord* r = RecordAt(m_nCurFileIndexRead);
        return r != nullptr && r->infoSet && !r->infoRead;
    };
    // Meaningful only while both sides are on the same page, since the incoming count belongs to
    // the writer's page and the outgoing one to the reader's.
    auto unread = [this] {
        return m_nCurFileBytesIn > m_nCurFileBytesOut ? m_nCurFileBytesIn - m_nCurFileBytesOut : 0;
    };
    // Comes before every data check, so a page's information reaches the reader ahead of its
    // bytes, even if both are ready.
    if (infoWaits()) {
        LldLog(m_log, "CDataPoolFile::WaitForDateLen (ERROR_IMAGE_INFO)%s\n", Label());
        return lld::ERROR_IMAGE_INFO;
    }
    if (m_nCurFileIndexWrite == m_nCurFileIndexRead) {
        // Also true at the very start if no page size is set yet, so the file list decides between
        // a page already delivered and a job that has not begun.
        if (m_nCurFileBytesOut >= m_allDataSize) {
            if (!m_strFileNameVector.empty())
                return lld::ERROR_EndOfData;
            if (m_scanEnd) {
                LldLog(m_log,
                       "CDataPoolFile::WaitForDateLen(%s) m_strFileNameVector.empty and scan end\n",
                       Label());
                return lld::END_OF_JOB;
            }
            return POOL_WAIT_WRITER;
        }
        if (unread() >= len)
            return 0;
        WaitForWriter(lk);
        // The lock was free during the wait, so everything checked above may have changed and is
        // looked at again.
        if (infoWaits()) {
            LldLog(m_log, "CDataPoolFile::WaitForDateLen 2(ERROR_IMAGE_INFO)%s\n", Label());
            return lld::ERROR_IMAGE_INFO;
        }
        if (m_nCurFileIndexWrite != m_nCurFileIndexRead)
            return 0; // the writer moved on: the reader's page is complete on disk
        if (unread() >= len)
            return 0;
        const FileRecord* r = RecordAt(m_nCurFileIndexRead);
        if (r != nullptr && r->writeFinished && r->bytesWritten > m_nCurFileBytesOut)
            return 0; // the page's last, shorter piece is ready
        if (r != nullptr && r->writeFinished) {
            LldLog(m_log, "WaitForDateLen(%s): Scan completely! & Not Data ..\n", Label());
            return m_nCurFileBytesIn != m_nCurFileBytesOut ? 0 : lld::ERROR_EndOfData;
        }
        // The page is still growing and holds less than was asked for; the caller may try again.
        if (!m_scanEnd)
            return POOL_STILL_SCANNING;
        LldLog(m_log, "WaitForDateLen(%s): Scan completely! & Not Data 2\n", Label());
        if (unread() == 0) {
            // A count of 0 shows that not even a file name was asked for, which for a feeder means
            // that no sheet came through.
            if (m_nFileNumber != 0 || m_scanSource != 1)
                return lld::ERROR_EndOfData;
            LldLog(m_log, "WaitForDateLen(%s): return ERROR_MisPick\n", Label());
            return lld::ERROR_MisPick; // a feeder job that produced no page file at all
        }
        return 0;
    }
    // The reader is one page ahead after finishing the newest one. Whether another page follows
    // depends on the end flag alone.
    if (m_nCurFileIndexWrite < m_nCurFileIndexRead) {
        if (m_scanEnd) {
            LldLog(m_log, "WaitForDateLen(%s): Scan completely!\n", Label());
            return lld::END_OF_JOB;
        }
        WaitForWriter(lk);
        return POOL_WAIT_WRITER;
    }
    return 0; // finished pages wait
}

bool CDataPoolFile::NoPageLeft()
{
    std::lock_guard<std::mutex> lk(m_lock);
    // Both parts are needed: a reader that has caught up may still get another page until the job
    // is ended.
    return m_scanEnd != 0 && m_nCurFileIndexRead >= m_strFileNameVector.size();
}

// Pages go to disk and there is no fixed buffer to fill, so the writer never has to wait for room.
int CDataPoolFile::WaitForFreeLen(unsigned int) { return 0; }

// The size of the reader's page: the bytes so far while it is being written, the set size for a
// raw page the writer has left, and the stored count for any other.
std::uint64_t CDataPoolFile::GetCurrentDataSize()
{
    std::lock_guard<std::mutex> lk(m_lock);
    if (m_nCurFileIndexRead == m_nCurFileIndexWrite)
        return m_nCurFileBytesIn;
    if (m_dataType == 0)
        return m_allDataSize;
    const FileRecord* r = RecordAt(m_nCurFileIndexRead);
    if (r == nullptr) {
        LldLog(m_log, "CDataPoolFile::GetCurrentDataSize(%s), m_pFileInfoRead==NULL\n", Label());
        return 0;
    }
    return r->bytesWritten;
}

// Turns the image in place by reversing the order of its pixels, which swaps top with bottom and
// left with right at once. depth is the number of bytes in a pixel.
int CDataPoolFile::Rotate_180(unsigned long height, unsigned long width, unsigned short depth,
                              unsigned char* buf)
{
    LldLog(m_log, "CDataPoolFile::Rotate_180(): start with height=%lu, width=%lu, depth=%u\n",
           height, width, depth);
    if (buf == nullptr) {
        LldLog(m_log, "CDataPoolFile::Rotate_180(): buf is NULL\n");
        return lld::ERROR_NULL_Point;
    }
    const std::size_t n = static_cast<std::size_t>(height) * width * depth;
    // Three-byte pixels are swapped whole so that the colours keep their order within each one. Of
    // three pixels the first and last change places and the middle one stays; a plain byte
    // reversal would exchange red and blue.
    if (depth == 3) {
        const std::size_t pixels = n / 3;
        for (std::size_t i = 0, j = pixels; i < pixels / 2; ++i) {
            --j;
            std::swap_ranges(buf + i * 3, buf + i * 3 + 3, buf + j * 3);
        }
    } else {
        std::reverse(buf, buf + n);
    }
    LldLog(m_log, "CDataPoolFile::Rotate_180(): completely\n");
    return 0;
}

// Leaves the mutex locked for the caller. Until ReleaseRWTocken, which must come from the same
// thread, no other method that locks may be called on that thread, or it blocks forever.
bool CDataPoolFile::GetRWTocken()
{
    m_lock.lock();
    return true;
}

void CDataPoolFile::ReleaseRWTocken() { m_lock.unlock(); }

// Drops every page and returns to the state before the first one. The settings (page size, type,
// source, flags) and the end flag are kept.
void CDataPoolFile::Clear()
{
    std::lock_guard<std::mutex> lk(m_lock);
    CloseWriteFile();
    CloseReadFile();
    // Pages already read have been deleted before, so unlink fails for their names, and that is
    // ignored.
    for (const std::string& name : m_strFileNameVector)
        ::unlink(name.c_str());
    m_strFileNameVector.clear();
    LldLog(m_log, "cleanFileInfoList(%s): start\n", Label());
    m_records.clear();
    LldLog(m_log, "cleanFileInfoList(%s): end\n", Label());
    m_pFileInfoWrite = nullptr;
    m_pFileInfoRead = nullptr;
    m_nWriterOffset = m_nReaderOffset = 0;
    m_nCurFileIndexWrite = m_nCurFileIndexRead = 0;
    m_nCurFileBytesIn = m_nCurFileBytesOut = 0;
    m_nFileNumber = 0;
    // The folder goes with its files (a spool file the engine left would keep it).
    if (!m_folder.empty() && ::rmdir(m_folder.c_str()) == 0) {
        // Forgotten only when it is really gone. If something else still lies in it, rmdir fails
        // and the next page uses the same folder again.
        m_folder.clear();
        m_folderLock.reset();
    }
    // Wakes a reader that waits for a page which no longer exists.
    Notify();
}

// Lists only the files still on disk, that is, those the reader has not finished.
std::vector<std::string> CDataPoolFile::FileNames()
{
    std::lock_guard<std::mutex> lk(m_lock);
    std::vector<std::string> left;
    struct stat st
    {};
    for (const std::string& name : m_strFileNameVector)
        if (::stat(name.c_str(), &st) == 0)
            left.push_back(name);
    return left;
}
