// Walks a platform-2 printer data stream: the PJL job header, then GDI command
// records with their optional 00 00 fillers and band data, then the PJL
// end-of-job text. Every record is checked: lead byte 0x0B, a length of at
// least 4 that fits in the stream, and a checksum that makes its bytes add up
// to 0 modulo 256. Used by the stream decoder and by tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gdi {

struct StreamItem
{
    enum Kind
    {
        kPjl,
        kFiller,
        kRecord,
        kBandData,
        kTrailer
    };
    Kind kind;
    std::size_t offset; // in the stream
    std::size_t length; // bytes, record lead to checksum for records
    std::uint8_t code;  // records: the command code; else 0
};

struct WalkResult
{
    std::vector<StreamItem> items;
    bool ok = true;
    std::string error; // the first fault found, with its offset
    std::size_t CountRecords(std::uint8_t code) const;
};

// PJL header lines run from the start up to and including "@PJL ENTER
// LANGUAGE=PL\r\n" (when the stream starts with ESC); the trailer is
// everything from the next ESC after the records. A band header (code 0x1A,
// 48 bytes) is followed by the band data whose length its bytes 23-26 give.
WalkResult WalkGdiStream(const std::uint8_t* data, std::size_t length);
inline WalkResult WalkGdiStream(const std::vector<std::uint8_t>& s)
{
    return WalkGdiStream(s.data(), s.size());
}

} // namespace gdi
