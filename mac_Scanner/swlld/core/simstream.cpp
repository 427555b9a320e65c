/*
 * Moves bytes over a connected socket, looping until the whole length is through. The counted Read
 * and Write do the socket work; the two-argument forms call them and turn a short count into
 * status 2. Bad arguments give 20, a socket failure or time-out 1.
 */
#include "mac_Scanner/swlld/core/simstream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace scansim {

unsigned int SimStream::Close()
{
    m_fd.reset();
    return 0;
}

unsigned int SimStream::Read(void* buf, unsigned int len, unsigned int* count)
{
    if (count)
        *count = 0;
    if (buf == nullptr || len == 0)
        return 20;
    if (!m_fd.valid())
        return 1;
    auto* p = static_cast<unsigned char*>(buf);
    unsigned int got = 0;
    while (got < len) {
        // The limit applies to each wait, not the whole call, so a peer whose pauses stay below it
        // never times out; a signal restarts the wait in full.
        pollfd pf{m_fd.get(), POLLIN, 0};
        const int ready = ::poll(&pf, 1, static_cast<int>(m_timeOutMs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            if (count)
                *count = got;
            return 1; // time-out
        }
        const ssize_t n = ::recv(m_fd.get(), p + got, len - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (count)
                *count = got;
            return 1;
        }
        if (n == 0)
            break; // peer closed: a short read
        got += static_cast<unsigned int>(n);
    }
    if (count)
        *count = got;
    return 0;
}

unsigned int SimStream::Write(const void* buf, unsigned int len, unsigned int* count)
{
    if (count)
        *count = 0;
    if (buf == nullptr || len == 0)
        return 20;
    if (!m_fd.valid())
        return 1;
    const auto* p = static_cast<const unsigned char*>(buf);
    unsigned int sent = 0;
    while (sent < len) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(m_fd.get(), p + sent, len - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 1;
        sent += static_cast<unsigned int>(n);
    }
    if (count)
        *count = sent;
    return 0;
}

unsigned int SimStream::Read(void* buf, unsigned int len)
{
    unsigned int got = 0;
    const unsigned int ret = Read(buf, len, &got);
    // If 4 of 10 bytes arrive before the peer closes, the counted Read returns 0 and this returns
    // 2.
    return ret != 0 ? ret : (got < len ? 2u : 0u);
}

unsigned int SimStream::Write(const void* buf, unsigned int len)
{
    unsigned int sent = 0;
    const unsigned int ret = Write(buf, len, &sent);
    return ret != 0 ? ret : (sent < len ? 2u : 0u);
}

unsigned int SimStream::SetMFPTimeOut(int seconds)
{
    // With zero or less, poll returns at once and only bytes already received can be read.
    m_timeOutMs = seconds > 0 ? static_cast<unsigned int>(seconds) * 1000u : 0u;
    return 0;
}

} // namespace scansim
