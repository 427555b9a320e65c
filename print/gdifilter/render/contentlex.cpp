// The PDF library's lexer with a short road for plain numbers and operators,
// which make up most of the tokens of a page of line art: a number that lies
// whole in the stream's buffer, written as digits with at most one point and
// one leading minus, and an operator of plain letters are read here; anything
// else goes to the library's own lexer
// (linked in as __real_pdf_lex, see CMakeLists.txt). The tokens, their values
// and what is left in the stream are the library's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "print/gdifilter/render/mupdf_internal.h"

extern "C" pdf_token __real_pdf_lex(fz_context* ctx, fz_stream* f, pdf_lexbuf* buf);
extern "C" pdf_token __wrap_pdf_lex(fz_context* ctx, fz_stream* f, pdf_lexbuf* buf);

namespace gdirender {
namespace {

bool IsWhite(unsigned char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsDelimiter(unsigned char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

// Powers of ten that a float holds exactly (5^10 < 2^24).
constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// Reads a plain number starting at p (before end); returns the token, or
// PDF_TOK_ERROR to leave it to the library. *next: the byte after it.
pdf_token PlainNumber(const unsigned char* p, const unsigned char* end, pdf_lexbuf* buf,
                      const unsigned char** next)
{
    const unsigned char* q = p;
    const bool negative = *q == '-';
    if (negative)
        ++q;
    std::uint32_t mantissa = 0;
    int digits = 0;     // significant digits in the mantissa
    int fraction = -1;  // digits after the point; -1 without a point
    int integerLen = 0; // digits before the point, leading zeros too
    for (; q < end; ++q) {
        const unsigned char c = *q;
        if (c >= '0' && c <= '9') {
            if (mantissa != 0 || c != '0') {
                if (++digits > 9)
                    return PDF_TOK_ERROR;
                mantissa = mantissa * 10 + std::uint32_t(c - '0');
            }
            if (fraction >= 0)
                ++fraction;
            else
                ++integerLen;
            continue;
        }
        if (c == '.') {
            if (fraction >= 0)
                return PDF_TOK_ERROR; // a second point: a keyword to the library
            fraction = 0;
            continue;
        }
        if (IsWhite(c) || IsDelimiter(c))
            break;
        return PDF_TOK_ERROR; // another sign, a letter: the library's rules
    }
    const std::size_t length = std::size_t(q - p);
    // The whole token and its end in the buffer; at least one digit.
    if (q == end || integerLen + std::max(fraction, 0) == 0 || length >= 32 || buf->size <= 32)
        return PDF_TOK_ERROR;
    pdf_token token;
    if (fraction < 0) {
        buf->i = negative ? -std::int64_t(mantissa) : std::int64_t(mantissa);
        token = PDF_TOK_INT;
    } else {
        // The library reads a real with ten or more characters before its
        // point its own way, and a zero keeps its sign there. Otherwise the
        // value is the decimal correctly rounded to a float: with at most 7
        // significant digits and 10 after the point, one float division of
        // exact operands rounds it so.
        if (int(negative) + integerLen >= 10 || mantissa == 0 || digits > 7 || fraction > 10)
            return PDF_TOK_ERROR;
        const float value = float(mantissa) / kTens[fraction];
        buf->f = negative ? -value : value;
        token = PDF_TOK_REAL;
    }
    std::memcpy(buf->scratch, p, length);
    buf->scratch[length] = '\0';
    *next = q;
    return token;
}

// Reads an operator starting at p (before end): letters, digits after the
// first, '*', '\'' and '"', none of the keywords the library gives tokens of
// their own. Returns PDF_TOK_KEYWORD, or PDF_TOK_ERROR to leave it to the
// library. *next: the byte after it.
pdf_token PlainKeyword(const unsigned char* p, const unsigned char* end, pdf_lexbuf* buf,
                       const unsigned char** next)
{
    const unsigned char* q = p;
    for (; q < end && q - p < 16; ++q) {
        const unsigned char c = *q;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '*' || c == '\'' || c == '"' ||
            (c >= '0' && c <= '9' && q > p))
            continue;
        if (IsWhite(c) || IsDelimiter(c))
            break;
        return PDF_TOK_ERROR;
    }
    const std::size_t length = std::size_t(q - p);
    if (q == end || length == 0 || length >= 16 || buf->size <= 32)
        return PDF_TOK_ERROR;
    static const char* const kOwnTokens[] = {"R",      "true",   "trailer",   "false",
                                             "null",   "newobj", "obj",       "endobj",
                                             "stream", "xref",   "endstream", "startxref"};
    for (const char* own : kOwnTokens)
        if (std::strlen(own) == length && std::memcmp(own, p, length) == 0)
            return PDF_TOK_ERROR;
    std::memcpy(buf->scratch, p, length);
    buf->scratch[length] = '\0';
    buf->len = length;
    *next = q;
    return PDF_TOK_KEYWORD;
}

} // namespace
} // namespace gdirender

extern "C" pdf_token __wrap_pdf_lex(fz_context* ctx, fz_stream* f, pdf_lexbuf* buf)
{
    const unsigned char* p = f->rp;
    const unsigned char* end = f->wp;
    while (p < end && gdirender::IsWhite(*p))
        ++p;
    if (p < end) {
        const unsigned char* next = nullptr;
        pdf_token token = PDF_TOK_ERROR;
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.')
            token = gdirender::PlainNumber(p, end, buf, &next);
        else if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == '*' || *p == '\'' ||
                 *p == '"')
            token = gdirender::PlainKeyword(p, end, buf, &next);
        if (token != PDF_TOK_ERROR) {
            f->rp = const_cast<unsigned char*>(next);
            return token;
        }
    }
    // White space read here is what the library would skip first.
    f->rp = const_cast<unsigned char*>(p);
    return __real_pdf_lex(ctx, f, buf);
}
