// The communication interfaces a DeviceInterface is built on: a TCP
// connection (TCPInterface) or one interface of a USB device with its bulk and
// interrupt pipes (USBInterface), made from a device URI by
// CommInterfaceFactory. Results are transport codes (CommCode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/clock.h"
#include "platform/base/log.h"

namespace vx::usb {
class Bus;
}

enum CommCode : int
{
    kCommOk = 0,
    kCommNoBuffer = 1,
    kCommNoDevice = 2, // no device, no interface or no streams
    kCommNotOpen = 3,
    kCommExclusive = 4,
    kCommNoBulkPipe = 5,
    kCommTimeout = 6,
    kCommFailed = 7,
    kCommInvalid = -1,
};

// What an interface needs from its host: the clock its waits run on, where
// its log lines go, and the USB bus (null: the bus installed for the process).
struct CommDeps
{
    vx::Clock* clock = &vx::SystemClock();
    vx::LogFn log;
    vx::usb::Bus* bus = nullptr;
};

// Called when an asynchronous interrupt read completes: the user pointer, the
// interrupt packet and its size.
using InterruptCallback = void (*)(void* user, const unsigned char* buffer, int length);

class CommInterfaceProtocol
{
public:
    virtual ~CommInterfaceProtocol() = default;
    virtual bool isUsb() const = 0;
    virtual int open() = 0;
    virtual int close() = 0;
    virtual int writeSynchronouslyFromBuffer(const void* buffer, std::size_t size,
                                             std::size_t* written) = 0;
    // *size: in, the bytes wanted; out, the bytes read. Time-outs in ms.
    virtual int readSynchronouslyIntoBuffer(void* buffer, std::size_t* size,
                                            unsigned noDataTimeoutMs,
                                            unsigned completionTimeoutMs) = 0;
};

// Interface class, subclass and protocol of an interface kind ("Print",
// "EWS", "Scan", "Scan_Safe", "Fax", compared without case); another kind
// leaves the values unchanged. 0 for a null kind, else 1.
int get_usb_interfaceclass(const char* kind, int* interfaceClass, int* subclass, int* protocol);

class CommInterfaceFactory
{
public:
    // The interface a URI names, not yet open; null for a URI it cannot use.
    static std::unique_ptr<CommInterfaceProtocol> interfaceForUri(std::string_view uri,
                                                                  const CommDeps& deps);
};
