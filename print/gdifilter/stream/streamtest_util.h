// Test helper: a job state whose printer output goes to an in-memory file.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "print/gdifilter/stream/jobstate.h"

namespace gdi::testing {

// A memory-backed file descriptor that collects what is written to it.
class MemFile
{
public:
    MemFile() : m_fd(::memfd_create("gdistream-test", 0)) {}
    ~MemFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
    int fd() const { return m_fd; }
    std::vector<std::uint8_t> Contents() const
    {
        std::vector<std::uint8_t> out;
        std::uint8_t buf[65536];
        for (off_t off = 0;;) {
            const ssize_t n = ::pread(m_fd, buf, sizeof buf, off);
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
            off += n;
        }
        return out;
    }
    std::string Text() const
    {
        const auto b = Contents();
        return std::string(b.begin(), b.end());
    }

private:
    int m_fd;
};

// A fresh job state of the given model, writing to `out`, logging nowhere.
inline void PrepareJob(JobState& job, const char* model, const MemFile& out)
{
    job.SetModelName(model);
    job.outFd = out.fd();
}

} // namespace gdi::testing
