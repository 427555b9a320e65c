// Bounded little-endian reading of one printer information record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/base/endian.h"

namespace infomodule {

// A private copy of exactly Size record bytes. The export hands the module a
// bare pointer without a length, so the copy takes the record size the module
// declares for the type and nothing more; every later read is checked against
// that copy. Numbers are assembled from their bytes, least significant first,
// so the result is the same on any host.
template <std::size_t Size> class RecordReader
{
public:
    explicit RecordReader(const void* record) noexcept
    {
        std::memcpy(m_bytes.data(), record, Size);
    }

    std::uint8_t U8(std::size_t offset) const { return Field(offset, 1)[0]; }

    std::uint16_t U16(std::size_t offset) const
    {
        const std::uint8_t* p = Field(offset, 2);
        return vx::GetLE16(p);
    }

    std::uint32_t U32(std::size_t offset) const
    {
        const std::uint8_t* p = Field(offset, 4);
        return vx::GetLE32(p);
    }

    // Two's complement reinterpretation of the same four bytes.
    std::int32_t I32(std::size_t offset) const
    {
        const std::uint32_t u = U32(offset);
        return u <= 0x7FFFFFFFu ? static_cast<std::int32_t>(u) : -static_cast<std::int32_t>(~u) - 1;
    }

    // A NUL-padded text field: up to its first NUL byte, and all `width` bytes
    // when the field holds no NUL (the text then has no terminator of its own).
    std::string_view Text(std::size_t offset, std::size_t width) const
    {
        const char* p = reinterpret_cast<const char*>(Field(offset, width));
        const void* nul = std::memchr(p, 0, width);
        return {p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : width};
    }

    // The raw bytes of a field, for fields that are not numbers or texts.
    const std::uint8_t* Field(std::size_t offset, std::size_t width) const
    {
        if (offset > Size || width > Size - offset) {
            throw std::out_of_range("field lies outside the record");
        }
        return m_bytes.data() + offset;
    }

private:
    std::array<std::uint8_t, Size> m_bytes;
};

} // namespace infomodule
