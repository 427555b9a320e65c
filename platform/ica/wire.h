// The channel between an Image Capture host and a device-module process: one
// connected stream socket that the host hands the module when it starts it.
// Both sides send frames; each frame is a 20-byte header and a body that
// carries one property-list value.
//
// Header (every field little-endian):
//   0  magic   'V','X','I','C'
//   4  kind    1 request (host -> module), 2 reply, 3 notification
//              (module -> host), 4 notification reply (host -> module)
//   8  id      request: a number of the host's choice, echoed by its reply;
//              notification: a number of the module's, echoed by its reply
//   12 code    reply: the result (an Image Capture status code);
//              notification: 1 when the module waits for a reply, else 0;
//              notification reply: the host's answer (0, or -128 to cancel)
//   16 length  bytes of the body that follow (at most kMaxBody)
//
// Body: one value in a tagged encoding of our own, which the receiver
// decodes with every count and length checked against the bytes left, so a
// malformed body is an error, never a read past the frame:
//   'b' u8               boolean
//   'u' u64              integer (libplist's unsigned form; negatives as
//                        two's complement)
//   'r' f64              real (IEEE 754 bits, little-endian)
//   's' u32 n, n bytes   string (no NUL inside)
//   'D' u32 n, n bytes   data
//   'a' u32 n, n values  array
//   'd' u32 n, n times (u32 k, k key bytes, value)   dictionary
// Nesting is limited to kMaxDepth levels. An empty body means "no value".
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ica/plistvalue.h"

namespace vx::ica::wire {

enum class Kind : std::uint32_t
{
    Request = 1,
    Reply = 2,
    Notification = 3,
    NotificationReply = 4,
};

constexpr std::uint32_t kMagic = 0x43495856; // "VXIC" in memory order
constexpr std::size_t kHeaderSize = 20;
// A band of scan data is at most 512 KiB; file reads are asked for in pieces
// well below this.
constexpr std::size_t kMaxBody = 16u * 1024 * 1024;
constexpr int kMaxDepth = 16;

struct Frame
{
    Kind kind = Kind::Request;
    std::uint32_t id = 0;
    std::int32_t code = 0;
    PlistPtr body; // may be null
};

// The encoding of one value (null: empty). Values of types the encoding does
// not carry (dates, uids) are written as empty data.
std::vector<std::uint8_t> Encode(plist_t value);
// Decodes a whole body; false (with a reason) when it is not exactly one
// well-formed value. An empty body gives a null value and true.
bool Decode(const std::uint8_t* bytes, std::size_t size, PlistPtr* value, std::string* why);

enum class ReadStatus
{
    Ok,
    Closed,    // the peer closed the channel (or it failed)
    Malformed, // a frame whose header was sound but whose body was not;
               // frame.kind and frame.id hold the header's values
    Broken,    // the stream is out of step (bad magic or kind): nothing more can be read
};

// Reads one whole frame (blocking). A body longer than kMaxBody is read
// past and reported as Malformed.
ReadStatus ReadFrame(int fd, Frame* frame, std::string* why);

// Writes frames whole, one at a time, from any thread.
class Writer
{
public:
    explicit Writer(int fd) : m_fd(fd) {}
    // false when the channel is gone or the body is too large.
    bool Write(Kind kind, std::uint32_t id, std::int32_t code, plist_t body);

private:
    int m_fd;
    std::mutex m_mutex; // one frame at a time on the socket
};

} // namespace vx::ica::wire
