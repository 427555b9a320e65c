/*
 * Checks the writer by comparing the bytes it hands to a collecting sink with literal expected
 * bytes. Long or nested streams are parsed back with the test tokenizer and compared as operators,
 * attributes and data blocks. Tests build their own writer and sink, and clear the collected bytes
 * wherever one writer serves two checks. The last test turns to the tokenizer itself and feeds it
 * broken input, since the other tests rely on it to notice bad streams.
 */
#include "print/gdifilter/render/pclxl/pclxlwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/gdifilter/render/pclxl/pclxltokenizer.h"

using namespace pclxl;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A writer whose sink collects every byte.
struct Captured
{
    // Both callbacks capture this, so a Captured must stay where it was built: a copy or a moved
    // object would still write into the old one. The two buffers come before the writer so that
    // they exist before it and outlive it.
    Bytes bytes;
    std::vector<std::string> log;
    PclXlWriter writer{PclXlOutputSink{[this](const std::uint8_t* b, std::size_t n, void* ctx) {
                                           // The writer must hand back the sink's context pointer
                                           // unchanged with each piece.
                                           EXPECT_EQ(ctx, this);
                                           bytes.insert(bytes.end(), b, b + n);
                                       },
                                       this},
                       [this](vx::LogLevel, std::string_view l) { log.emplace_back(l); }};
};

// True when needle occurs as one unbroken run in hay. Used where only part of a long stream
// matters.
bool Contains(const Bytes& hay, const Bytes& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// A tokenizer error fails the test but does not stop it, so callers check the operator count or
// sequence before they index the result.
std::vector<test::XlOperator> Ops(const Bytes& b)
{
    std::vector<test::XlOperator> ops;
    std::string err;
    EXPECT_TRUE(test::Tokenize(b, &ops, &err)) << err;
    return ops;
}

} // namespace

TEST(PclXlWriter, SetCursorClampsToPlusMinus32700)
{
    Captured c;
    // 40000 becomes 32700, 0x7FBC, sent as BC 7F; -50000 becomes -32700, 0x8044 in two's
    // complement, sent as 44 80.
    c.writer.SetCursor(40000, -50000);
    EXPECT_EQ(c.bytes, (Bytes{0xD3, 0xBC, 0x7F, 0x44, 0x80, 0xF8, 0x4C, 0x6B}));
}

TEST(PclXlWriter, PointClampEdges)
{
    XlPoint p;
    ClampPoint(32700, -32699, &p);
    EXPECT_EQ(p.x, 32700);
    EXPECT_EQ(p.y, -32699);
    ClampPoint(32701, -32700, &p);
    EXPECT_EQ(p.x, 32700);
    EXPECT_EQ(p.y, -32700);
}

TEST(PclXlWriter, EmbeddedDataHeaderTakesTheLongFormFrom256)
{
    Captured c;
    // 255 is the last length that fits the one-byte form. 256 is 0x100, so its four bytes are 00
    // 01 00 00.
    c.writer.DataLength(255);
    EXPECT_EQ(c.bytes, (Bytes{0xFB, 0xFF}));
    c.bytes.clear();
    c.writer.DataLength(256);
    EXPECT_EQ(c.bytes, (Bytes{0xFA, 0x00, 0x01, 0x00, 0x00}));
}

TEST(PclXlWriter, SetFontWritesTheSizeAsLittleEndianFloat)
{
    Captured c;
    // The size goes out without its sign: -1.0f is expected as 00 00 80 3F, which is +1.0. The
    // name has 8 bytes because font number 101 gives the prefix "1BM" before "Arial".
    c.writer.SetFont("Arial", 101, -1.0f);
    const Bytes name{0xC8, 0xC0, 8, '1', 'B', 'M', 'A', 'r', 'i', 'a', 'l', 0xF8, 0xA8};
    Bytes want = name;
    for (std::uint8_t b :
         {0xC5, 0x00, 0x00, 0x80, 0x3F, 0xF8, 0xA6, 0xC1, 0x02, 0x00, 0xF8, 0xAA, 0x6F})
        want.push_back(b);
    EXPECT_EQ(c.bytes, want);
}

TEST(PclXlWriter, EightByTwoCharacter)
{
    Captured c;
    const std::uint8_t bits[2] = {0xFF, 0x81};
    ASSERT_TRUE(c.writer.BitmapCharacter("F", 101, 7, bits, 2, /*top*/ 2, /*left*/ -1, 8, 2));
    // The data size is 12: a 10-byte character header plus the 2 bitmap bytes. It appears twice,
    // as the CharDataSize attribute and as the embedded-data length, and the two must agree.
    EXPECT_TRUE(Contains(c.bytes, {0xC1, 0x0C, 0x00, 0xF8, 0xA3, 0x53, 0xFB, 0x0C}));
    // Header: format, class, left, top, width, height big-endian, then bits.
    EXPECT_TRUE(Contains(c.bytes, {0, 0, 0xFF, 0xFF, 0, 2, 0, 8, 0, 2, 0xFF, 0x81, 0x54}));
    EXPECT_TRUE(Contains(c.bytes, {0x52, 0xC1, 0x07, 0x00, 0xF8, 0xA2}));
}

TEST(PclXlWriter, OperatorTable)
{
    struct Row
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and act on
        // the writer alone.
        void (*emit)(PclXlWriter&);
        Bytes want;
    };
    // RgbColor and GrayLevel write attributes without an operator, so a pen or brush source call
    // has to follow them. RectanglePath starts its own path with 0x85. CharCode flags 6 is 2 + 4:
    // two bytes with neither tag nor id. An attribute type outside 1..5 writes no value, just 0xF8
    // and the id.
    const Row rows[] = {
        {"SetROP", [](PclXlWriter& w) { w.SetROP(252); }, {0xC0, 252, 0xF8, 0x2C, 0x7B}},
        {"RgbColor",
         [](PclXlWriter& w) { w.RgbColor(0x102030); },
         {0xC8, 0xC1, 0x03, 0x00, 0x10, 0x20, 0x30, 0xF8, 0x0B}},
        {"Gray", [](PclXlWriter& w) { w.GrayLevel(77); }, {0xC0, 77, 0xF8, 0x09}},
        {"NullPen", [](PclXlWriter& w) { w.NullPen(); }, {0xC0, 0, 0xF8, 0x05, 0x79}},
        {"NullBrush", [](PclXlWriter& w) { w.NullBrush(); }, {0xC0, 0, 0xF8, 0x04, 0x63}},
        {"SolidLine", [](PclXlWriter& w) { w.SolidLine(); }, {0xC0, 0, 0xF8, 0x4E, 0x70}},
        {"Rectangle",
         [](PclXlWriter& w) { w.RectanglePath(1, 2, 3, -4); },
         {0x85, 0xE3, 1, 0, 2, 0, 3, 0, 0xFC, 0xFF, 0xF8, 0x42, 0xA1}},
        {"Bezier",
         [](PclXlWriter& w) {
             // Three points of two 16-bit coordinates make the 12 data bytes announced after 0xFB.
             const XlPoint p[3] = {{1, 2}, {3, 4}, {5, 6}};
             w.BezierSegment(p);
         },
         {0xC1, 3, 0, 0xF8, 0x4D, 0xC0, 3, 0xF8, 0x50, 0x93, 0xFB, 12,
          1,    0, 2, 0,    3,    0,    4, 0,    5,    0,    6,    0}},
        {"ClipIntersect",
         [](PclXlWriter& w) { w.SetClipIntersect(0); },
         {0xC0, 0, 0xF8, 0x53, 0x67}},
        {"CharCode1", [](PclXlWriter& w) { w.CharCode(0x41, 1); }, {0xC0, 0x41, 0xF8, 0xA2}},
        {"CharCode6", [](PclXlWriter& w) { w.CharCode(0x1234, 6); }, {0x34, 0x12}},
        {"PenWidth300",
         [](PclXlWriter& w) { w.SetPenWidth(300); },
         {0xC1, 0x2C, 0x01, 0xF8, 0x4B, 0x7A}},
        {"TypedSInt16",
         [](PclXlWriter& w) { w.TypedAttribute(0xFFFE, 0x30, 4); },
         {0xC3, 0xFE, 0xFF, 0xF8, 0x30}},
        {"TypedOther", [](PclXlWriter& w) { w.TypedAttribute(5, 0x30, 9); }, {0xF8, 0x30}},
    };
    for (const Row& row : rows) {
        Captured c;
        row.emit(c.writer);
        EXPECT_EQ(c.bytes, row.want) << row.name;
    }
}

TEST(PclXlWriter, FontNamesAreNumberedAndCutTo255Bytes)
{
    EXPECT_EQ(PclXlWriter::DownloadedFontName("Arial", 101), "1BMArial");
    // Numbers below 100 are not rejected: 3 - 100 gives the prefix "-97".
    EXPECT_EQ(PclXlWriter::DownloadedFontName("Arial", 3), "-97BMArial");
    Captured c;
    const std::string longName(400, 'x');
    EXPECT_EQ(c.writer.FontName(longName, 101), 255u);
    // Three bytes of array header (tag, count tag, count), 255 of name, then 0xF8 and the
    // attribute id. The id marker therefore sits at index 3 + 255 = 258.
    ASSERT_EQ(c.bytes.size(), 3u + 255u + 2u);
    EXPECT_EQ(c.bytes[2], 255);
    EXPECT_EQ(c.bytes[258], 0xF8);
}

TEST(PclXlWriter, BitmapFontHeaderCarriesTheResolutionSegment)
{
    Captured c;
    c.writer.BitmapFontHeader("Arial", 101, 600, 300);
    const auto ops = Ops(c.bytes);
    ASSERT_EQ(test::Sequence(ops), "BeginFontHeader ReadFontHeader ReadFontHeader EndFontHeader");
    // The resolutions are big-endian inside the header data: 600 is 02 58 and 300 is 01 2C. The
    // closing FF FF segment goes out in a second read of its own.
    EXPECT_EQ(ops[1].data, (Bytes{0, 0, 0, 2, 0xFE, 0, 0x03, 0xE8, 'B', 'R', 0, 0, 0, 4, 0x02, 0x58,
                                  0x01, 0x2C}));
    EXPECT_EQ(ops[2].data, (Bytes{0xFF, 0xFF, 0, 0, 0, 0}));
}

TEST(PclXlWriter, NoSinkWritesNothingAndSaysNothing)
{
    std::vector<std::string> log;
    PclXlWriter w({}, [&](vx::LogLevel, std::string_view l) { log.emplace_back(l); });
    const std::uint8_t byte = 1;
    // Even a valid byte answers false without a sink, yet nothing is logged, unlike the
    // bad-argument cases.
    EXPECT_FALSE(w._dev_write(&byte, 1));
    w.BeginSession(600);
    w.SetCursor(1, 2);
    w.Text(nullptr, 0, nullptr, 0);
    EXPECT_TRUE(log.empty());
}

TEST(PclXlWriter, DevWriteRejectsEmptyAndNullBuffers)
{
    Captured c;
    const std::uint8_t byte = 7;
    EXPECT_TRUE(c.writer._dev_write(&byte, 1));
    EXPECT_EQ(c.bytes, Bytes{7});
    EXPECT_FALSE(c.writer._dev_write(&byte, 0));
    // Length and pointer are checked separately, so this one call logs two lines, length first.
    EXPECT_FALSE(c.writer._dev_write(nullptr, 0));
    EXPECT_EQ(c.log, (std::vector<std::string>{"_dev_write(): outBufferLen == 0.",
                                               "_dev_write(): outBufferLen == 0.",
                                               "_dev_write(): outBuffer== NULL."}));
    EXPECT_EQ(c.bytes, Bytes{7});
}

// Lengths that do not fit a one- or two-byte field take the next larger form,
// or the call fails with nothing written; none wraps.
TEST(PclXlWriter, LengthsNeverWrap)
{
    {
        // 300 is 0x012C, so the count switches to a uint16 tag and two bytes.
        Captured c;
        EXPECT_TRUE(c.writer.ArrayHeader(0xC8, 300));
        EXPECT_EQ(c.bytes, (Bytes{0xC8, 0xC1, 0x2C, 0x01}));
        c.bytes.clear();
        EXPECT_FALSE(c.writer.ArrayHeader(0xC8, 70000));
        EXPECT_TRUE(c.bytes.empty());
    }
    {
        // 20000 points: 80000 bytes of data in the four-byte length form.
        Captured c;
        // Four bytes a point give 80000, or 0x00013880, sent as 80 38 01 00.
        const std::vector<XlPoint> pts(20000, XlPoint{1, 1});
        ASSERT_TRUE(c.writer.PointPath(pts.data(), pts.size(), kLinePath));
        EXPECT_TRUE(Contains(c.bytes, {0x9B, 0xFA, 0x80, 0x38, 0x01, 0x00}));
        const auto ops = Ops(c.bytes);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].data.size(), 80000u);
        c.bytes.clear();
        // Cut to 16 bits, 70000 would become 4464 and the stream would announce too few points.
        const std::vector<XlPoint> many(70000);
        EXPECT_FALSE(c.writer.PointPath(many.data(), many.size(), kLinePath));
        EXPECT_TRUE(c.bytes.empty());
    }
    {
        Captured c;
        // A one-byte count would wrap 300 to 44, so both arrays are read back and counted.
        const std::vector<std::uint16_t> codes(300, 1);
        const std::vector<std::uint8_t> spacing(300, 9);
        ASSERT_TRUE(c.writer.Text(codes.data(), codes.size(), spacing.data(), spacing.size()));
        const auto ops = Ops(c.bytes);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].Attr(kXSpacingData)->numbers.size(), 300u);
        EXPECT_EQ(ops[0].Attr(kTextData)->numbers.size(), 300u);
    }
    {
        Captured c;
        const std::vector<std::uint16_t> dash(70000, 1);
        EXPECT_FALSE(c.writer.SetLineDash(dash.data(), dash.size()));
        EXPECT_TRUE(c.bytes.empty());
    }
    {
        // A character of 70000 bytes: CharDataSize as uint32, data in the long form.
        Captured c;
        // 8000 pixels are 1000 bytes a row, times 70 rows. With the 10-byte header that is 70010,
        // or 0x0001117A.
        const std::vector<std::uint8_t> bits(70000, 0x55);
        ASSERT_TRUE(
            c.writer.BitmapCharacter("F", 101, 1, bits.data(), bits.size(), 0, 0, 8000, 70));
        EXPECT_TRUE(Contains(c.bytes, {0xC2, 0x7A, 0x11, 0x01, 0x00, 0xF8, 0xA3, 0x53, 0xFA}));
        c.bytes.clear();
        // The width does not fit 16 bits. The refusal must come before the first operator, or a
        // half-written character would stay in the stream.
        EXPECT_FALSE(
            c.writer.BitmapCharacter("F", 101, 1, bits.data(), bits.size(), 0, 0, 70000, 1));
        EXPECT_TRUE(c.bytes.empty());
    }
}

TEST(PclXlTokenizer, RejectsBrokenStreams)
{
    struct Row
    {
        const char* name;
        Bytes bytes;
    };
    // Each row breaks one grammar rule. In ShortData, for example, the block promises four bytes
    // and one follows; in DataNotAfterReader, 0x85 is an operator that takes no data.
    const Row rows[] = {
        {"ValueWithoutId", {0xC0, 0x01, 0x6B}},
        {"IdWithoutValue", {0xF8, 0x4C, 0x6B}},
        {"DataNotAfterReader", {0x85, 0xFB, 0x00}},
        {"ShortData", {0x9B, 0xFB, 0x04, 0x00}},
        {"UnknownOperator", {0x3F}},
        {"DanglingAttributes", {0xC0, 0x01, 0xF8, 0x4C}},
    };
    for (const Row& row : rows) {
        std::vector<test::XlOperator> ops;
        std::string err;
        EXPECT_FALSE(test::Tokenize(row.bytes, &ops, &err)) << row.name;
    }
    // Validation: a path that never ends and a page that never closes.
    std::vector<test::XlOperator> ops;
    std::string err;
    // Tokenize accepts this stream because each operator is well formed by itself; the missing
    // ends are left for Validate to find.
    ASSERT_TRUE(test::Tokenize({0xC0, 0, 0xF8, 0x28, 0x43, 0x85}, &ops, &err)) << err;
    EXPECT_FALSE(test::Validate(ops, &err));
}
