/*
 * Builds byte records for the module to decode and judges the JSON text that comes back. The
 * setters write into one shared byte vector, check each write against its fixed size and return
 * the builder, so calls can be chained. The text check runs in stages, and each relies on the one
 * before: a non-null pointer, valid UTF-8, one JSON value, an object, and last a scan for white
 * space that assumes well-formed strings.
 */
#include "tools/infomodule/infomodule_test_util.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/endian.h"

namespace infomodule::test {

RecordBuilder& RecordBuilder::U8(std::size_t offset, std::uint8_t v)
{
    m_bytes.at(offset) = v;
    return *this;
}

RecordBuilder& RecordBuilder::U16(std::size_t offset, std::uint16_t v)
{
    m_bytes.at(offset + 1); // the field must fit: throws past the end
    vx::PutLE16(&m_bytes[offset], v);
    return *this;
}

RecordBuilder& RecordBuilder::U32(std::size_t offset, std::uint32_t v)
{
    m_bytes.at(offset + 3); // the field must fit: throws past the end
    vx::PutLE32(&m_bytes[offset], v);
    return *this;
}

RecordBuilder& RecordBuilder::Bytes(std::size_t offset, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Text that runs past the end throws at the first byte that does not fit, after the
        // earlier bytes have been written. No terminating NUL is added.
        m_bytes.at(offset + i) = static_cast<std::uint8_t>(text[i]);
    }
    return *this;
}

RecordBuilder& RecordBuilder::Fill(std::size_t offset, std::size_t width, std::uint8_t v)
{
    for (std::size_t i = 0; i < width; ++i) {
        m_bytes.at(offset + i) = v;
    }
    return *this;
}

// A plain decoder of the UTF-8 rules (RFC 3629), written independently of the
// module's own.
bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        std::size_t n;
        if (b < 0x80) {
            cp = b, n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F, n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F, n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07, n = 4;
        } else {
            return false;
        }
        // Tested before the continuation bytes are read, so a sequence cut off by the end of the
        // text is refused without reading past it.
        if (i + n > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82 and ends
            // as 0x20AC.
            cp = cp << 6 | (c & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80
        // decodes to 0 with n = 2, which is below 0x80, so the overlong form is refused.
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n;
    }
    return true;
}

JsonPtr ParseWhole(const char* text)
{
    const char* end = nullptr;
    JsonPtr value(cJSON_ParseWithOpts(text, &end, /*require_null_terminated=*/1));
    // cJSON skips white space after the value before it looks for the terminator, so trailing
    // blanks pass here and are left to the scan in CheckModuleText.
    if (!value || !end || *end != '\0') {
        return nullptr;
    }
    return value;
}

std::string CheckModuleText(const char* text)
{
    if (!text) {
        return "no text";
    }
    const std::string_view view(text);
    if (!IsValidUtf8(view)) {
        return "not valid UTF-8";
    }
    const JsonPtr value = ParseWhole(text);
    if (!value) {
        return "not one JSON value";
    }
    if (!cJSON_IsObject(value.get())) {
        return "not a JSON object";
    }
    // Unformatted: no white space outside strings.
    bool inString = false;
    for (std::size_t i = 0; i < view.size(); ++i) {
        const char c = view[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            return "white space between tokens";
        }
    }
    return {};
}

std::vector<std::string> MemberLines(const cJSON* object)
{
    std::vector<std::string> lines;
    // A null object gives no lines, and duplicate keys give one line each.
    for (const cJSON* m = object ? object->child : nullptr; m; m = m->next) {
        char* printed = cJSON_PrintUnformatted(m);
        lines.push_back(std::string(m->string ? m->string : "?") + " = " +
                        (printed ? printed : "?"));
        cJSON_free(printed);
    }
    return lines;
}

} // namespace infomodule::test
