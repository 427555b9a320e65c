// SimStream: an ITStream over a connected socket, for driving the simulated
// scanner in-process (scansim::Link::HostFd()) the way an engine drives its
// device. Test code only.
#pragma once

#include "mac_Scanner/swlld/core/itstream.h"
#include "platform/io/uniquefd.h"

namespace scansim {

class SimStream : public ITStream
{
public:
    // Takes ownership of fd (closed by Close or the destructor).
    explicit SimStream(int fd) : m_fd(fd) {}
    SimStream(const SimStream&) = delete;
    SimStream& operator=(const SimStream&) = delete;

    unsigned int Open(tagDevice*) override { return m_fd.valid() ? 0 : 1; }
    unsigned int Close() override;
    unsigned int Read(void* buf, unsigned int len, unsigned int* count) override;
    unsigned int Write(const void* buf, unsigned int len, unsigned int* count) override;
    unsigned int Read(void* buf, unsigned int len) override;
    unsigned int Write(const void* buf, unsigned int len) override;
    unsigned int SetMFPTimeOut(int seconds) override;
    void SetTimeOutMs(unsigned int ms) { m_timeOutMs = ms; }

private:
    vx::UniqueFd m_fd;
    unsigned int m_timeOutMs = 120000;
};

} // namespace scansim
