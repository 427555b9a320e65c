/*
 * Carries bytes over a non-blocking TCP socket behind calls that look blocking. open() tries the
 * resolved addresses in turn, and reads and writes loop until the whole length is done or an error
 * or deadline ends them. Whenever the socket would block they go through WaitFor, which takes its
 * time from the CommDeps clock. A failed transfer leaves the interface marked open, so close()
 * must come before open() can connect again.
 */
#include "mac_Scanner/scannermanager/common/tcpinterface.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mac_Scanner/scannermanager/scanrecords.h"

namespace {

constexpr unsigned kOpenWaitMs = 6000;    // six status checks one second apart
constexpr unsigned kWriteStallMs = 30000; // a peer that takes nothing for this long has failed
// Longest sleep between two polls, and so roughly how late readiness may be noticed.
constexpr unsigned kSliceMs = 2;

// Whole seconds, a non-zero value under one second counting as one.
std::uint64_t WholeSeconds(unsigned ms)
{
    if (ms == 0)
        return 0;
    // Fractions are cut, not rounded: 999 becomes 1000, but 2999 becomes 2000.
    return ms < 1000 ? 1000 : std::uint64_t(ms / 1000) * 1000;
}

} // namespace

std::unique_ptr<TCPInterface> TCPInterface::interfaceForIpAddress(std::string_view address,
                                                                  int port, const CommDeps& deps)
{
    // The streams need a host and a port that TCP can use; without them no
    // interface results.
    if (address.empty() || port < 1 || port > 65535 || address.find('\0') != std::string_view::npos)
        return nullptr;
    // The constructor is private, so std::make_unique cannot be used. An embedded NUL is refused
    // above because getaddrinfo takes a C string and would see only the text before it.
    return std::unique_ptr<TCPInterface>(new TCPInterface(std::string(address), port, deps));
}

TCPInterface::TCPInterface(std::string address, int port, const CommDeps& deps)
    : mAddress(std::move(address)), mPort(port), m_deps(deps)
{
}

TCPInterface::~TCPInterface() { close(); }

// Polls without blocking and sleeps on the clock in between, so a test clock controls the wait.
// The socket is polled before the deadline is checked, so a deadline already past still allows one
// look.
bool TCPInterface::WaitFor(short events, std::uint64_t deadline)
{
    vx::Clock& clock = *m_deps.clock;
    for (;;) {
        pollfd p{m_fd.get(), events, 0};
        const int r = ::poll(&p, 1, 0);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return true; // the following call reports the failure
        const std::uint64_t now = clock.NowMs();
        if (now >= deadline)
            return false;
        const std::uint64_t left = deadline - now;
        clock.SleepMs(std::uint32_t(left < kSliceMs ? left : kSliceMs));
    }
}

int TCPInterface::open()
{
    if (mIsOpen)
        return kCommOk;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as decimal text, so no service name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(mPort);
    if (::getaddrinfo(mAddress.c_str(), port.c_str(), &hints, &list) != 0 || !list) {
        vx::Log(m_deps.log, vx::LogLevel::Warning,
                "TCPInterface.open: cannot resolve " + vx::EscapeForLog(mAddress));
        return kCommNoDevice;
    }
    // One deadline covers all addresses in the list, counted from the end of the name lookup.
    const std::uint64_t deadline = m_deps.clock->NowMs() + kOpenWaitMs;
    bool timedOut = false;
    for (addrinfo* ai = list; ai && !mIsOpen; ai = ai->ai_next) {
        m_fd.reset(::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            ai->ai_protocol));
        if (!m_fd.valid())
            continue;
        if (::connect(m_fd.get(), ai->ai_addr, ai->ai_addrlen) == 0) {
            mIsOpen = true;
            break;
        }
        if (errno != EINPROGRESS)
            continue;
        // The deadline is shared, so once it has passed there is no time left for the remaining
        // addresses.
        if (!WaitFor(POLLOUT, deadline)) {
            timedOut = true;
            break;
        }
        // Being writable says only that the connection attempt has ended; SO_ERROR tells whether
        // it succeeded.
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(m_fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
            mIsOpen = true;
    }
    ::freeaddrinfo(list);
    if (!mIsOpen) {
        if (timedOut)
            vx::Log(m_deps.log, vx::LogLevel::Warning, "tcp open time out!");
        m_fd.reset();
        return kCommNoDevice;
    }
    return kCommOk;
}

int TCPInterface::close()
{
    m_fd.reset();
    mIsOpen = false;
    return kCommOk;
}

int TCPInterface::writeSynchronouslyFromBuffer(const void* buffer, std::size_t size,
                                               std::size_t* written)
{
    if (!buffer || !written) {
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "TCPInterface.writeSynchronouslyFromBuffer: Invalid parameter");
        return kCommInvalid;
    }
    *written = 0;
    if (!mIsOpen)
        return kCommNotOpen;
    const auto* p = static_cast<const unsigned char*>(buffer);
    while (*written < size) {
        // MSG_NOSIGNAL makes a connection closed by the peer an error return; otherwise SIGPIPE
        // could end the process.
        const ssize_t n = ::send(m_fd.get(), p + *written, size - *written, MSG_NOSIGNAL);
        if (n > 0) {
            *written += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The stall limit starts afresh at each wait, so a slow peer that keeps taking data may
        // need longer than 30 seconds in total.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            WaitFor(POLLOUT, m_deps.clock->NowMs() + kWriteStallMs))
            continue;
        return kCommFailed;
    }
    return kCommOk;
}

int TCPInterface::readSynchronouslyIntoBuffer(void* buffer, std::size_t* size,
                                              unsigned noDataTimeoutMs,
                                              unsigned completionTimeoutMs)
{
    if (!buffer || !size) {
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "TCPInterface.readSynchronouslyIntoBuffer: Invalid parameter");
        return kCommInvalid;
    }
    // size is both input and output, so the wanted length must be saved before the count is set to
    // zero.
    const std::size_t want = *size;
    *size = 0;
    if (!mIsOpen)
        return kCommNotOpen;
    vx::Clock& clock = *m_deps.clock;
    const std::uint64_t start = clock.NowMs();
    const std::uint64_t completion = WholeSeconds(completionTimeoutMs);
    const std::uint64_t noData = WholeSeconds(noDataTimeoutMs);
    // Half the range lies far beyond real clock readings and stands for no deadline.
    constexpr std::uint64_t kForever = ~std::uint64_t(0) / 2;
    // Counted from the start of the call, so the wait for the first byte uses up part of it.
    const std::uint64_t completionDeadline = completion ? start + completion : kForever;
    if (noData && !WaitFor(POLLIN, start + noData)) {
        // With a no-data limit of 3000 and a completion limit of 1000, silence ends the wait at
        // 3000, past the completion deadline, and gives kCommTimeout. With completion 0 it gives
        // kCommFailed.
        return completion && clock.NowMs() >= completionDeadline ? kCommTimeout : kCommFailed;
    }
    auto* p = static_cast<unsigned char*>(buffer);
    while (*size < want) {
        const ssize_t n = ::recv(m_fd.get(), p + *size, want - *size, 0);
        if (n > 0) {
            *size += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 means the peer closed. It is tested first because recv does not set errno
        // in that case.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return kCommFailed; // the peer closed or the connection failed
        if (!WaitFor(POLLIN, completionDeadline))
            return kCommTimeout;
    }
    return kCommOk;
}

int TCPInterface::getip(char* buffer, std::size_t size) const
{
    if (!buffer || size == 0)
        return kCommInvalid;
    CopyBounded(buffer, size, mAddress);
    return kCommOk;
}

// Success means only that a connection was established; no bytes are exchanged. An unusable
// address or port gives false without a connection attempt.
bool testTcpIp(std::string_view address, int port, const CommDeps& deps)
{
    auto tcp = TCPInterface::interfaceForIpAddress(address, port, deps);
    if (!tcp)
        return false;
    const bool opened = tcp->open() == kCommOk;
    tcp->close();
    return opened;
}
