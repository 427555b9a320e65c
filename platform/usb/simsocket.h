// The simulated USB bus of another process, reached over a Unix socket.
//
// A simulator process (tests/scansim's usbsim_server) serves a simulated bus
// (SimBus, usbsim.h) on a socket with SimBusServer (simsocketserver.h); any
// of our programs reaches it through SimSocketBus, which CurrentBus() answers
// instead of the system bus when the environment variable VX_USB_SIM_SOCKET
// names the socket. Programs call platform/usb as always and need no change.
//
// ---------------------------------------------------------------------------
// Wire. Every message is a frame: a 32-bit length, then that many bytes of
// body. All integers are little-endian. body[0] is the frame's kind: a
// request's operation, a reply's Status (the numeric value of vx::usb::Status)
// or an event. A body is 1 .. kMaxBody bytes; a peer that announces more is
// cut off. One connection carries one request at a time: the client sends a
// request and reads its reply before sending the next. A client that wants
// calls to overlap (a bulk read on one thread, an interrupt read on another,
// an abort from a third) opens more connections.
//
// Device record (in replies and events):
//   u16 vendor id, u16 product id, u32 location id, u8 n, n bytes serial number,
//   u8 m, m bytes product string
//
// Requests (body[0], then the fields) and their replies (status, then fields):
//   1 Enumerate  u16 vendor id, u16 product id (0 matches any)
//                -> Ok, u16 count, count device records
//   2 Watch      -> Ok; then events on this connection until it closes: one
//                0x81 Attached (device record) per device present, a 0x80
//                PresentEnd, then 0x81 Attached or 0x82 Removed as devices
//                come and go. The client sends nothing more; closing the
//                connection ends the watch.
//   3 Open       u16 vendor id, u16 product id, u32 location id
//                -> status; on Ok: u64 session, u8 configurations, u8
//                interface count, then per interface: u8 number, u8 class,
//                u8 alternate settings, and per setting u8 endpoints and per
//                endpoint u8 address, u8 transfer type, u16 max packet size.
//                The connection now belongs to the session (the opened
//                device); further connections join it with Join.
//   4 Join       u64 session -> Ok, or NoDevice when there is no such session
// Requests on a session's connections; IF is the interface's index in the
// list Open answered, PIPE its pipe (1 .. endpoints of the current setting):
//   5 Claim      u8 IF -> status
//   6 Release    u8 IF -> Ok
//   7 SetAlt     u8 IF, u8 setting -> status
//   8 Read       u8 IF, u8 PIPE, u32 length (at most kMaxTransfer), u32
//                time-out in ms (0: until data, an abort or the device's end)
//                -> status, then the bytes read (at most length)
//   9 Write      u8 IF, u8 PIPE, u32 time-out in ms, then the bytes (at most
//                kMaxTransfer) -> status
//  10 Abort      u8 IF, u8 PIPE -> status
//  11 ClearStall u8 IF, u8 PIPE -> status
//  12 Control    u8 IF, u8 request type, u8 request, u16 value, u16 index,
//                u16 length, then the bytes of a host-to-device request
//                -> status, then the bytes of a device-to-host request (at
//                most length)
// A request the server cannot parse, or one of the wrong connection kind,
// ends the connection.
//
// A session lives while one of its connections is open: when the last one
// closes (the client closed the device, or its process ended) the server
// releases the session's claims, as the system does for a process that
// exits. A read waiting on the server for a client that has gone ends too.
// ---------------------------------------------------------------------------
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/usb/usb.h"

namespace vx::usb {

// The environment variable that names the socket of a simulated bus.
inline constexpr const char* kSimSocketEnvironment = "VX_USB_SIM_SOCKET";

namespace simwire {

inline constexpr std::size_t kMaxTransfer = 1u << 20; // bytes of one read or write
inline constexpr std::size_t kMaxBody = kMaxTransfer + 64;

enum Op : std::uint8_t
{
    kEnumerate = 1,
    kWatch = 2,
    kOpen = 3,
    kJoin = 4,
    kClaim = 5,
    kRelease = 6,
    kSetAlt = 7,
    kRead = 8,
    kWrite = 9,
    kAbort = 10,
    kClearStall = 11,
    kControl = 12,
};

enum Event : std::uint8_t
{
    kPresentEnd = 0x80,
    kAttached = 0x81,
    kRemoved = 0x82,
};

// A body being built.
class Writer
{
public:
    explicit Writer(std::uint8_t kind) { m_bytes.push_back(kind); }
    Writer& U8(std::uint8_t v) { return Number(v, 1); }
    Writer& U16(std::uint16_t v) { return Number(v, 2); }
    Writer& U32(std::uint32_t v) { return Number(v, 4); }
    Writer& U64(std::uint64_t v) { return Number(v, 8); }
    Writer& Bytes(const void* data, std::size_t size);
    Writer& Device(const DeviceId& id); // a device record; the serial cut to 255 bytes
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    Writer& Number(std::uint64_t v, int bytes); // little-endian
    std::vector<std::uint8_t> m_bytes;
};

// A received body, read field by field after its kind. A read past the end
// yields zeros and clears ok(): check it once after the last field.
class Reader
{
public:
    explicit Reader(const std::vector<std::uint8_t>& body)
        : m_p(body.data() + (body.empty() ? 0 : 1)), m_left(body.empty() ? 0 : body.size() - 1)
    {
    }
    std::uint8_t U8() { return std::uint8_t(Number(1)); }
    std::uint16_t U16() { return std::uint16_t(Number(2)); }
    std::uint32_t U32() { return std::uint32_t(Number(4)); }
    std::uint64_t U64() { return Number(8); }
    // n bytes, or nullptr when fewer are left.
    const std::uint8_t* Bytes(std::size_t n);
    DeviceId Device();
    // What is left of the body (the data of a read or write).
    const std::uint8_t* Rest() const { return m_p; }
    std::size_t Left() const { return m_left; }
    bool ok() const { return m_ok; }

private:
    std::uint64_t Number(int bytes); // little-endian
    const std::uint8_t* m_p;
    std::size_t m_left;
    bool m_ok = true;
};

// One frame out (MSG_NOSIGNAL: a closed peer is an error, not a signal).
bool SendFrame(int fd, const std::vector<std::uint8_t>& body);
// One frame in. False when the peer closed, the connection failed, or the
// frame announced an empty body or one longer than kMaxBody (nothing of that
// body is read or allocated).
bool ReadFrame(int fd, std::vector<std::uint8_t>* body);

} // namespace simwire

// The client side: the bus of the simulator listening at a socket path.
// Devices opened through it keep a few connections of their own; a watch
// keeps one connection and a thread. When the simulator is not there,
// Enumerate finds nothing, OpenDevice answers NoDevice and Watch -1; when it
// goes away, every transfer ends with NoDevice, as on a bus that lost its
// devices.
class SimSocketBus final : public Bus
{
public:
    explicit SimSocketBus(std::string path);
    ~SimSocketBus() override; // ends every watch

    std::vector<DeviceId> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    Status OpenDevice(const DeviceId& id, std::unique_ptr<Device>* out) override;
    // The devices present are reported on the calling thread before Watch
    // returns; later events on the watch's own thread.
    int Watch(WatchHandler handler) override;
    // May be called from inside the handler.
    void Unwatch(int watchId) override;

    const std::string& Path() const { return m_path; }

private:
    struct WatchState;
    std::string m_path;
    std::mutex m_watchMutex; // guards m_watches and m_nextWatch
    std::map<int, std::shared_ptr<WatchState>> m_watches;
    int m_nextWatch = 1;
};

// The bus that VX_USB_SIM_SOCKET names, or nullptr when it is unset or empty.
// One bus per path for the life of the process.
Bus* EnvironmentSimBus();

} // namespace vx::usb
