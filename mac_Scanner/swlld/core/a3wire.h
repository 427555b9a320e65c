// Host side of the A3 scanner protocol's wire records: the 12-byte command
// and reply header, the 32-byte data packet header and the length checks that
// every length read from the device must pass before it sizes a buffer or a
// copy. All integers on the wire are little-endian.
#pragma once

#include <cstdint>

#include "platform/base/endian.h"

namespace a3wire {

constexpr std::uint32_t kCookie = 0x41535001; // on the wire: 01 50 53 41
constexpr std::uint16_t kDirRequest = 0;
constexpr std::uint16_t kDirReply = 0x80;
constexpr unsigned int kHeaderBytes = 12;
constexpr unsigned int kDataHeaderBytes = 32;
// DataLength counts the 20 header bytes after offset 12 plus the image bytes.
constexpr std::uint32_t kDataHeaderTail = 20;

struct SCAN_HEADER_A3
{
    std::uint32_t cookie;
    std::uint16_t direction;
    std::uint16_t message; // request: message number; reply: device status
    std::uint32_t length;  // bytes after the header
};

struct SCAN_DATA_HEADER_A3
{
    std::uint32_t cookie;
    std::uint16_t direction;
    std::uint16_t status; // packet kind
    std::uint32_t DataLength;
    std::uint8_t DataType;   // 14 JPEG; raw 0, 1, 10, 11, 12: 24-bit; others 8-bit
    std::uint8_t DuplexSide; // 1 front, 2 back, 3 one-sided
    std::uint8_t BytesPerPixelPerColor;
    std::uint8_t reserved;
    std::uint32_t row;
    std::uint32_t NumberOfRows;
    std::uint32_t PixelsPerRow;
    std::uint32_t PixelsPerRowPadded;
};

void EncodeHeader(const SCAN_HEADER_A3& h, unsigned char out[kHeaderBytes]);
SCAN_HEADER_A3 DecodeHeader(const unsigned char in[kHeaderBytes]);
SCAN_DATA_HEADER_A3 DecodeDataHeader(const unsigned char in[kDataHeaderBytes]);

// The image bytes a data packet announces. A DataLength below the 20 header
// bytes, or image bytes above maxImageBytes (what the job can hold), is a
// device fault: the result is 2 (general device error) and *imageBytes is 0.
// Otherwise 0 with *imageBytes = DataLength - 20.
unsigned int CheckDataLength(const SCAN_DATA_HEADER_A3& h, std::uint32_t maxImageBytes,
                             std::uint32_t* imageBytes);

// The block bytes of a reply that may be copied into a caller's buffer of
// `capacity` bytes: the smaller of the two.
std::uint32_t ReplyBlockBytes(const SCAN_HEADER_A3& h, std::uint32_t capacity);

// The lld code for a device status (reply status or packet kind outside the
// packet table).
unsigned int DevStatusToLLDErr(std::uint16_t status);

} // namespace a3wire
