#include "mac_Scanner/swlld/core/a3wire.h"

#include "mac_Scanner/swlld/core/lldtypes.h"

namespace a3wire {

void EncodeHeader(const SCAN_HEADER_A3& h, unsigned char out[kHeaderBytes])
{
    Put32(out, h.cookie);
    Put16(out + 4, h.direction);
    Put16(out + 6, h.message);
    Put32(out + 8, h.length);
}

SCAN_HEADER_A3 DecodeHeader(const unsigned char in[kHeaderBytes])
{
    return SCAN_HEADER_A3{Get32(in), Get16(in + 4), Get16(in + 6), Get32(in + 8)};
}

SCAN_DATA_HEADER_A3 DecodeDataHeader(const unsigned char in[kDataHeaderBytes])
{
    SCAN_DATA_HEADER_A3 h{};
    h.cookie = Get32(in);
    h.direction = Get16(in + 4);
    h.status = Get16(in + 6);
    h.DataLength = Get32(in + 8);
    h.DataType = in[12];
    h.DuplexSide = in[13];
    h.BytesPerPixelPerColor = in[14];
    h.reserved = in[15];
    h.row = Get32(in + 16);
    h.NumberOfRows = Get32(in + 20);
    h.PixelsPerRow = Get32(in + 24);
    h.PixelsPerRowPadded = Get32(in + 28);
    return h;
}

unsigned int CheckDataLength(const SCAN_DATA_HEADER_A3& h, std::uint32_t maxImageBytes,
                             std::uint32_t* imageBytes)
{
    *imageBytes = 0;
    if (h.DataLength < kDataHeaderTail)
        return lld::ERROR_DeviceIO; // would wrap to ~4 GiB of "image bytes"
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
    static const unsigned char kMap[24] = {0,  11, 5,  31, 4,  6,  22, 7,  10, 24, 8, 2,
                                           11, 15, 25, 26, 27, 28, 29, 30, 33, 34, 2, 37};
    if (status >= 1 && status <= 23)
        return kMap[status];
    return lld::ERROR_DeviceIO;
}

} // namespace a3wire
