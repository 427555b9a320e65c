// A TCP connection to a device's scanner port. Waits run on the clock of the
// CommDeps in slices, so a test clock makes the time-outs instant.
#pragma once

#include "mac_Scanner/scannermanager/common/comminterface.h"
#include "platform/io/uniquefd.h"

class TCPInterface final : public CommInterfaceProtocol
{
public:
    // Null for an empty address or a port outside 1..65535.
    static std::unique_ptr<TCPInterface> interfaceForIpAddress(std::string_view address, int port,
                                                               const CommDeps& deps = {});
    ~TCPInterface() override;

    bool isUsb() const override { return false; }
    // Connects, waiting at most six seconds; 0, or 2 on any failure.
    int open() override;
    int close() override;
    // 3 when not open; 7 on a stream error (with the bytes written so far).
    int writeSynchronouslyFromBuffer(const void* buffer, std::size_t size,
                                     std::size_t* written) override;
    // Time-outs are whole seconds (a non-zero value under one second counts as
    // one); completion 0 means none. 3 not open, 7 no data or stream failure
    // (peer closed), 6 completion time-out.
    int readSynchronouslyIntoBuffer(void* buffer, std::size_t* size, unsigned noDataTimeoutMs,
                                    unsigned completionTimeoutMs) override;
    // Copies the address text, cut to size - 1 and terminated.
    int getip(char* buffer, std::size_t size) const;
    bool isOpen() const { return mIsOpen; }

private:
    TCPInterface(std::string address, int port, const CommDeps& deps);
    // false: timed out; true: the descriptor is ready for the events (or failed).
    bool WaitFor(short events, std::uint64_t deadline);

    std::string mAddress;
    int mPort = 0;
    bool mIsOpen = false;
    vx::UniqueFd m_fd;
    CommDeps m_deps;
};

// Opens and closes a connection to the address and port; true when it opened.
bool testTcpIp(std::string_view address, int port, const CommDeps& deps = {});
