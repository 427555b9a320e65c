/*
 * Builds cJSON objects and turns them into text for the caller. While an object is being built, a
 * failed cJSON call becomes an exception; once it is printed, failure shows only as a null result.
 * Text values pass through ValidUtf8 first, because cJSON copies bytes above 0x7F into its output
 * without checking them.
 */
#include "tools/infomodule/json_text.h"

#include <cstring>
#include <new>

namespace infomodule {

namespace {

// The printed text comes from cJSON's allocator and has to go back through cJSON_free, not delete.
struct CJsonFree
{
    void operator()(char* text) const noexcept { cJSON_free(text); }
};

void Check(cJSON_bool ok)
{
    if (!ok) {
        throw std::bad_alloc();
    }
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t SequenceLength(std::string_view s)
{
    const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // Needs a non-empty view; the loop in ValidUtf8 ensures that.
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // C0 and C1 could only begin overlong forms and 80 to BF are continuation bytes, so none of
    // them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong forms
        if (lead == 0xED)
            high = 0x9F; // UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong forms
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // The size is tested first, so byte(1) is not read past the end. ED A0 80 fails here, as A0 is
    // above the 9F limit set for ED.
    if (s.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

void AddNumber(cJSON* object, const char* key, double value)
{
    Check(cJSON_AddNumberToObject(object, key, value) != nullptr);
}

void AddText(cJSON* object, const char* key, std::string_view text)
{
    Check(cJSON_AddStringToObject(object, key, ValidUtf8(text).c_str()) != nullptr);
}

void AddItem(cJSON* object, const char* key, CJsonPtr item)
{
    // The pointer is released only after cJSON has accepted the item; if Check throws, the smart
    // pointer still deletes it.
    Check(cJSON_AddItemToObject(object, key, item.get()));
    item.release(); // the object owns it now
}

void AppendItem(cJSON* array, CJsonPtr item)
{
    Check(cJSON_AddItemToArray(array, item.get()));
    item.release();
}

std::string ValidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = SequenceLength(text);
        if (n == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD REPLACEMENT CHARACTER
            // Only one byte is dropped, so decoding resumes at the very next one: E4 BD 41 gives
            // two replacement characters and then keeps the letter A.
            text.remove_prefix(1);
        } else {
            out.append(text.data(), n);
            text.remove_prefix(n);
        }
    }
    return out;
}

void HandOutText(const cJSON* object, char** out) noexcept
{
    *out = nullptr;
    const std::unique_ptr<char, CJsonFree> printed(cJSON_PrintUnformatted(object));
    if (!printed) {
        return;
    }
    const std::size_t length = std::strlen(printed.get());
    if (length == 0) {
        return;
    }
    // The non-throwing form keeps the noexcept promise: a failed allocation leaves *out null.
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) {
        std::memcpy(copy, printed.get(), length + 1);
        *out = copy;
    }
}

} // namespace infomodule
