/*
 * Turns the bytes of a string table into a map from key to value. ParseStringTable picks a reader
 * by the first bytes: property lists go through FromPlist, anything else reaches Parser as text.
 * UTF-16 input is converted beforehand, so Parser deals with a single encoding. Parser stores each
 * entry as soon as it is complete, and a failure comes back as false with an optional message.
 */
#include "platform/twain/stringsfile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"
#include "platform/twain/plist.h"

namespace vx::twain {
namespace {

// The range of c picks one to four bytes: the lead byte carries the top bits and each further byte
// six more, so U+00E9 gives C3 A9. Surrogates are not filtered here; callers replace them first.
void AppendUtf8(std::string* out, char32_t c)
{
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
}

// UTF-16 text (after its byte-order mark) as UTF-8; an unpaired surrogate
// becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? char32_t(a << 8 | b) : char32_t(b << 8 | a);
    };
    // The bound i + 1 leaves out an odd last byte, which cannot form a unit.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        // A high half is joined only when both bytes of the next unit exist; at the very end it
        // falls to the branch below. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                // i stays put, so the unit after the lone half is still decoded in its own right.
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(&out, c);
    }
    return out;
}

// One-pass reader: the Skip and Read helpers advance m_pos, and Run decides what must come next.
// The text is only viewed, so it must outlive the parser.
class Parser
{
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // Reads one entry per round. Text that ends between entries succeeds, empty text included;
    // ending inside an entry, even just before its last ';', is an error. A repeated key takes the
    // later value.
    bool Run(StringTable* table, std::string* error)
    {
        for (;;) {
            if (!SkipSpace())
                return Fail(error, "unterminated comment");
            if (m_pos >= m_text.size())
                return true;
            // The strings must be fresh in each round because ReadToken appends quoted text to
            // them.
            std::string key, value;
            if (!ReadToken(&key))
                return Fail(error, "a key was expected");
            if (!SkipSpace())
                return Fail(error, "unterminated comment");
            if (Peek() == ';') {
                ++m_pos;
                (*table)[key] = key;
                continue;
            }
            if (Peek() != '=')
                return Fail(error, "'=' was expected");
            ++m_pos;
            if (!SkipSpace())
                return Fail(error, "unterminated comment");
            if (!ReadToken(&value))
                return Fail(error, "a value was expected");
            if (!SkipSpace())
                return Fail(error, "unterminated comment");
            if (Peek() != ';')
                return Fail(error, "';' was expected");
            ++m_pos;
            (*table)[key] = std::move(value);
        }
    }

private:
    // The '\0' at the end matches none of the characters callers look for, so they need no bounds
    // check of their own.
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

    bool Fail(std::string* error, const char* what) const
    {
        if (error) {
            int line = 1;
            for (std::size_t i = 0; i < m_pos && i < m_text.size(); ++i)
                line += m_text[i] == '\n';
            *error = "line " + std::to_string(line) + ": " + what;
        }
        return false;
    }

    // Skips blanks and comments; false inside an unterminated block comment.
    bool SkipSpace()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++m_pos;
            } else if (m_text.compare(m_pos, 2, "//") == 0) {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
            } else if (m_text.compare(m_pos, 2, "/*") == 0) {
                // The search starts behind the opening pair, so its star cannot also serve as the
                // start of the closing pair.
                const std::size_t end = m_text.find("*/", m_pos + 2);
                if (end == std::string_view::npos) {
                    m_pos = m_text.size();
                    return false;
                }
                m_pos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // The slash counts as part of a word, so a comment right after an unquoted key needs a blank
    // before it.
    static bool IsBareChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '$' || c == '.' || c == '/' || c == ':' || c == '-';
    }

    // An unquoted token needs at least one character, while an empty pair of quotes is a valid
    // empty token. Quoted text may run over several lines.
    bool ReadToken(std::string* out)
    {
        if (Peek() != '"') {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && IsBareChar(m_text[m_pos]))
                ++m_pos;
            out->assign(m_text.substr(start, m_pos - start));
            return m_pos > start;
        }
        ++m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            if (!ReadEscape(out))
                return false;
        }
        return false; // no closing quote
    }

    // m_pos must be on the character after the backslash, and that character must exist; ReadToken
    // checks this.
    bool ReadEscape(std::string* out)
    {
        const char e = m_text[m_pos++];
        switch (e) {
        case 'n':
            out->push_back('\n');
            return true;
        case 't':
            out->push_back('\t');
            return true;
        case 'r':
            out->push_back('\r');
            return true;
        case 'a':
            out->push_back('\a');
            return true;
        case 'b':
            out->push_back('\b');
            return true;
        case 'f':
            out->push_back('\f');
            return true;
        case 'v':
            out->push_back('\v');
            return true;
        case 'U':
        case 'u': {
            char32_t c = 0;
            if (!ReadHex4(&c))
                return false;
            if (c >= 0xD800 && c < 0xDC00 && m_text.compare(m_pos, 2, "\\U") == 0) {
                // If the second escape proves not to be a low half, the position is restored and
                // it is read again as an escape of its own.
                const std::size_t save = m_pos;
                m_pos += 2;
                char32_t low = 0;
                if (ReadHex4(&low) && low >= 0xDC00 && low < 0xE000)
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                else
                    m_pos = save;
            }
            if (c >= 0xD800 && c < 0xE000)
                c = 0xFFFD;
            AppendUtf8(out, c);
            return true;
        }
        default:
            // Takes up to three octal digits: \101 gives 64 + 1 = 65, 'A'. The mask matters
            // because three digits can reach 511.
            if (e >= '0' && e <= '7') {
                unsigned value = unsigned(e - '0');
                for (int i = 0; i < 2 && Peek() >= '0' && Peek() <= '7'; ++i)
                    value = value * 8 + unsigned(m_text[m_pos++] - '0');
                out->push_back(char(value & 0xFF));
                return true;
            }
            out->push_back(e); // \" \\ \' and any other character stand for themselves
            return true;
        }
    }

    // Exactly four hex digits are needed. On failure m_pos may already have moved, so a caller
    // that wants to go on must restore it.
    bool ReadHex4(char32_t* c)
    {
        if (m_pos + 4 > m_text.size())
            return false;
        *c = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = m_text[m_pos++];
            int v = -1;
            if (h >= '0' && h <= '9')
                v = h - '0';
            else if (h >= 'a' && h <= 'f')
                v = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                v = h - 'A' + 10;
            if (v < 0)
                return false;
            *c = *c * 16 + char32_t(v);
        }
        return true;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

bool FromPlist(std::string_view bytes, StringTable* table, std::string* error)
{
    const PlistPtr root = ParsePlist(bytes);
    const auto strings = PlistStringDict(static_cast<plist_t>(root.get()));
    if (!strings) {
        if (error)
            *error = "not a property list of strings";
        return false;
    }
    // insert keeps entries the table already has, unlike Parser, which overwrites them.
    table->insert(strings->begin(), strings->end());
    return true;
}

} // namespace

bool ParseStringTable(std::string_view bytes, StringTable* table, std::string* error)
{
    if (bytes.substr(0, 6) == "bplist" || bytes.substr(0, 5) == "<?xml")
        return FromPlist(bytes, table, error);
    // The casts are needed where char is signed: 0xFF would otherwise compare as -1 and the mark
    // would be missed.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // The converted text needs a named local, since Parser only views it while Run works.
        const std::string text = Utf16ToUtf8(bytes.substr(2), false);
        return Parser(text).Run(table, error);
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        const std::string text = Utf16ToUtf8(bytes.substr(2), true);
        return Parser(text).Run(table, error);
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return Parser(bytes).Run(table, error);
}

bool ReadStringTable(const std::string& path, StringTable* table, std::string* error)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st
    {};
    // The checks use the open descriptor, so they describe the very file that is read below.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > (16 << 20)) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::string bytes(std::size_t(st.st_size), '\0');
    if (ReadFull(fd.get(), bytes.data(), bytes.size()) != long(bytes.size())) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    return ParseStringTable(bytes, table, error);
}

} // namespace vx::twain
