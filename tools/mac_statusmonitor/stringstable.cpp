/*
 * Turns the bytes of a strings table into a map in three stages: LoadStrings reads the file whole,
 * ParseStrings brings the text to UTF-8, and a parser walks it once from front to back. The parser
 * handles UTF-8 only, so the conversion has to come first. A syntax error rejects the whole table,
 * and callers never get part of one. A text with nothing but blanks and comments is valid and
 * gives an empty table.
 */
#include "tools/mac_statusmonitor/stringstable.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <sstream>

namespace vx::statusmonitor {

namespace {

// Writes one code point in one to four bytes, depending on its size. 0xE9 takes the second branch:
// 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// UTF-16 (with its byte-order mark) to UTF-8; other texts pass unchanged
// (a UTF-8 byte-order mark is dropped).
std::string ToUtf8(const std::string& raw)
{
    if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return raw.substr(3);
    if (raw.size() < 2)
        return raw;
    const auto b0 = static_cast<unsigned char>(raw[0]), b1 = static_cast<unsigned char>(raw[1]);
    const bool le = b0 == 0xFF && b1 == 0xFE, be = b0 == 0xFE && b1 == 0xFF;
    if (!le && !be)
        return raw;
    std::string out;
    // Starts behind the byte-order mark and takes two bytes at a time; an odd byte at the end is
    // left out.
    for (std::size_t i = 2; i + 1 < raw.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(raw[le ? i : i + 1]);
        const auto hi = static_cast<unsigned char>(raw[le ? i + 1 : i]);
        std::uint32_t unit = std::uint32_t(hi << 8 | lo);
        // A high surrogate is joined with the low one after it. 0xD83D and 0xDE00 give 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. The extra step of 2 then skips the low half, which would
        // otherwise be written a second time.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < raw.size()) {
            const auto lo2 = static_cast<unsigned char>(raw[le ? i + 2 : i + 3]);
            const auto hi2 = static_cast<unsigned char>(raw[le ? i + 3 : i + 2]);
            const std::uint32_t low = std::uint32_t(hi2 << 8 | lo2);
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, unit);
    }
    return out;
}

class Parser
{
public:
    explicit Parser(const std::string& t) : m_t(t) {}

    std::optional<StringsTable> Run()
    {
        StringsTable table;
        SkipSpace();
        while (m_i < m_t.size()) {
            std::string key, value;
            if (!Token(&key))
                return std::nullopt;
            SkipSpace();
            if (Peek() == ';') { // "key"; stands for "key" = "key";
                ++m_i;
                table.emplace(key, key);
                SkipSpace();
                continue;
            }
            if (Peek() != '=')
                return std::nullopt;
            ++m_i;
            SkipSpace();
            if (!Token(&value))
                return std::nullopt;
            SkipSpace();
            if (Peek() != ';')
                return std::nullopt;
            ++m_i;
            table[key] = value; // a later line wins, as the system's reader does
            SkipSpace();
        }
        return table;
    }

private:
    // The zero returned at the end matches none of the characters the parser looks for, so callers
    // need no bounds check of their own.
    char Peek() const { return m_i < m_t.size() ? m_t[m_i] : '\0'; }

    // Loops because blanks and comments may follow each other in any number. An unclosed comment
    // runs to the end of the text. m_i never goes past the size, which matters because compare
    // throws for a position beyond it.
    void SkipSpace()
    {
        for (;;) {
            while (m_i < m_t.size() && std::isspace(static_cast<unsigned char>(m_t[m_i])))
                ++m_i;
            if (m_t.compare(m_i, 2, "//") == 0) {
                const auto nl = m_t.find('\n', m_i);
                m_i = nl == std::string::npos ? m_t.size() : nl + 1;
            } else if (m_t.compare(m_i, 2, "/*") == 0) {
                const auto end = m_t.find("*/", m_i + 2);
                m_i = end == std::string::npos ? m_t.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // Reads a quoted text or a bare word. A quoted text may be empty, but a bare word needs at
    // least one character, so a stray symbol is an error and not an empty key.
    bool Token(std::string* out)
    {
        if (Peek() != '"') { // an unquoted word
            const std::size_t start = m_i;
            while (m_i < m_t.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_t[m_i])) ||
                    std::string_view("_$+/:.-").find(m_t[m_i]) != std::string_view::npos))
                ++m_i;
            *out = m_t.substr(start, m_i - start);
            return m_i > start;
        }
        ++m_i;
        while (m_i < m_t.size() && m_t[m_i] != '"') {
            char c = m_t[m_i++];
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (m_i >= m_t.size())
                return false;
            c = m_t[m_i++];
            switch (c) {
            case 'n':
                *out += '\n';
                break;
            case 't':
                *out += '\t';
                break;
            case 'r':
                *out += '\r';
                break;
            case 'U':
            case 'u': {
                std::uint32_t cp = 0;
                int n = 0;
                while (n < 4 && m_i < m_t.size() &&
                       std::isxdigit(static_cast<unsigned char>(m_t[m_i]))) {
                    cp = cp * 16 + std::uint32_t(std::stoi(std::string(1, m_t[m_i]), nullptr, 16));
                    ++m_i;
                    ++n;
                }
                AppendUtf8(*out, cp);
                break;
            }
            default:
                *out += c; // \" \\ and any other escaped character
            }
        }
        // The loop also stops at the end of the text, so this tells a closed text from an
        // unfinished one.
        if (Peek() != '"')
            return false;
        ++m_i;
        return true;
    }

    // Only a reference: the text must outlive the parser, which is why ParseStrings keeps the
    // converted text in a named variable.
    const std::string& m_t;
    std::size_t m_i = 0;
};

} // namespace

std::optional<StringsTable> ParseStrings(const std::string& text)
{
    const std::string utf8 = ToUtf8(text);
    return Parser(utf8).Run();
}

std::optional<StringsTable> LoadStrings(const std::string& path)
{
    // Binary mode hands over the bytes unaltered, as UTF-16 input requires.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return ParseStrings(bytes.str());
}

bool Present(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n\v\f") != std::string::npos;
}

} // namespace vx::statusmonitor
