/*
 * Splits a stream into consecutive items in one forward pass, in which each item's length decides
 * where the next begins. WalkGdiStream stops at the first fault, since no reliable position
 * follows it, and CountRecords then queries the collected items.
 */
#include "print/gdifilter/stream/recordwalk.h"

#include <cstring>
#include <string_view>

#include "platform/base/endian.h"

namespace gdi {

std::size_t WalkResult::CountRecords(std::uint8_t code) const
{
    std::size_t n = 0;
    for (const StreamItem& it : items)
        n += (it.kind == StreamItem::kRecord && it.code == code) ? 1 : 0;
    return n;
}

WalkResult WalkGdiStream(const std::uint8_t* data, std::size_t length)
{
    WalkResult r;
    // Returns a copy of the result, so the items found before the fault stay available to the
    // caller.
    auto fail = [&](std::size_t at, const std::string& why) {
        r.ok = false;
        r.error = why + " at offset " + std::to_string(at);
        return r;
    };
    std::size_t pos = 0;
    // A stream that does not start with ESC is taken to begin directly with records.
    if (length > 0 && data[0] == 0x1B) {
        constexpr std::string_view kEnter = "@PJL ENTER LANGUAGE=PL\r\n";
        const std::string_view text(reinterpret_cast<const char*>(data), length);
        const std::size_t at = text.find(kEnter);
        if (at == std::string_view::npos)
            return fail(0, "PJL header without ENTER LANGUAGE");
        pos = at + kEnter.size();
        r.items.push_back({StreamItem::kPjl, 0, pos, 0});
    }
    while (pos < length) {
        const std::uint8_t b = data[pos];
        if (b == 0x1B) {
            r.items.push_back({StreamItem::kTrailer, pos, length - pos, 0});
            return r;
        }
        if (b == 0x00) {
            if (pos + 1 >= length || data[pos + 1] != 0x00)
                return fail(pos, "lone zero byte");
            r.items.push_back({StreamItem::kFiller, pos, 2, 0});
            pos += 2;
            continue;
        }
        if (b != 0x0B)
            return fail(pos, "bad lead byte " + std::to_string(b));
        if (pos + 1 >= length)
            return fail(pos, "record cut after its lead byte");
        const std::size_t len = data[pos + 1];
        // Four bytes are the least a record can have: lead, length, code and checksum.
        if (len < 4)
            return fail(pos, "record length below 4");
        if (pos + len > length)
            return fail(pos, "record runs past the end");
        unsigned sum = 0;
        for (std::size_t i = 0; i < len; ++i)
            sum += data[pos + i];
        if (sum % 256 != 0)
            return fail(pos, "bad checksum");
        const std::uint8_t code = data[pos + 2];
        r.items.push_back({StreamItem::kRecord, pos, len, code});
        pos += len;
        if (code == 0x1A && len == 48) {
            // pos is already past the header, so this steps back to its start to read the length.
            const std::uint8_t* h = data + pos - len;
            const std::size_t n = vx::GetLE32(h + 23);
            // Compared with the bytes left rather than by adding to pos, so a huge length cannot
            // wrap around. A length of 0 still yields a kBandData item.
            if (n > length - pos)
                return fail(pos, "band data runs past the end");
            r.items.push_back({StreamItem::kBandData, pos, n, 0});
            pos += n;
        }
    }
    return r;
}

} // namespace gdi
