// The lexer's short road for numbers against the library's own lexer: the
// same tokens, values, text and place in the stream for every input.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "print/gdifilter/render/mupdf_internal.h"

// The names follow the linker's wrap convention: __real_ is the library's own function, __wrap_
// the one put in its place. Calling both by name lets one program compare them.
extern "C" pdf_token __real_pdf_lex(fz_context* ctx, fz_stream* f, pdf_lexbuf* buf);
extern "C" pdf_token __wrap_pdf_lex(fz_context* ctx, fz_stream* f, pdf_lexbuf* buf);

namespace gdirender {
namespace {

// One lexed token in comparable form. Fields that do not belong to the token's kind keep their
// defaults, so stale buffer contents never enter the comparison.
struct Token
{
    int token = 0;
    std::int64_t i = 0;
    // The bits rather than the float, so that 0.0 and -0.0 count as different and a last-place
    // rounding error shows.
    std::uint32_t fBits = 0;
    std::string text;
    std::size_t at = 0; // bytes of the input read after the token
    bool operator==(const Token& o) const
    {
        return token == o.token && i == o.i && fBits == o.fBits && text == o.text && at == o.at;
    }
};

std::ostream& operator<<(std::ostream& os, const Token& t)
{
    return os << "{token " << t.token << " i " << t.i << " f bits " << t.fBits << " text '"
              << t.text << "' at " << t.at << "}";
}

// The tokens of text up to the end, lexed by lex.
std::vector<Token> Lex(fz_context* ctx, const std::string& text,
                       pdf_token (*lex)(fz_context*, fz_stream*, pdf_lexbuf*))
{
    std::vector<Token> tokens;
    // The buffer must be larger than 32 bytes, or the short road would hand every token to the
    // library and the comparison would prove nothing.
    pdf_lexbuf buf;
    pdf_lexbuf_init(ctx, &buf, PDF_LEXBUF_SMALL);
    // The stream reads text in place, so text must outlive it. All of it is in the stream's buffer
    // from the start, and only a token that touches the end lacks its closing byte.
    fz_stream* stm =
        fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // The bound ends the loop for a lexer that never reports the end of the input.
    for (int n = 0; n < 10000; ++n) {
        Token t;
        t.token = lex(ctx, stm, &buf);
        if (t.token == PDF_TOK_INT)
            t.i = buf.i;
        if (t.token == PDF_TOK_REAL)
            std::memcpy(&t.fBits, &buf.f, sizeof t.fBits);
        if (t.token == PDF_TOK_INT || t.token == PDF_TOK_REAL || t.token == PDF_TOK_KEYWORD ||
            t.token == PDF_TOK_NAME)
            t.text = buf.scratch;
        t.at = std::size_t(fz_tell(ctx, stm));
        tokens.push_back(t);
        if (t.token == PDF_TOK_EOF)
            break;
    }
    fz_drop_stream(ctx, stm);
    pdf_lexbuf_fin(ctx, &buf);
    return tokens;
}

class ContentLex : public ::testing::Test
{
protected:
    void SetUp() override { ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT); }
    void TearDown() override { fz_drop_context(ctx); }
    void ExpectSame(const std::string& text)
    {
        EXPECT_EQ(Lex(ctx, text, __wrap_pdf_lex), Lex(ctx, text, __real_pdf_lex)) << text;
    }
    fz_context* ctx = nullptr;
};

TEST_F(ContentLex, NumbersReadAsTheLibraryReadsThem)
{
    // Many cases sit on either side of a limit of PlainNumber: "123456789 " has nine digits and is
    // read there, "1234567890 " goes to the library; "000000000.5 " has nine characters before the
    // point and is read there, one more zero sends it on. "9" ends with the input, so it goes on
    // too.
    const char* const cases[] = {
        "12 ",
        "-3.5 ",
        "0.000001 ",
        "1.2.3 ",
        "--5 ",
        "+5 ",
        "5. ",
        ".5 ",
        "-.5 ",
        "-0.0 ",
        "0.0 ",
        "-0 ",
        "- ",
        ". ",
        "-. ",
        "123456789 ",
        "1234567890 ",
        "999999999 ",
        "12345678.5 ",
        "1234567.5 ",
        "0.1234567 ",
        "0.12345678 ",
        "0000000000.5 ",
        "000000000.5 ",
        "-00000000.5 ",
        "0.0000000001 ",
        "0.00000000001 ",
        "1e5 ",
        "0.000-5684342 ",
        "3/Name",
        "7[8]",
        "9",
        "-2.5",
        "12.5%comment\n",
        "1 2 3 4 5 6 c\n",
        "0.7071 0 0 0.7071 -12.25 300.5 cm q 0 g\n72 720 m 540.125 720 l S Q\n",
        "\t\r\n\f 42\x00 43",
        "(str) 1 <3f> 2 <<>> 3 {4} 5a 6",
        "16777217 16777216.5 3.4028235 ",
        "0.3 0.1 0.7 0.9999999 9999999 99999.99 ",
    };
    for (const char* c : cases)
        ExpectSame(c);
}

TEST_F(ContentLex, OperatorsReadAsTheLibraryReadsThem)
{
    ExpectSame("q Q cm re f* W n BT ET Tj ' \" d0 d1 T* B* b* gs sh Do BI ID EI BDC EMC\n");
    ExpectSame("true false null R obj endobj stream endstream xref trailer startxref newobj ");
    // Near misses: "truex" only begins like a keyword with its own token and stays an operator,
    // '#', '-', '.' and '+' inside a word send it to the library, and so does a length of 16 or
    // more.
    ExpectSame("truex Rg nulls abc#20def a-b a.b a+b averyveryverylongoperatorname x");
    ExpectSame("1 0 0 1 0 0 cm/F1 12 Tf[(a)-250(b)]TJ<</MCID 0>>BDC 0 0 1 rg(x)Tj ET");
}

TEST_F(ContentLex, RandomDecimalsReadAsTheLibraryReadsThem)
{
    // A fixed seed gives the same text on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string text;
    for (int n = 0; n < 20000; ++n) {
        if (random() % 3 == 0)
            text += '-';
        // Up to 7 digits before the point and 11 after it fall on both sides of the limits of 7
        // significant digits and 10 decimals. Zero of both also yields a lone sign or point.
        const int intDigits = int(random() % 8), fracDigits = int(random() % 12);
        for (int d = 0; d < intDigits; ++d)
            text += char('0' + random() % 10);
        if (random() % 4 != 0) {
            text += '.';
            for (int d = 0; d < fracDigits; ++d)
                text += char('0' + random() % 10);
        }
        text += " \n"[random() % 2];
    }
    ExpectSame(text);
}

} // namespace
} // namespace gdirender
