// Helpers shared by the module's tests and its fuzz target: records built in
// code and strict checks of the JSON text the module hands out.
#pragma once

#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace infomodule::test {

// A record of exactly `size` bytes on the heap, so AddressSanitizer reports
// any read beyond its end. Numbers are stored little-endian.
class RecordBuilder
{
public:
    explicit RecordBuilder(std::size_t size, std::uint8_t fill = 0) : m_bytes(size, fill) {}

    RecordBuilder& U8(std::size_t offset, std::uint8_t v);
    RecordBuilder& U16(std::size_t offset, std::uint16_t v);
    RecordBuilder& U32(std::size_t offset, std::uint32_t v);
    RecordBuilder& I32(std::size_t offset, std::int32_t v)
    {
        return U32(offset, static_cast<std::uint32_t>(v));
    }
    // Writes the bytes of `text` at offset; the rest of the field is untouched.
    RecordBuilder& Bytes(std::size_t offset, std::string_view text);
    RecordBuilder& Fill(std::size_t offset, std::size_t width, std::uint8_t v);

    const std::uint8_t* data() const { return m_bytes.data(); }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

struct CJsonDeleter
{
    void operator()(cJSON* item) const noexcept { cJSON_Delete(item); }
};
using JsonPtr = std::unique_ptr<cJSON, CJsonDeleter>;

struct TextDeleter
{
    void operator()(char* text) const noexcept { delete[] text; } // as the framework frees it
};
using ModuleText = std::unique_ptr<char[], TextDeleter>;

bool IsValidUtf8(std::string_view text);

// Parses the whole text as one JSON value; null when cJSON rejects it or
// leaves anything unparsed.
JsonPtr ParseWhole(const char* text);

// Why `text` is not what the module must hand out (an unformatted JSON object
// in valid UTF-8), or an empty string when it is.
std::string CheckModuleText(const char* text);

// One line per member of an object, in order: key, then the member's value
// printed by cJSON. Arrays and objects are printed whole.
std::vector<std::string> MemberLines(const cJSON* object);

} // namespace infomodule::test
