/*
 * Turns the A3 wire records into structs and back, byte by byte at fixed offsets, so neither
 * struct padding nor the host's byte order matters. A caller decodes a header first, then passes
 * it to the length checks before reading what follows it, and maps a non-zero device status to an
 * lld code. Nothing here keeps state.
 */
#include "mac_Scanner/swlld/core/a3wire.h"

#include "mac_Scanner/swlld/core/lldtypes.h"
#include "platform/base/endian.h"

namespace a3wire {

void EncodeHeader(const SCAN_HEADER_A3& h, unsigned char out[kHeaderBytes])
{
    vx::PutLE32(out, h.cookie);
    vx::PutLE16(out + 4, h.direction);
    vx::PutLE16(out + 6, h.message);
    vx::PutLE32(out + 8, h.length);
}

SCAN_HEADER_A3 DecodeHeader(const unsigned char in[kHeaderBytes])
{
    return SCAN_HEADER_A3{vx::GetLE32(in), vx::GetLE16(in + 4), vx::GetLE16(in + 6),
                          vx::GetLE32(in + 8)};
}

SCAN_DATA_HEADER_A3 DecodeDataHeader(const unsigned char in[kDataHeaderBytes])
{
    SCAN_DATA_HEADER_A3 h{};
    h.cookie = vx::GetLE32(in);
    h.direction = vx::GetLE16(in + 4);
    h.status = vx::GetLE16(in + 6);
    h.DataLength = vx::GetLE32(in + 8);
    h.DataType = in[12];
    h.DuplexSide = in[13];
    h.BytesPerPixelPerColor = in[14];
    h.reserved = in[15];
    h.row = vx::GetLE32(in + 16);
    h.NumberOfRows = vx::GetLE32(in + 20);
    h.PixelsPerRow = vx::GetLE32(in + 24);
    h.PixelsPerRowPadded = vx::GetLE32(in + 28);
    return h;
}

unsigned int CheckDataLength(const SCAN_DATA_HEADER_A3& h, std::uint32_t maxImageBytes,
                             std::uint32_t* imageBytes)
{
    *imageBytes = 0;
    if (h.DataLength < kDataHeaderTail)
        return lld::ERROR_DeviceIO; // would wrap to ~4 GiB of "image bytes"
    // Cannot wrap after the check above: 20 gives 0 image bytes, 1020 gives 1000.
    const std::uint32_t bytes = h.DataLength - kDataHeaderTail;
    if (bytes > maxImageBytes)
        return lld::ERROR_DeviceIO;
    *imageBytes = bytes;
    return 0;
}

std::uint32_t ReplyBlockBytes(const SCAN_HEADER_A3& h, std::uint32_t capacity)
{
    return h.length < capacity ? h.length : capacity;
}

unsigned int DevStatusToLLDErr(std::uint16_t status)
{
    // Indexed by device status. Entry 0 is never read, because the range test below starts at 1;
    // it only keeps the index equal to the status.
    static const unsigned char kMap[24] = {0,  11, 5,  31, 4,  6,  22, 7,  10, 24, 8, 2,
                                           11, 15, 25, 26, 27, 28, 29, 30, 33, 34, 2, 37};
    if (status >= 1 && status <= 23)
        return kMap[status];
    // Status 0 and anything above 23 end here as the general device error.
    return lld::ERROR_DeviceIO;
}

} // namespace a3wire
