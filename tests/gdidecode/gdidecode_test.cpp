/*
 * Checks the decoder against streams the tests build themselves, so the expected values are known
 * exactly. StreamBuilder appends text, records with their checksums and whole pages, whose bands
 * JBIG-KIT encodes from raw rows. The good streams are decoded and compared with the rows and
 * fields that went in. The bad ones are one valid page with a byte changed or its tail cut off,
 * and must give a fitting error. The last test writes a page as PNG and reads it back through
 * libpng.
 */
#include "tests/gdidecode/gdidecode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

extern "C"
{
#include <jbig.h>
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// JBIG-KIT hands over its output in pieces through this callback; "file" is the pointer given to
// jbg_enc_init, here the vector to append to.
void Sink(unsigned char* start, size_t len, void* file)
{
    auto* out = static_cast<Bytes*>(file);
    out->insert(out->end(), start, start + len);
}

// JBIG-KIT encodes one band; the bi-level image header (20 bytes) is dropped,
// since the band record carries the parameters.
Bytes EncodeBand(const std::uint8_t* rows, unsigned long widthBits, unsigned long lines)
{
    // The encoder takes pointers to non-const data, so it gets a copy of the rows.
    std::vector<unsigned char> copy(rows, rows + (widthBits + 7) / 8 * lines);
    unsigned char* planes[1] = {copy.data()};
    Bytes out;
    jbg_enc_state s;
    jbg_enc_init(&s, widthBits, lines, 1, planes, Sink, &out);
    // Order 3 and these options (together 0x58) must match what Page writes into the band record,
    // as the decoder rebuilds the header from there. A stripe of all the lines makes the band one
    // stripe.
    jbg_enc_options(&s, 3, JBG_LRLTWO | JBG_TPDON | JBG_TPBON, lines, 0, 0);
    jbg_enc_out(&s);
    jbg_enc_free(&s);
    out.erase(out.begin(), out.begin() + 20);
    return out;
}

// Builds streams record by record, with the checksums the records carry.
struct StreamBuilder
{
    Bytes data;
    void Text(const std::string& t) { data.insert(data.end(), t.begin(), t.end()); }
    // The length adds lead, length, code and checksum to the fields, so it fits its byte up to 251
    // of them. The checksum brings the sum to a multiple of 256: code 0x15 with field 7 adds up to
    // 44, so 212 follows. The outer remainder turns 256 into 0.
    void Record(std::uint8_t code, Bytes fields)
    {
        Bytes r = {0x0B, static_cast<std::uint8_t>(fields.size() + 4), code};
        r.insert(r.end(), fields.begin(), fields.end());
        unsigned sum = 0;
        for (std::uint8_t b : r)
            sum += b;
        r.push_back(static_cast<std::uint8_t>((256 - sum % 256) % 256));
        data.insert(data.end(), r.begin(), r.end());
    }
    static void Le16(Bytes& b, unsigned v)
    {
        b.push_back(v & 0xff);
        b.push_back((v >> 8) & 0xff);
    }
    static void Le32(Bytes& b, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back((v >> (8 * i)) & 0xff);
    }
    void PageSpec(int paper, int pageNumber, int copies = 1, int tray = 0)
    {
        // Six bytes here and four 16-bit fields make 14, which Record brings to the 18 the decoder
        // insists on.
        Bytes f = {static_cast<std::uint8_t>(paper), 7, 60, 60, static_cast<std::uint8_t>(tray), 0};
        Le16(f, copies);
        Le16(f, 0);
        Le16(f, 0);
        Le16(f, pageNumber);
        Record(0x12, f);
    }
    // A page of width x height pixels at `bits` bits a pixel, rows packed.
    void Page(int pageNumber, int width, int height, int bits, const Bytes& rows,
              bool blank = false)
    {
        PageSpec(1, pageNumber);
        Record(0x19, {static_cast<std::uint8_t>(blank ? 1 : 0), 0, 0});
        Bytes h = {0, static_cast<std::uint8_t>((bits == 2 ? 1 : 0) | 4 | 0x20)};
        Le16(h, width);
        Le16(h, height);
        Le16(h, 0);
        Le16(h, 0);
        Le32(h, 0);
        Record(0x0C, h);
        const std::size_t rowBytes = (std::size_t(width) * bits + 7) / 8;
        // Bands hold 256 lines and the last one takes the rest; b counts them from 0, as the
        // decoder checks.
        for (int b = 0, y = 0; y < height; ++b, y += 256) {
            const int lines = std::min(256, height - y);
            const Bytes band = EncodeBand(rows.data() + rowBytes * y, width * bits, lines);
            // The fields add up to 44 bytes, so the record has the required 48. Width lands at
            // byte 7, the two line counts at 11 and 15, and the two data lengths at 23 and 27.
            Bytes f = {0, 0, 1, 0};
            Le32(f, width);
            Le32(f, lines);
            Le32(f, lines);
            f.insert(f.end(), {0, 0, 3, 0x58});
            Le32(f, band.size());
            Le32(f, band.size());
            f.insert(f.end(), 5, 0);
            f.insert(f.end(), {static_cast<std::uint8_t>(b), 0, 0, 3});
            f.insert(f.end(), 7, 0);
            Record(0x1A, f);
            // The coded data follows its record raw, outside the record's length and checksum.
            data.insert(data.end(), band.begin(), band.end());
        }
        Record(0x18, {});
    }
};

Bytes Pattern(int width, int height, int bits)
{
    const std::size_t rowBytes = (std::size_t(width) * bits + 7) / 8;
    Bytes rows(rowBytes * height);
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < rowBytes; ++i)
            rows[y * rowBytes + i] =
                static_cast<std::uint8_t>((y * 31 + i * 7) ^ (y % 5 ? 0 : 0xff));
    // Padding bits beyond the width stay clear, as the encoder's rows do.
    const int used = (width * bits) % 8;
    // For 45 pixels at 1 bit, 5 bits of the last byte are used, so the mask is 0xF8.
    if (used)
        for (int y = 0; y < height; ++y)
            rows[y * rowBytes + rowBytes - 1] &= static_cast<std::uint8_t>(0xff << (8 - used));
    return rows;
}

TEST(GdiDecode, RebuildsAOneBitPageOfTwoBandsAndReadsTheJob)
{
    StreamBuilder s;
    s.Text("\033%-12345X@PJL\r\n@PJL JOBOWNER=host\r\n@PJL ENTER LANGUAGE=PL\r\n");
    // The id is sent lowest byte first, so 4, 3, 2, 1 reads back as 0x01020304.
    s.Record(0x11, {0x38, 4, 3, 2, 1});
    s.data.insert(s.data.end(), {0, 0});
    s.Record(0x15, {7});
    const Bytes rows = Pattern(45, 300, 1);
    // A width of 45 leaves padding bits in each row, and 300 lines force a second, shorter band.
    s.Page(1, 45, 300, 1, rows);
    s.Record(0x17, {});
    s.Text("\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X\r\n");

    const gdidecode::Job job = gdidecode::Decode(s.data);
    ASSERT_EQ(job.error, "");
    EXPECT_EQ(job.jobFlags, 0x38);
    EXPECT_EQ(job.jobId, 0x01020304u);
    EXPECT_EQ(job.density, 7);
    EXPECT_EQ(job.zeroFillers, 1);
    EXPECT_TRUE(job.endsWithCrLf);
    ASSERT_EQ(job.pages.size(), 1u);
    const gdidecode::Page& p = job.pages[0];
    EXPECT_EQ(p.bands, 2);
    EXPECT_EQ(p.spec.resX, 600);
    EXPECT_EQ(p.bitsPerPixel, 1);
    EXPECT_EQ(p.bits, rows);
    // Entry 0 is the "UEL" that opens the stream. The CR LF after the last one sets a flag and
    // adds no entry.
    EXPECT_EQ(job.pjl[1], "@PJL");
    EXPECT_EQ(job.pjl[2], "@PJL JOBOWNER=host");
    EXPECT_EQ(job.pjl.back(), "UEL");
    EXPECT_EQ(job.Sequence(true), "1 R");
}

TEST(GdiDecode, TwoBitPageIsCodedWithTwiceTheBitsOfItsPixelWidth)
{
    StreamBuilder s;
    const Bytes rows = Pattern(21, 9, 2);
    s.Page(1, 21, 9, 2, rows);
    const gdidecode::Job job = gdidecode::Decode(s.data);
    ASSERT_EQ(job.error, "");
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].bitsPerPixel, 2);
    EXPECT_EQ(job.pages[0].width, 21);
    EXPECT_EQ(job.pages[0].bits, rows);
    // The leftmost pixel sits in the top two bits of the first byte.
    EXPECT_EQ(job.pages[0].Pixel(0, 0), rows[0] >> 6);
}

TEST(GdiDecode, SequenceShowsManualDuplexStopAndBlankPages)
{
    StreamBuilder s;
    const Bytes rows(2 * 3, 0);
    s.Page(1, 16, 3, 1, rows);
    s.Page(3, 16, 3, 1, rows);
    s.Record(0x1B, {});
    // Its page number is 4, but the dots value of 1 makes the sequence show "B".
    s.Page(4, 16, 3, 1, rows, true);
    s.Page(2, 16, 3, 1, rows);
    const gdidecode::Job job = gdidecode::Decode(s.data);
    ASSERT_EQ(job.error, "");
    EXPECT_EQ(job.Sequence(), "1 3 M B 2");
}

struct BadCase
{
    const char* name;
    std::size_t offset; // byte to change (from the end when `fromEnd`)
    bool fromEnd;
    int delta;
    std::size_t cut; // bytes dropped from the end
    const char* expect;
};
class GdiDecodeBad : public ::testing::TestWithParam<BadCase>
{};
TEST_P(GdiDecodeBad, StopsWithAReason)
{
    StreamBuilder s;
    s.Page(1, 16, 3, 1, Bytes(2 * 3, 0x5a));
    Bytes d = s.data;
    const BadCase& c = GetParam();
    // The change is made before the cut, so offsets refer to the whole stream. The sum wraps at
    // 256.
    if (c.delta) {
        const std::size_t at = c.fromEnd ? d.size() - c.offset : c.offset;
        d[at] = static_cast<std::uint8_t>(d[at] + c.delta);
    }
    d.resize(d.size() - c.cut);
    const gdidecode::Job job = gdidecode::Decode(d);
    EXPECT_NE(job.error.find(c.expect), std::string::npos) << job.error;
}
// Byte 5 lies inside the page specification, so changing it breaks that checksum. Cutting 4 bytes
// removes just the end-of-page record, while 6 also takes the last two bytes of band data. Adding
// 0x30 to the first byte turns the lead 0x0B into 0x3B, which starts nothing the parser knows.
INSTANTIATE_TEST_SUITE_P(
    Streams, GdiDecodeBad,
    ::testing::Values(BadCase{"Checksum", 5, false, 1, 0, "checksum"},
                      BadCase{"CutInsideBand", 0, false, 0, 6, "cut short"},
                      BadCase{"NoEndOfPage", 0, false, 0, 4, "ends inside a page"},
                      BadCase{"StrayByte", 0, false, 0x30, 0, "unexpected byte"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GdiDecode, PngShowsTonerAsBlack)
{
    StreamBuilder s;
    Bytes rows = {0x80, 0x00, 0x00, 0x01}; // 16 x 2: top-left and bottom-right pixels black
    s.Page(1, 16, 2, 1, rows);
    const gdidecode::Job job = gdidecode::Decode(s.data);
    ASSERT_EQ(job.error, "");
    char dir[] = "/tmp/gdidec_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/p.png";
    std::string error;
    ASSERT_TRUE(gdidecode::WritePagePng(job.pages[0], path, &error)) << error;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
    // The format must be set before the buffer is sized, because PNG_IMAGE_SIZE depends on it.
    img.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, px.data(), 0, nullptr));
    ASSERT_EQ(img.width, 16u);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 255);
    // Rows are 16 bytes long, so index 31 is the last pixel of the second row.
    EXPECT_EQ(px[31], 0);
    ::unlink(path.c_str());
    ::rmdir(dir);
}

} // namespace
