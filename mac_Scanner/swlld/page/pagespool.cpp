/*
 * Keeps the bytes of one page in a private file between receiving and decoding. Create makes the
 * file, Append and Flush write through a buffered stream, and ReadAll opens the path a second
 * time, so the stream must be flushed or closed first. One object holds at most one file: Create
 * first removes the file it had.
 */
#include "mac_Scanner/swlld/page/pagespool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <new>
#include <random>

#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"

std::string SpoolFileName(const std::string& folder, const char* prefix, int counter,
                          bool monthFromOne, const char* suffix)
{
    static thread_local std::minstd_rand rng(static_cast<unsigned>(std::time(nullptr)) ^
                                             static_cast<unsigned>(::getpid()));
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char name[128];
    // tm_mon counts from 0, so July is written as 07 when monthFromOne is set and as 06 otherwise.
    std::snprintf(name, sizeof name, "%s%04d%02d%02d%02d%02d%02d%03d-%03d%s.jpg", prefix,
                  t.tm_year + 1900, t.tm_mon + (monthFromOne ? 1 : 0), t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, static_cast<int>(rng() % 999), counter % 1000, suffix);
    return folder + "/" + name;
}

bool PageSpool::Create(const std::string& path)
{
    Remove();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::FILE* f = ::fdopen(fd, "wb+");
    // Without a stream nothing owns the descriptor yet, so both it and the new file are cleaned up
    // by hand.
    if (f == nullptr) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    m_file.reset(f);
    m_path = path;
    return true;
}

bool PageSpool::Append(const unsigned char* data, std::size_t len)
{
    return m_file && (len == 0 || std::fwrite(data, 1, len, m_file.get()) == len);
}

bool PageSpool::Flush() { return m_file && std::fflush(m_file.get()) == 0; }

bool PageSpool::ReadAll(std::vector<std::uint8_t>* out) const
{
    out->clear();
    if (m_path.empty())
        return false;
    vx::UniqueFd fd(::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st
    {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    try {
        out->resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A file that yields fewer bytes than fstat reported counts as unreadable.
    return vx::ReadFull(fd.get(), out->data(), out->size()) == static_cast<long>(out->size());
}

void PageSpool::Remove()
{
    m_file.reset();
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    m_path.clear();
}
