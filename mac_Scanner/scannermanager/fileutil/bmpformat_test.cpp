/*
 * Saves small raw pages as BMP and checks them twice: header fields and first pixel straight from
 * the file's bytes, then the whole picture through the image reader. Further tests cover pages
 * whose numbers do not fit their data, and what happens when a regular file or a FIFO already lies
 * at the path. The fixture supplies a temporary folder and removes it after each test.
 */
#include "mac_Scanner/scannermanager/fileutil/bmpformat.h"

#include "mac_Scanner/scannermanager/fileutil/fileutil.h"
#include "platform/imageio/imageio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<std::uint8_t> Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Joins four bytes, lowest first, as unsigned values, so that a high top byte is not shifted into
// the sign of an int. FD FF FF FF gives -3. The caller makes sure that at + 3 lies inside the
// vector.
std::int32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::int32_t>(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
                                     std::uint32_t(b[at + 2]) << 16 |
                                     std::uint32_t(b[at + 3]) << 24);
}

class SaveBmp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/bmpformat_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { api_rmdir(m_dir); }
    std::string m_dir;
};

TEST_F(SaveBmp, EachDepthGetsItsHeaderPaletteAndRowOrder)
{
    struct Row
    {
        int bits;
        int offset;
        vx::imageio::PixelFormat format;
    };
    for (const Row& r : {Row{1, 62, vx::imageio::PixelFormat::Bilevel},
                         Row{8, 1078, vx::imageio::PixelFormat::Gray8},
                         Row{24, 54, vx::imageio::PixelFormat::Rgb8}}) {
        // 13 x 3 pixels, rows padded to 48 bytes, every byte distinct per row.
        const int width = 13, height = 3, bpr = 48;
        std::vector<unsigned char> pixels(bpr * height);
        // 37 is odd, so all 144 bytes differ, the row padding included. A wrong row, a wrong
        // offset or copied padding does not go unnoticed.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 37 + 11);
        ImageFormat_rawImageStruct raw;
        raw.data = pixels.data();
        raw.width = width;
        raw.height = height;
        raw.bytesPerRow = bpr;
        raw.length = static_cast<std::int64_t>(pixels.size());
        raw.resolution = 200;
        raw.bitsPerPixel = r.bits;
        for (int flag : {0, 1}) {
            const std::string path =
                m_dir + "/p" + std::to_string(r.bits) + "_" + std::to_string(flag) + ".bmp";
            ASSERT_EQ(saveImageFormat_bmp(path, &raw, flag), 0);
            const std::vector<std::uint8_t> bmp = Read(path);
            // An assertion that stops the test, because the header reads below index the vector
            // without a check.
            ASSERT_GT(bmp.size(), 54u);
            EXPECT_EQ(Le32(bmp, 10), r.offset);
            EXPECT_EQ(bmp[28], r.bits);
            EXPECT_EQ(Le32(bmp, 22), flag == 0 ? -height : height);
            EXPECT_EQ(Le32(bmp, 38), 7874); // 200 / 0.0254
            EXPECT_EQ(Le32(bmp, 42), 7874);
            // For 13 pixels this is 4, 16 and 40 bytes at 1, 8 and 24 bits, giving files of 74,
            // 1126 and 174 bytes.
            const int stride = ((width * r.bits + 31) / 32) * 4;
            EXPECT_EQ(bmp.size(), std::size_t(r.offset + stride * height));
            // First stored pixel: the top row's first pixel either way (rows go
            // in the image's order; the flag only sets the height's sign);
            // colour in blue, green, red order.
            const unsigned char* first = pixels.data();
            if (r.bits == 24) {
                // The first source pixel is 11, 48, 85, so the file has to begin its pixel data
                // with 85 and have 11 two bytes later.
                EXPECT_EQ(bmp[r.offset + 0], first[2]);
                EXPECT_EQ(bmp[r.offset + 2], first[0]);
            } else {
                EXPECT_EQ(bmp[r.offset], first[0]);
            }
            // And the whole picture comes back through the image source,
            // turned over where the positive height says bottom-up.
            vx::imageio::Image back;
            std::string error;
            ASSERT_TRUE(vx::imageio::ReadImage(path, &back, &error)) << error;
            EXPECT_EQ(back.format, r.format);
            // 7874 pixels per metre is 199.9996 dpi, so an exact 200 needs a reader that rounds.
            EXPECT_EQ(back.dpiX, 200.0);
            const std::size_t packed = vx::imageio::PackedRowBytes(r.format, width);
            for (int y = 0; y < height; ++y) {
                for (std::size_t i = 0; i < packed; ++i) {
                    std::uint8_t want = pixels[std::size_t(y) * bpr + i];
                    // The mask 0xF8 keeps the top five bits. The three below belong to no pixel,
                    // and the source has arbitrary values there.
                    if (r.bits == 1 && i == packed - 1)
                        want &= 0xF8; // 13 pixels: 5 in the last byte
                    // With the flag set, stored row 0 is shown as row 2, row 1 stays and row 2 is
                    // shown as row 0.
                    const int shownRow = flag == 0 ? y : height - 1 - y;
                    std::uint8_t got = back.pixels[std::size_t(shownRow) * back.bytesPerRow + i];
                    if (r.bits == 1 && i == packed - 1)
                        got &= 0xF8;
                    // Stops at the first difference instead of reporting every byte that follows
                    // it.
                    ASSERT_EQ(got, want) << r.bits << " bits, row " << y << " byte " << i;
                }
            }
        }
    }
}

TEST_F(SaveBmp, RefusesPagesThatDoNotFitTheirDataAndUnwritablePaths)
{
    std::vector<unsigned char> pixels(100 * 10);
    ImageFormat_rawImageStruct raw;
    raw.data = pixels.data();
    raw.width = 100;
    raw.height = 10;
    raw.bytesPerRow = 100;
    raw.length = 100 * 10;
    raw.resolution = 300;
    raw.bitsPerPixel = 8;
    EXPECT_EQ(saveImageFormat_bmp(m_dir + "/ok.bmp", &raw, 0), 0);

    // The variants are copies of the accepted page that share its pixels, each with one field
    // changed, so a refusal can be put down to that field.
    ImageFormat_rawImageStruct shortData = raw;
    // One byte less than 10 rows of 100.
    shortData.length = 100 * 10 - 1;
    EXPECT_EQ(saveImageFormat_bmp(m_dir + "/short.bmp", &shortData, 0), -1);
    ImageFormat_rawImageStruct narrowRows = raw;
    narrowRows.bitsPerPixel = 24; // 300 bytes a row needed, 100 given
    EXPECT_EQ(saveImageFormat_bmp(m_dir + "/narrow.bmp", &narrowRows, 0), -1);
    ImageFormat_rawImageStruct oddDepth = raw;
    // 16 bits would also need wider rows, but the depth itself is refused first.
    oddDepth.bitsPerPixel = 16;
    EXPECT_EQ(saveImageFormat_bmp(m_dir + "/odd.bmp", &oddDepth, 0), -1);
    EXPECT_EQ(saveImageFormat_bmp(m_dir + "/x.bmp", nullptr, 0), -1);
    EXPECT_EQ(saveImageFormat_bmp(m_dir + "/missing/x.bmp", &raw, 0), -1);
    // The refusal comes before the file is opened, so nothing may be left at the path.
    EXPECT_EQ(::access((m_dir + "/short.bmp").c_str(), F_OK), -1);
}

TEST_F(SaveBmp, WritesOverARegularFileButNeverWaitsOnAFifo)
{
    std::vector<unsigned char> pixels(16 * 4, 0x80);
    ImageFormat_rawImageStruct raw;
    raw.data = pixels.data();
    raw.width = 16;
    raw.height = 4;
    raw.bytesPerRow = 16;
    raw.length = std::int64_t(pixels.size());
    raw.resolution = 300;
    raw.bitsPerPixel = 8;
    // The panel scan writes into the file it made for the page beforehand.
    const std::string made = m_dir + "/made.bmp";
    {
        std::ofstream out(made);
        // Longer than the BMP that replaces it, so old content left behind the new pixels would
        // show in the size. The enclosing block closes the stream before the page is saved.
        out << std::string(5000, 'x');
    }
    ASSERT_EQ(saveImageFormat_bmp(made, &raw, 0), 0);
    struct stat st
    {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    // 1142 bytes: rows of 16 gray pixels already end on a 4-byte boundary and need no padding.
    EXPECT_EQ(st.st_size, 1078 + 16 * 4);

    const std::string fifo = m_dir + "/fifo.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Nobody has the FIFO open for reading, so an ordinary open for writing would wait here for a
    // reader.
    EXPECT_EQ(saveImageFormat_bmp(fifo, &raw, 0), -1); // returns at once
}

} // namespace
