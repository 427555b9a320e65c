// The twainhost program as a user runs it, against the test data sources:
// the list, scans into PNG and TIFF files that libpng and libtiff read back
// pixel for pixel, and its exit status for each way a scan can end.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/twain/testsource/testsource.h"

namespace {

constexpr int kWidth = 45, kHeight = 23;

// Each test gets an empty output folder of its own. The program runs as a child process and learns
// the folder of data sources from the environment set here.
class TwainhostProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X's, so this must be a writable array, and
        // m_out can be set only afterwards.
        char pattern[] = "/tmp/twainhost.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_out = pattern;
        ::setenv("VX_TWAIN_SOURCES", VX_TWAIN_TEST_SOURCES, 1);
    }
    // GoogleTest calls this after a failed assertion too, so the folder and the variable do not
    // leak into the next test.
    void TearDown() override
    {
        ::unsetenv("VX_TWAIN_SOURCES");
        std::system(("rm -rf '" + m_out + "'").c_str());
    }
    vx::process::RunResult Run(std::vector<std::string> args)
    {
        // args is this function's own copy. The program's path goes first, as argv[0].
        args.insert(args.begin(), VX_TWAINHOST);
        return vx::process::RunArgv(args);
    }
    std::string m_out;
};

// A file that could not be read leaves all sizes 0, so a test's check of width or channels fails
// before it indexes pixels.
struct Raster
{
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> pixels; // 8 bits a sample, rows packed
};

Raster ReadPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Raster r;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return r;
    // The file's own format decides the number of channels, so the tests can tell a gray file from
    // a colour one. The format is set before PNG_IMAGE_SIZE, which depends on it: 45x23 gives 1035
    // bytes in gray and 3105 in colour.
    const bool colour = image.format & PNG_FORMAT_FLAG_COLOR;
    image.format = colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    r.width = int(image.width);
    r.height = int(image.height);
    r.channels = colour ? 3 : 1;
    r.pixels.resize(PNG_IMAGE_SIZE(image));
    // The row stride 0 asks libpng for packed rows. After a failure the partly filled raster is
    // dropped.
    if (!png_image_finish_read(&image, nullptr, r.pixels.data(), 0, nullptr))
        r = Raster{};
    return r;
}

// A bilevel TIFF as 0 (black) and 255 (white), with its compression.
Raster ReadBilevelTiff(const std::string& path, int* compression)
{
    Raster r;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return r;
    std::uint32_t w = 0, h = 0;
    // TIFFGetField leaves a variable alone when the tag is absent, so these zeros stand for
    // missing tags.
    std::uint16_t bits = 0, photometric = 0, comp = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &comp);
    *compression = comp;
    // Any other depth returns an empty raster, so a page written as gray fails the test's width
    // check.
    if (bits == 1) {
        r.width = int(w);
        r.height = int(h);
        r.channels = 1;
        std::vector<std::uint8_t> line(TIFFScanlineSize(tif));
        for (std::uint32_t y = 0; y < h; ++y) {
            TIFFReadScanline(tif, line.data(), y, 0);
            for (std::uint32_t x = 0; x < w; ++x) {
                bool bit = (line[x / 8] >> (7 - x % 8)) & 1;
                // With this photometric a 0 bit means white, so the bit is turned round to make 1
                // white in either kind of file.
                if (photometric == PHOTOMETRIC_MINISWHITE)
                    bit = !bit;
                r.pixels.push_back(bit ? 255 : 0);
            }
        }
    }
    TIFFClose(tif);
    return r;
}

// A final newline adds no empty line, but an empty line in the middle is kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a further newline end is npos, and substr cuts the huge length down to the rest
        // of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

TEST_F(TwainhostProgram, ListsTheDataSources)
{
    const auto run = Run({"--list"});
    ASSERT_TRUE(run.Succeeded()) << run.status;
    const auto lines = Lines(run.output);
    ASSERT_EQ(lines.size(), 3u) << run.output;
    EXPECT_EQ(lines[0], "VX Test Source\tVX Tests\ttest 1.0\tprotocol 1.9");
    // 18 characters are the name and its tab, so the name must match in full while the other
    // fields are left open.
    EXPECT_EQ(lines[1].substr(0, 18), "Other Test Source\t");
    EXPECT_EQ(lines[2].substr(0, 20), "Closing Test Source\t");
}

TEST_F(TwainhostProgram, GrayPagesBecomePngFilesWithTheSourcesPixels)
{
    // The scan folder does not exist yet, so the program has to create it.
    const auto run = Run({"--source", "Other Test Source", "--mode", "gray", "--res", "150",
                          "--out", m_out + "/scan"});
    ASSERT_EQ(run.status, 0) << run.output;
    // One line for each of this source's three pages.
    EXPECT_EQ(Lines(run.output).size(), 3u);
    EXPECT_NE(run.output.find("page-001.png\t45x23\t8 bits\t150 dpi"), std::string::npos)
        << run.output;
    for (int page = 1; page <= 3; ++page) {
        const Raster r = ReadPng(m_out + "/scan/page-00" + std::to_string(page) + ".png");
        ASSERT_EQ(r.width, kWidth) << page;
        ASSERT_EQ(r.height, kHeight);
        ASSERT_EQ(r.channels, 1);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                wrong += r.pixels[y * kWidth + x] != vxtestsource::Sample(1, page, x, y, 0);
        EXPECT_EQ(wrong, 0) << page;
    }
}

TEST_F(TwainhostProgram, ColourThroughSmallHandleBuffers)
{
    // 300 bytes hold two colour rows of 136, so a page arrives in many pieces. Page 2 is checked
    // because it also depends on the first page having been ended properly.
    const auto run = Run({"--buffer", "300", "--handle", "--mode", "color", "--out", m_out});
    ASSERT_EQ(run.status, 0) << run.output;
    const Raster r = ReadPng(m_out + "/page-002.png");
    ASSERT_EQ(r.channels, 3);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                wrong += r.pixels[(y * kWidth + x) * 3 + c] != vxtestsource::Sample(2, 2, x, y, c);
    EXPECT_EQ(wrong, 0);
}

TEST_F(TwainhostProgram, BlackAndWhitePagesStayBilevelInTiff)
{
    const auto run = Run({"--mode", "bw", "--format", "tiff", "--out", m_out});
    ASSERT_EQ(run.status, 0) << run.output;
    int compression = 0;
    const Raster r = ReadBilevelTiff(m_out + "/page-001.tif", &compression);
    ASSERT_EQ(r.width, kWidth);
    // CCITT Group 4 codes bilevel images only.
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            wrong += (r.pixels[y * kWidth + x] == 255) != vxtestsource::White(1, x, y);
    EXPECT_EQ(wrong, 0);
}

TEST_F(TwainhostProgram, ASourceEndingWithoutAPageExitsThree)
{
    const auto run = Run({"--source", "Closing Test Source", "--out", m_out});
    EXPECT_EQ(run.status, 3);
}

TEST_F(TwainhostProgram, AnExistingPageFileIsNeverReplaced)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program starts.
    std::ofstream(m_out + "/page-001.png") << "mine";
    // The shell is needed for 2>&1, which brings the error message into run.output whichever
    // stream it was written to.
    const auto run = vx::process::RunArgv(
        {"/bin/sh", "-c", std::string(VX_TWAINHOST) + " --out '" + m_out + "' 2>&1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("exists already"), std::string::npos) << run.output;
    std::ifstream in(m_out + "/page-001.png");
    std::string content;
    in >> content;
    // The exit status alone would not show that the old content survived.
    EXPECT_EQ(content, "mine");
}

TEST_F(TwainhostProgram, AMissingSourceExitsTwo)
{
    EXPECT_EQ(Run({"--source", "No Such Source", "--out", m_out}).status, 2);
    ::setenv("VX_TWAIN_SOURCES", (m_out + "/none").c_str(), 1);
    EXPECT_EQ(Run({"--out", m_out}).status, 2);
}

TEST_F(TwainhostProgram, UsageErrorsExitOne)
{
    // An unknown mode, an unknown format, a resolution of zero, one that is no number, an option
    // without its value and an unknown option. The first element names its type so that the list's
    // type can be deduced.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--mode", "sepia"},
                                                 {"--format", "gif"},
                                                 {"--res", "0"},
                                                 {"--res", "abc"},
                                                 {"--buffer"},
                                                 {"--bogus"}}) {
        EXPECT_EQ(Run(args).status, 1) << args[0];
    }
    EXPECT_EQ(Run({"--help"}).status, 0);
}

} // namespace
