/*
 * Turns property-list values into tagged bytes and back, and carries them as framed messages over
 * a stream socket. On the way out, Writer::Write encodes the body, puts the header in front and
 * sends both under one lock. On the way in, ReadFrame checks the header, reads the whole body and
 * passes it to Decode, which walks it with a bounds-checked Reader. Arrays and dictionaries
 * recurse in both directions. Failures are return values, and the reading side can add a reason.
 */
#include "platform/ica/wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/endian.h"
#include "platform/io/fileio.h"

namespace vx::ica::wire {

namespace {

void PutU32(std::vector<std::uint8_t>* out, std::uint32_t v)
{
    std::uint8_t b[4];
    PutLE32(b, v);
    out->insert(out->end(), b, b + 4);
}

void PutU64(std::vector<std::uint8_t>* out, std::uint64_t v)
{
    // The low word goes first, so the eight bytes are little-endian as a whole: 1 << 32 is written
    // as 00 00 00 00 01 00 00 00.
    PutU32(out, std::uint32_t(v));
    PutU32(out, std::uint32_t(v >> 32));
}

void PutBytes(std::vector<std::uint8_t>* out, const void* bytes, std::size_t size)
{
    PutU32(out, std::uint32_t(size));
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    out->insert(out->end(), p, p + size);
}

// Appends one value, tag first, and calls itself for the members of containers. A dictionary
// holding only "a" = true takes 12 bytes: 'd', count 1 in four bytes, key length 1 in four bytes,
// 'a', then 'b' and 1. The nesting limit is enforced by the receiver, in DecodeValue.
void EncodeInto(plist_t value, std::vector<std::uint8_t>* out)
{
    switch (plist_get_node_type(value)) {
    case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(value, &v);
        out->push_back('b');
        out->push_back(v ? 1 : 0);
        break;
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(value, &v);
        out->push_back('u');
        PutU64(out, v);
        break;
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(value, &v);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        out->push_back('r');
        PutU64(out, bits);
        break;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(value, &text);
        out->push_back('s');
        PutBytes(out, text ? text : "", text ? std::strlen(text) : 0);
        // libplist hands out a copy that the caller must free; the data case below does the same.
        std::free(text);
        break;
    }
    case PLIST_ARRAY: {
        const std::uint32_t n = plist_array_get_size(value);
        out->push_back('a');
        PutU32(out, n);
        for (std::uint32_t i = 0; i < n; ++i)
            EncodeInto(plist_array_get_item(value, i), out);
        break;
    }
    case PLIST_DICT: {
        const std::vector<std::string> keys = DictKeys(value);
        out->push_back('d');
        // The count comes from the same key list the loop walks, so it matches the entries
        // written.
        PutU32(out, std::uint32_t(keys.size()));
        for (const std::string& key : keys) {
            PutBytes(out, key.data(), key.size());
            EncodeInto(plist_dict_get_item(value, key.c_str()), out);
        }
        break;
    }
    case PLIST_DATA: {
        char* data = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(value, &data, &length);
        out->push_back('D');
        PutBytes(out, data ? data : "", data ? std::size_t(length) : 0);
        std::free(data);
        break;
    }
    default:
        // Something must be written even for a type without a tag: a container has already
        // announced its count, and a skipped member would make the receiver take the bytes that
        // follow for it.
        out->push_back('D');
        PutU32(out, 0);
        break;
    }
}

// A cursor over a body that never reads past its end.
class Reader
{
public:
    Reader(const std::uint8_t* p, std::size_t n) : m_p(p), m_left(n) {}
    std::size_t Left() const { return m_left; }
    bool Byte(std::uint8_t* v)
    {
        if (m_left < 1)
            return false;
        *v = *m_p++;
        --m_left;
        return true;
    }
    bool U32(std::uint32_t* v)
    {
        if (m_left < 4)
            return false;
        *v = GetLE32(m_p);
        m_p += 4;
        m_left -= 4;
        return true;
    }
    bool U64(std::uint64_t* v)
    {
        std::uint32_t lo = 0, hi = 0;
        // Asking for all eight bytes first means a short body fails before either half is
        // consumed.
        if (m_left < 8 || !U32(&lo) || !U32(&hi))
            return false;
        *v = std::uint64_t(hi) << 32 | lo;
        return true;
    }
    // A length-prefixed run of bytes that lies wholly inside the body.
    bool Bytes(const std::uint8_t** p, std::uint32_t* n)
    {
        // The length is compared with the bytes left rather than added to the pointer, so a huge
        // one such as 0xFFFFFFFF cannot wrap around. The result points into the body and is not a
        // copy, so it lasts only as long as the body does.
        if (!U32(n) || *n > m_left)
            return false;
        *p = m_p;
        m_p += *n;
        m_left -= *n;
        return true;
    }

private:
    const std::uint8_t* m_p;
    std::size_t m_left;
};

// Decodes the next value and leaves the reader just behind it; *out is set only on success. The
// outermost value has depth 0, so a value inside 16 containers passes and one inside 17 is
// refused. A reason set by an inner call is kept, since the outer calls return without replacing
// it.
bool DecodeValue(Reader& in, int depth, PlistPtr* out, std::string* why)
{
    const auto fail = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (depth > kMaxDepth)
        return fail("nested too deeply");
    std::uint8_t tag = 0;
    if (!in.Byte(&tag))
        return fail("value cut short");
    switch (tag) {
    case 'b': {
        std::uint8_t v = 0;
        if (!in.Byte(&v) || v > 1)
            return fail("bad boolean");
        out->reset(plist_new_bool(v));
        return true;
    }
    case 'u': {
        std::uint64_t v = 0;
        if (!in.U64(&v))
            return fail("integer cut short");
        out->reset(plist_new_uint(v));
        return true;
    }
    case 'r': {
        std::uint64_t bits = 0;
        if (!in.U64(&bits))
            return fail("real cut short");
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        out->reset(plist_new_real(v));
        return true;
    }
    case 's': {
        const std::uint8_t* p = nullptr;
        std::uint32_t n = 0;
        if (!in.Bytes(&p, &n))
            return fail("string cut short");
        // plist_new_string takes a C string, so without this check "ab", NUL, "c" would silently
        // become "ab".
        if (std::memchr(p, 0, n))
            return fail("NUL inside a string");
        // The bytes in the body have no terminator; the temporary std::string supplies one.
        out->reset(plist_new_string(std::string(reinterpret_cast<const char*>(p), n).c_str()));
        return true;
    }
    case 'D': {
        const std::uint8_t* p = nullptr;
        std::uint32_t n = 0;
        if (!in.Bytes(&p, &n))
            return fail("data cut short");
        out->reset(plist_new_data(n ? reinterpret_cast<const char*>(p) : "", n));
        return true;
    }
    case 'a': {
        std::uint32_t n = 0;
        // Every element takes at least two bytes: a count beyond that is a lie.
        if (!in.U32(&n) || n > in.Left() / 2)
            return fail("bad array count");
        PlistPtr array = NewArray();
        for (std::uint32_t i = 0; i < n; ++i) {
            PlistPtr item;
            if (!DecodeValue(in, depth + 1, &item, why))
                return false;
            // The array takes ownership of the item, hence release() and not get().
            plist_array_append_item(array.get(), item.release());
        }
        *out = std::move(array);
        return true;
    }
    // With 30 bytes left a count of 5 passes, while 6 is refused before any entry is decoded.
    case 'd': {
        std::uint32_t n = 0;
        // Every entry takes at least six bytes (key length and a boolean).
        if (!in.U32(&n) || n > in.Left() / 6)
            return fail("bad dictionary count");
        PlistPtr dict = NewDict();
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* k = nullptr;
            std::uint32_t kn = 0;
            if (!in.Bytes(&k, &kn))
                return fail("key cut short");
            if (std::memchr(k, 0, kn))
                return fail("NUL inside a key");
            PlistPtr item;
            if (!DecodeValue(in, depth + 1, &item, why))
                return false;
            const std::string key(reinterpret_cast<const char*>(k), kn);
            // The dictionary takes over the item. When a key occurs twice, the later value
            // replaces the earlier one.
            plist_dict_set_item(dict.get(), key.c_str(), item.release());
        }
        *out = std::move(dict);
        return true;
    }
    default:
        return fail("unknown value tag");
    }
}

// Loops because a stream socket may accept only part of the bytes in one call. A false result can
// come after some bytes have gone out, so the peer may hold a partial frame.
bool SendAll(int fd, const std::uint8_t* p, std::size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL: a closed peer is an error here, not a SIGPIPE that
        // would end the process hosting this end (a scan frontend).
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += sent;
        n -= std::size_t(sent);
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> Encode(plist_t value)
{
    std::vector<std::uint8_t> out;
    if (value)
        EncodeInto(value, &out);
    return out;
}

bool Decode(const std::uint8_t* bytes, std::size_t size, PlistPtr* value, std::string* why)
{
    // Cleared first, so that after a failure the caller holds null and not an older value.
    value->reset();
    if (size == 0)
        return true;
    Reader in(bytes, size);
    PlistPtr decoded;
    if (!DecodeValue(in, 0, &decoded, why))
        return false;
    // A body is exactly one value; anything behind it makes the whole body malformed, and the
    // decoded value is dropped.
    if (in.Left() != 0) {
        if (why)
            *why = "bytes after the value";
        return false;
    }
    *value = std::move(decoded);
    return true;
}

ReadStatus ReadFrame(int fd, Frame* frame, std::string* why)
{
    std::uint8_t h[kHeaderSize];
    const long got = ReadFull(fd, h, sizeof h);
    // End of stream, a read error and a header cut short all count as closed.
    if (got != long(sizeof h))
        return ReadStatus::Closed;
    const std::uint32_t kind = GetLE32(h + 4);
    // With a wrong magic or kind the length field cannot be relied on either, so there is no way
    // to find the next frame.
    if (GetLE32(h) != kMagic || kind < 1 || kind > 4) {
        if (why)
            *why = "bad frame header";
        return ReadStatus::Broken;
    }
    // Kind, id and code are filled in before the body is looked at, so a caller told Malformed
    // still knows which message it was.
    frame->kind = Kind(kind);
    frame->id = GetLE32(h + 8);
    frame->code = std::int32_t(GetLE32(h + 12));
    frame->body.reset();
    const std::uint32_t length = GetLE32(h + 16);
    // Checked before the buffer is allocated, so the length field alone cannot demand more than
    // kMaxBody of memory.
    if (length > kMaxBody) {
        // Read past the body in pieces so the stream stays in step.
        std::uint8_t sink[65536];
        // A body of 16 MiB and one byte takes 256 full reads of 65536 and a last one of 1.
        std::uint32_t left = length;
        while (left > 0) {
            const std::size_t n = left < sizeof sink ? left : sizeof sink;
            if (ReadFull(fd, sink, n) != long(n))
                return ReadStatus::Closed;
            left -= std::uint32_t(n);
        }
        if (why)
            *why = "frame body too large";
        return ReadStatus::Malformed;
    }
    std::vector<std::uint8_t> body(length);
    if (length > 0 && ReadFull(fd, body.data(), length) != long(length))
        return ReadStatus::Closed;
    // The body has been read completely by now, so a decoding failure leaves the stream at the
    // next header and reading can go on.
    if (!Decode(body.data(), body.size(), &frame->body, why))
        return ReadStatus::Malformed;
    return ReadStatus::Ok;
}

bool Writer::Write(Kind kind, std::uint32_t id, std::int32_t code, plist_t body)
{
    std::vector<std::uint8_t> bytes(kHeaderSize);
    const std::vector<std::uint8_t> encoded = Encode(body);
    // Refused before anything is sent, so the channel stays usable for later frames.
    if (encoded.size() > kMaxBody)
        return false;
    PutLE32(bytes.data(), kMagic);
    PutLE32(bytes.data() + 4, std::uint32_t(kind));
    PutLE32(bytes.data() + 8, id);
    // A negative code travels as two's complement: -128 becomes 0xFFFFFF80, and ReadFrame casts it
    // back.
    PutLE32(bytes.data() + 12, std::uint32_t(code));
    PutLE32(bytes.data() + 16, std::uint32_t(encoded.size()));
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    // Encoding is done outside the lock, so a large body does not hold up other threads. The lock
    // then covers the whole SendAll loop, because partial sends from two threads would otherwise
    // mix their frames.
    std::lock_guard<std::mutex> lock(m_mutex);
    return SendAll(m_fd, bytes.data(), bytes.size());
}

} // namespace vx::ica::wire
