// UniqueFd: the one owner of a POSIX file descriptor (a file, socket or pipe
// end). Move-only; whatever it still holds is closed when it goes. -1 means
// "holds nothing". The destructor ignores close()'s result: where a failed
// close matters (a written file), close the descriptor yourself, by
// release(), and check it.
#pragma once

#include <unistd.h>

#include <utility>

namespace vx {

class UniqueFd
{
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : m_fd(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept
    {
        reset(o.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return m_fd; }
    bool valid() const noexcept { return m_fd >= 0; }

    // Gives the descriptor up without closing it; the caller owns it now.
    int release() noexcept { return std::exchange(m_fd, -1); }

    // Closes what is held (if anything) and takes fd instead. Taking the
    // descriptor already held keeps it open.
    void reset(int fd = -1) noexcept
    {
        const int old = std::exchange(m_fd, fd);
        if (old >= 0 && old != fd)
            ::close(old);
    }

private:
    int m_fd = -1;
};

} // namespace vx
