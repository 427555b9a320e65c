/*
 * Exercises the page saver from raw scanner page to finished file. The fixture writes synthetic
 * raw pages into a temporary folder, hands the saver a fixed clock plus callbacks that record its
 * log and the files it opens, and then reads the results back with libjpeg, libtiff, libpng and
 * command line tools. Because the clock stands still in UTC, file names can be predicted to the
 * last digit. The tests share one pattern: set the job, for a merge reserve its name with
 * getSavePath, save, then check both the destination folder and what is left in the temporary one.
 */
#include "mac_Scanner/panelscan/pagefiles.h"

#include "mac_Scanner/panelscan/testutil.h"
#include "mac_Scanner/scannermanager/fileutil/ziptest.h"
#include "platform/imageio/testrun.h"

#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

// libjpeg is a C library, so its functions need C linkage here, whether or not the installed
// header declares that itself.
extern "C"
{
#include <jpeglib.h>
}

namespace {

using pagetest::List;
using pagetest::ReadText;

// 09:30:05 on 31 January 2024, UTC.
constexpr std::time_t kMoment = 1706693405;

// Holds the state that the saver's callbacks write to. The savers a test makes point back into
// this object, so they must not outlive it.
class PageFiles : public pagetest::RootedTest
{
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the time zone change sits inside
        // its set-up and clean-up.
        RootedTest::SetUp();
        // The value is copied into a string before setenv runs, because setenv may invalidate the
        // pointer that getenv returned.
        const char* tz = std::getenv("TZ");
        m_oldTz = tz ? tz : "";
        // Tells an unset TZ from one set to an empty string; m_oldTz is empty in both cases, but
        // they have to be restored differently.
        m_hadTz = tz != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so a TZ left at UTC would carry over into
        // tests that run later.
        if (m_hadTz)
            ::setenv("TZ", m_oldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        RootedTest::TearDown();
    }

    PanelPageFiles MakeSaver()
    {
        // The callbacks capture the fixture, not copies of its values. Savers made in one test
        // therefore share a log and an opened list, and a change to m_now is seen by savers that
        // already exist.
        return PanelPageFiles(
            [this](vx::LogLevel, std::string_view line) { m_log += std::string(line) + "\n"; },
            [this] { return m_now; },
            [this](const std::string& path) { m_opened.push_back(path); });
    }

    // A raw page file as the scanner library leaves it: rows bytesPerRow
    // apart (one spare byte a row), a frame and a ramp so the picture shows.
    ScannedPage MakePage(int index, int width, int height, int dpi, int colorType)
    {
        // Bits per pixel: colour type 0 is one-bit, 1 is 8-bit grey, and any other value gives
        // 24-bit colour.
        const int bits = colorType == 0 ? 1 : colorType == 1 ? 8 : 24;
        ScannedPage page;
        page.filename = m_tmp + "/image_cache_" + std::to_string(index) + ".raw";
        page.width = width;
        page.height = height;
        // Rounds the row up to whole bytes and adds the spare one. A one-bit row 45 pixels wide
        // takes (45 + 7) / 8 = 6 bytes, so rows lie 7 apart; a saver that took rows as packed
        // would show a slanted picture.
        page.bytesPerRow = (width * bits + 7) / 8 + 1;
        page.length = std::int64_t(page.bytesPerRow) * height;
        page.resolution = dpi;
        page.colorType = colorType;
        std::string data(std::size_t(page.length), '\0');
        // The top two and bottom two rows are 0. Elsewhere the value depends on column, row and
        // page: byte 3 of row 4 on page 1 is 15 + 4 + 40 = 59. The index term keeps pages of one
        // job from being identical.
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < page.bytesPerRow; ++i)
                data[std::size_t(y) * page.bytesPerRow + i] = static_cast<char>(
                    y < 2 || y >= height - 2 ? 0 : (i * 5 + y + index * 40) & 0xFF);
        // EXPECT and not ASSERT, since a fatal GoogleTest assertion cannot be used in a function
        // that returns a value.
        EXPECT_EQ(api_writefile(page.filename, data), 0);
        return page;
    }

    // What the temporary folder holds besides the raw page files.
    std::vector<std::string> TempLeftovers()
    {
        // The length test comes before compare, because size() - 4 would wrap around for a shorter
        // name. Such a short name counts as a leftover.
        std::vector<std::string> rest;
        for (const std::string& n : List(m_tmp))
            if (n.size() < 4 || n.compare(n.size() - 4, 4, ".raw") != 0)
                rest.push_back(n);
        return rest;
    }

    std::string Name(const char* number, const char* ext)
    {
        // The stamp is kMoment written as year, month, day, hour, minute and second, so this
        // matches only while m_now is unchanged. The number is passed as text to let a test ask
        // for four digits.
        return m_dest + "/img-240131093005-" + number + "." + ext;
    }

    // Read by the saver's clock callback on each call; a test moves time by assigning to it.
    std::time_t m_now = kMoment;
    // Lines from the saver, one per row. Several assertions print it, so that a failed save
    // explains itself.
    std::string m_log;
    // Paths the saver asked to have opened, in order. Nothing is really opened.
    std::vector<std::string> m_opened;
    std::string m_oldTz;
    bool m_hadTz = false;
};

// With the clock standing still, the stamp cannot tell the two pages apart, so the running number
// has to.
TEST_F(PageFiles, TwoPagesInOneSecondGetConsecutiveNumbers)
{
    PanelPageFiles saver = MakeSaver();
    saver.job.destPath = m_dest;
    saver.job.fileType = kPanelJpeg;
    saver.job.openImage = true;
    ASSERT_EQ(saver.saveScanedImage(MakePage(0, 40, 30, 100, 1)), 0);
    ASSERT_EQ(saver.saveScanedImage(MakePage(1, 40, 30, 100, 2)), 0);
    EXPECT_EQ(List(m_dest),
              (std::vector<std::string>{"img-240131093005-001.jpg", "img-240131093005-002.jpg"}));
    // For single-page jobs with openImage set, each saved file is opened, in the order of saving.
    EXPECT_EQ(m_opened, (std::vector<std::string>{Name("001", "jpg"), Name("002", "jpg")}));
    EXPECT_NE(m_log.find("scaned a image:" + m_tmp + "/image_cache_0.raw"), std::string::npos);
    EXPECT_TRUE(TempLeftovers().empty());
    // A second later the numbers start again.
    m_now += 1;
    // The clock is asked again on this call, so the stamp moves from 05 to 06 seconds.
    EXPECT_EQ(saver.getSavePath(m_dest, kPanelPdf), m_dest + "/img-240131093006-001.pdf");
}

TEST_F(PageFiles, TakenNumbersFoldersAndLinksAreSkippedAndTheNameIsReserved)
{
    PanelPageFiles saver = MakeSaver();
    for (const char* n : {"001", "002", "003"})
        ASSERT_EQ(api_writefile(Name(n, "pdf"), "taken"), 0);
    // A folder with the wanted name blocks the number just as a file does.
    ASSERT_EQ(api_mkdir(Name("004", "pdf")), 0);
    // This link points nowhere. A check that follows links would report the name as free, so the
    // saver has to look at the link itself.
    ASSERT_EQ(::symlink("/nonexistent", Name("005", "pdf").c_str()), 0);
    const std::string path = saver.getSavePath(m_dest, kPanelPdf);
    EXPECT_EQ(path, Name("006", "pdf"));
    // Reserved: another saver (another program) choosing now gets the next.
    struct stat st
    {};
    // lstat does not follow links, so this proves that the reserved name is a regular file of its
    // own.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The new saver shares no record of taken numbers with the first one; what makes it pass over
    // 006 is the placeholder on disk.
    EXPECT_EQ(MakeSaver().getSavePath(m_dest, kPanelPdf), Name("007", "pdf"));
    // Numbers are counted per extension: the names with pdf taken so far do not hold back 001 for
    // jpg.
    EXPECT_EQ(saver.getSavePath(m_dest, 9), Name("001", "jpg")); // unknown index: "jpg"
    // With no folder to reserve a name in, the result is an empty string, which callers can test
    // for.
    EXPECT_EQ(saver.getSavePath(m_root + "/absent", kPanelPdf), "");
}

TEST_F(PageFiles, NumbersGrowPastThreeDigits)
{
    PanelPageFiles saver = MakeSaver();
    // Takes 001 to 999 with empty files. An empty file still counts as taken, as it must when
    // placeholders are empty too.
    for (int n = 1; n <= 999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d", n);
        ASSERT_EQ(api_writefile(Name(name, "png"), ""), 0);
    }
    // Three digits are a minimum width, not a limit: the number after 999 is written in full.
    EXPECT_EQ(saver.getSavePath(m_dest, kPanelPng), Name("1000", "png"));
}

// Single-format jobs, one file per page, read back by the format's own reader.
struct FormatCase
{
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters, digits or underscores.
    const char* name;
    int format;
    // Same meaning as in MakePage: 0 one-bit, 1 grey, 2 colour.
    int colorType;
};

// Adds a parameter to the common fixture, so these cases run with the same fixed clock, folders
// and callbacks.
class SinglePage : public PageFiles, public ::testing::WithParamInterface<FormatCase>
{};

// Saves one page per case and looks at the file through a reader for that format. The expected
// depth follows from the colour type, so one body serves the whole table.
TEST_P(SinglePage, RealReaderSeesSizeDepthAndResolution)
{
    const FormatCase c = GetParam();
    PanelPageFiles saver = MakeSaver();
    saver.job.destPath = m_dest;
    saver.job.fileType = c.format;
    // A width of 45 is awkward on purpose for row handling: in one-bit form the last byte of a row
    // is only partly used, and in colour a row has 135 bytes, which BMP pads to 136.
    const ScannedPage page = MakePage(0, 45, 33, 200, c.colorType);
    ASSERT_EQ(saver.saveScanedImage(page), 0) << m_log;
    const std::string path = Name("001", PanelPageFiles::Extension(c.format));
    ASSERT_EQ(List(m_dest).size(), 1u);
    const int bits = c.colorType == 0 ? 1 : c.colorType == 1 ? 8 : 24;

    switch (c.format) {
    case kPanelJpeg: {
        const std::string bytes = ReadText(path);
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        // jpeg_mem_src keeps the pointer and copies nothing, so bytes has to live until the
        // decompressor is destroyed.
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
        EXPECT_EQ(cinfo.image_width, 45u);
        EXPECT_EQ(cinfo.image_height, 33u);
        // JPEG has no one-bit form, so a black and white page is expected as a single grey
        // component, like a grey page.
        EXPECT_EQ(cinfo.num_components, bits == 24 ? 3 : 1);
        EXPECT_EQ(cinfo.X_density, 200);
        // Unit 1 means dots per inch; without it the density of 200 would be just an aspect ratio.
        EXPECT_EQ(cinfo.density_unit, 1);
        jpeg_destroy_decompress(&cinfo);
        break;
    }
    case kPanelTiff: {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        EXPECT_EQ(TIFFNumberOfDirectories(tif), 1);
        // TIFFGetField takes variable arguments, so the compiler does not check these types. They
        // must match what libtiff stores through the pointer: 32 bits for the width, 16 for the
        // next three, a float for the resolution.
        std::uint32_t w = 0;
        std::uint16_t bps = 0, spp = 0, compression = 0;
        float xres = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        EXPECT_EQ(w, 45u);
        // Depth is samples times bits: 1 x 1 for black and white, 1 x 8 for grey, 3 x 8 = 24 for
        // colour.
        EXPECT_EQ(bps * spp, bits);
        // CCITT Group 4 codes only one-bit pictures, so grey and colour pages need another method.
        EXPECT_EQ(compression, bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
        EXPECT_FLOAT_EQ(xres, 200.0f);
        TIFFClose(tif);
        break;
    }
    case kPanelBmp: {
        const std::string bmp = ReadText(path);
        // The two BMP headers take 14 + 40 = 54 bytes. Checking the size first also keeps the
        // index below inside the string.
        ASSERT_GT(bmp.size(), 54u);
        // Byte 28 is the low byte of the bit count in the BMP header.
        EXPECT_EQ(static_cast<unsigned char>(bmp[28]), bits);
        vx::imageio::Image back;
        std::string error;
        ASSERT_TRUE(vx::imageio::ReadImage(path, &back, &error)) << error;
        EXPECT_EQ(back.width, 45);
        // BMP stores whole pixels per metre. 200 dpi becomes 7874, which is 199.9996 dpi, so the
        // exact match relies on the reader rounding.
        EXPECT_EQ(back.dpiX, 200.0);
        // The page's first row is black: the file's first row is too.
        EXPECT_EQ(back.pixels[0], 0);
        break;
    }
    case kPanelPng: {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        // The simplified libpng interface gives size and colour, but not the resolution or the
        // stored bit depth; the file is opened a second time with the full interface for those.
        ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str()));
        EXPECT_EQ(png.width, 45u);
        EXPECT_EQ(png.height, 33u);
        EXPECT_EQ((png.format & PNG_FORMAT_FLAG_COLOR) != 0, bits == 24);
        png_image_free(&png);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        png_structp rd = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(rd);
        // libpng reports errors by jumping back to this point with a non-zero value, which then
        // fails the assertion. It has to stand before the first read call.
        ASSERT_EQ(setjmp(png_jmpbuf(rd)), 0);
        png_init_io(rd, f);
        png_read_info(rd, info);
        png_uint_32 rx = 0, ry = 0;
        int unit = 0;
        EXPECT_TRUE(png_get_pHYs(rd, info, &rx, &ry, &unit));
        // PNG stores pixels per metre: 200 / 0.0254 = 7874.02, kept as 7874.
        EXPECT_EQ(rx, 7874u); // 200 dpi
        EXPECT_EQ(png_get_bit_depth(rd, info), bits == 1 ? 1 : 8);
        png_destroy_read_struct(&rd, &info, nullptr);
        std::fclose(f);
        break;
    }
    case kPanelPdf: {
        EXPECT_EQ(vx::testrun::Run({"qpdf", "--check", path}).status, 0);
        const auto sizes = vx::testrun::MutoolPageSizes(path);
        ASSERT_EQ(sizes.size(), 1u);
        // PDF sizes are in points, 72 to the inch: 45 pixels at 200 dpi make 16.2 points and 33
        // make 11.88.
        EXPECT_NEAR(sizes[0].first, 45 * 72.0 / 200, 0.01);
        EXPECT_NEAR(sizes[0].second, 33 * 72.0 / 200, 0.01);
        break;
    }
    }
    EXPECT_TRUE(TempLeftovers().empty());
    EXPECT_EQ(List(m_dest).size(), 1u); // no temporary name left beside it
}

// The closing lambda names each case after its first field, so a failure shows as JpegGray and not
// as a bare index.
INSTANTIATE_TEST_SUITE_P(
    Formats, SinglePage,
    ::testing::Values(FormatCase{"JpegGray", kPanelJpeg, 1}, FormatCase{"JpegBw", kPanelJpeg, 0},
                      FormatCase{"JpegColour", kPanelJpeg, 2}, FormatCase{"TiffBw", kPanelTiff, 0},
                      FormatCase{"TiffGray", kPanelTiff, 1},
                      FormatCase{"TiffColour", kPanelTiff, 2}, FormatCase{"BmpBw", kPanelBmp, 0},
                      FormatCase{"BmpGray", kPanelBmp, 1}, FormatCase{"BmpColour", kPanelBmp, 2},
                      FormatCase{"PngBw", kPanelPng, 0}, FormatCase{"PngColour", kPanelPng, 2},
                      FormatCase{"PdfGray", kPanelPdf, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageFiles, MergedPdfHoldsEveryPageAtItsSize)
{
    PanelPageFiles saver = MakeSaver();
    // The values are, in order: destination folder, format, merge, open when saved, and the merge
    // path, which is filled in next.
    saver.job = {m_dest, kPanelPdf, true, true, ""};
    saver.job.mSavePath = saver.getSavePath(m_dest, kPanelPdf);
    // Single-page saving stays out of a merge job.
    EXPECT_EQ(saver.saveScanedImage(MakePage(9, 10, 10, 100, 1)), 0);
    // The pages differ in size, resolution and colour type, so a writer that applied the first
    // page's values to the rest would be caught.
    const std::vector<ScannedPage> pages = {
        MakePage(0, 248, 351, 30, 1), MakePage(1, 100, 50, 100, 2), MakePage(2, 248, 351, 30, 0)};
    ASSERT_EQ(saver.saveScanedImages_Merge(true, pages), 0) << m_log;
    const std::string path = Name("001", "pdf");
    // One file alone also proves that the single-page call above, though it returned 0, left
    // nothing here.
    EXPECT_EQ(List(m_dest), std::vector<std::string>{"img-240131093005-001.pdf"});
    const vx::testrun::Result check = vx::testrun::Run({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    const auto sizes = vx::testrun::MutoolPageSizes(path);
    ASSERT_EQ(sizes.size(), 3u);
    // 248 x 72 / 30 = 595.2 and 351 x 72 / 30 = 842.4. The second page, 100 x 50 at 100 dpi, gives
    // 72 and 36.
    EXPECT_NEAR(sizes[0].first, 595.2, 0.01);
    EXPECT_NEAR(sizes[0].second, 842.4, 0.01);
    EXPECT_NEAR(sizes[1].first, 72.0, 0.01);
    EXPECT_NEAR(sizes[1].second, 36.0, 0.01);
    EXPECT_NE(m_log.find("scaned 3 images"), std::string::npos);
    // A merged job opens its one file once, not once per page.
    EXPECT_EQ(m_opened, std::vector<std::string>{path});
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(PageFiles, MergedTiffHoldsEveryPage)
{
    PanelPageFiles saver = MakeSaver();
    const std::string path = m_dest + "/pages.tiff";
    // saveImage takes the path from the caller, with no job and no reserved name. The three pages
    // cover the three colour types in one file.
    ASSERT_EQ(saver.saveImage(path,
                              {MakePage(0, 30, 20, 150, 0), MakePage(1, 30, 20, 150, 1),
                               MakePage(2, 30, 20, 150, 2)},
                              kPanelTiff),
              0);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // Each TIFF page is a directory of its own, so the count of directories is the count of pages.
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 3);
    TIFFClose(tif);
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(PageFiles, MergedOfdAndXpsPackagesReadBack)
{
    // At 20 dpi, 170 pixels are 8.5 inches or 215.9 mm, and 234 are 297.18 mm. The page box
    // expected below is 215 by 297, so the writer drops the fraction and does not round.
    const std::vector<ScannedPage> pages = {MakePage(0, 170, 234, 20, 1),
                                            MakePage(1, 120, 90, 30, 2)};
    for (int format : {kPanelOfd, kPanelXps}) {
        PanelPageFiles saver = MakeSaver();
        saver.job = {m_dest, format, true, false, ""};
        saver.job.mSavePath = saver.getSavePath(m_dest, format);
        ASSERT_EQ(saver.saveScanedImages_Merge(false, pages), 0) << m_log;
        const auto entries = vx::ziptest::ReadZip(saver.job.mSavePath);
        // Without this check, a package that yields no entries would pass the loop below without
        // one comparison in it.
        ASSERT_FALSE(entries.empty());
        if (format == kPanelOfd) {
            int xml = 0;
            for (const auto& e : entries) {
                if (e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".xml") == 0) {
                    // The part is written outside the destination and temporary folders, so it
                    // does not disturb the checks on what they hold.
                    const std::string file = m_root + "/part.xml";
                    ASSERT_EQ(api_writefile(file, e.data), 0);
                    EXPECT_EQ(vx::testrun::Run({"xmllint", "--noout", file}).status, 0) << e.name;
                    ++xml;
                }
                if (e.name == "Doc_0/Pages/Page_0/Content.xml") {
                    EXPECT_NE(e.data.find("<ofd:PhysicalBox>0 0 215 297</ofd:PhysicalBox>"),
                              std::string::npos)
                        << e.data;
                }
                if (e.name == "Doc_0/Res/6.jpg") {
                    EXPECT_EQ(e.data.compare(0, 2, "\xFF\xD8"), 0); // a JPEG made from the page
                }
            }
            EXPECT_EQ(xml, 6); // entry file, two resources, document, two pages
        } else {
            const std::string pdf = m_root + "/from-xps.pdf";
            // The XPS is converted to PDF first, so that page sizes can be measured the same way
            // as for PDF output.
            const vx::testrun::Result r = vx::testrun::Run({"xpstopdf", saver.job.mSavePath, pdf});
            ASSERT_EQ(r.status, 0) << r.output;
            const auto sizes = vx::testrun::MutoolPageSizes(pdf);
            ASSERT_EQ(sizes.size(), 2u);
            // 170 pixels at 20 dpi are 612 points, and 90 at 30 dpi are 216. The tolerance is
            // wider than in the PDF test because a converter stands in between.
            EXPECT_NEAR(sizes[0].first, 170 * 72.0 / 20, 0.1);
            EXPECT_NEAR(sizes[1].second, 90 * 72.0 / 30, 0.1);
        }
        EXPECT_TRUE(TempLeftovers().empty()) << format;
    }
    EXPECT_EQ(List(m_dest),
              (std::vector<std::string>{"img-240131093005-001.ofd", "img-240131093005-001.xps"}));
}

TEST_F(PageFiles, AMergeWithoutPagesWritesNothingAndGivesTheNameBack)
{
    PanelPageFiles saver = MakeSaver();
    saver.job = {m_dest, kPanelPdf, true, true, ""};
    saver.job.mSavePath = saver.getSavePath(m_dest, kPanelPdf);
    // The reserved name already exists as a file at this point; the merge call has to remove it
    // again.
    ASSERT_EQ(List(m_dest).size(), 1u);
    EXPECT_EQ(saver.saveScanedImages_Merge(true, {}), -1);
    EXPECT_TRUE(List(m_dest).empty());
    // openImage is set in this job, but without a file there is nothing to open.
    EXPECT_TRUE(m_opened.empty());
    saver.job.isMergeScan = false;
    // The job is no longer a merge, so the call is refused even though it is given a readable
    // page.
    EXPECT_EQ(saver.saveScanedImages_Merge(true, {MakePage(0, 10, 10, 100, 1)}), -1);
    EXPECT_TRUE(List(m_dest).empty());
}

TEST_F(PageFiles, BmpOfSeveralPagesHoldsTheFirst)
{
    PanelPageFiles saver = MakeSaver();
    const std::string path = m_dest + "/first.bmp";
    // BMP holds one picture. The extra page is left out and the save still counts as a success.
    ASSERT_EQ(saver.saveImage(path, {MakePage(0, 21, 13, 100, 2), MakePage(1, 50, 40, 100, 2)},
                              kPanelBmp),
              0);
    vx::imageio::Image back;
    std::string error;
    ASSERT_TRUE(vx::imageio::ReadImage(path, &back, &error)) << error;
    EXPECT_EQ(back.width, 21);
    EXPECT_EQ(back.height, 13);
}

TEST_F(PageFiles, AShortPageFileFailsThatPageAndNothingElse)
{
    PanelPageFiles saver = MakeSaver();
    saver.job.destPath = m_dest;
    saver.job.fileType = kPanelPng;
    ScannedPage cut = MakePage(0, 40, 30, 100, 1);
    // The page holds 41 x 30 = 1230 bytes, so one byte less is enough to make the saver refuse it.
    ASSERT_EQ(::truncate(cut.filename.c_str(), cut.length - 1), 0);
    EXPECT_EQ(saver.saveScanedImage(cut), -1);
    EXPECT_TRUE(List(m_dest).empty()); // neither a file nor its reserved name
    EXPECT_TRUE(TempLeftovers().empty());
    // MakePage writes its file under number 1; the name is then turned to number 7, which was not
    // written.
    ScannedPage absent = MakePage(1, 40, 30, 100, 1);
    absent.filename = m_tmp + "/image_cache_7.raw";
    EXPECT_EQ(saver.saveScanedImage(absent), -1);
    EXPECT_TRUE(List(m_dest).empty());

    // In a merge the readable pages are saved, and the result says a page
    // is missing.
    saver.job = {m_dest, kPanelPdf, true, false, ""};
    saver.job.mSavePath = saver.getSavePath(m_dest, kPanelPdf);
    // The damaged page stands in the middle, so the test shows that the merge carries on after a
    // failure.
    const std::vector<ScannedPage> pages = {MakePage(2, 40, 30, 100, 1), cut,
                                            MakePage(3, 40, 30, 100, 1)};
    EXPECT_EQ(saver.saveScanedImages_Merge(false, pages), -1);
    EXPECT_EQ(vx::testrun::MutoolPageSizes(saver.job.mSavePath).size(), 2u);
    // The log counts pages from 1, so the page at index 1 is reported as page 2.
    EXPECT_NE(m_log.find("page 2 ("), std::string::npos) << m_log;
    EXPECT_TRUE(TempLeftovers().empty());

    // A page whose sizes do not fit its data is refused too.
    ScannedPage wrong = MakePage(4, 40, 30, 100, 1);
    wrong.colorType = 2; // three times the bytes a row
    EXPECT_EQ(saver.saveBMP(m_root + "/w.bmp", &wrong), -1);
    // A null page is answered with -1, like an unreadable one.
    EXPECT_EQ(saver.saveBMP(m_root + "/w.bmp", nullptr), -1);
}

TEST_F(PageFiles, FailedSavesReportFailureAndLeaveNothing)
{
    PanelPageFiles saver = MakeSaver();
    const ScannedPage page = MakePage(0, 20, 20, 100, 1);
    // An unknown format writes nothing and gives its reserved name back.
    saver.job = {m_dest, 9, false, false, ""};
    // Format 9 still gets a name, with the jpg extension, before the save fails, so there is a
    // placeholder to remove.
    EXPECT_EQ(saver.saveScanedImage(page), -1);
    EXPECT_TRUE(List(m_dest).empty());
    // A destination that does not exist.
    saver.job = {m_root + "/absent", kPanelJpeg, false, false, ""};
    EXPECT_EQ(saver.saveScanedImage(page), -1);
    // An empty list.
    EXPECT_EQ(saver.saveImage(m_dest + "/x.pdf", std::vector<ScannedPage>{}, kPanelPdf), -1);
    EXPECT_EQ(saver.saveImage(m_dest + "/x.jpg", nullptr, kPanelJpeg), -1);
    EXPECT_TRUE(List(m_dest).empty());
    EXPECT_TRUE(TempLeftovers().empty());
}

// The placeholder may be used only while it is still the file the saver made. The two halves of
// the test replace it with different contents.
TEST_F(PageFiles, AFileThatTookTheMergeNameIsKeptAndTheMergeTakesTheNextNumber)
{
    PanelPageFiles saver = MakeSaver();
    saver.job = {m_dest, kPanelPdf, true, true, ""};
    // Something else wrote into the reserved name, or put a file of its own
    // (even an empty one) in its place, while the job ran.
    saver.job.mSavePath = saver.getSavePath(m_dest, kPanelPdf);
    ASSERT_EQ(api_writefile(saver.job.mSavePath, "something else"), 0);
    ASSERT_EQ(saver.saveScanedImages_Merge(true, {MakePage(0, 20, 20, 100, 1)}), 0) << m_log;
    EXPECT_EQ(ReadText(Name("001", "pdf")), "something else");
    EXPECT_EQ(ReadText(Name("002", "pdf")).compare(0, 5, "%PDF-"), 0);
    // savedPath gives the file really written, which here is not the name reserved in
    // job.mSavePath.
    EXPECT_EQ(saver.savedPath(), Name("002", "pdf"));
    EXPECT_EQ(m_opened, std::vector<std::string>{Name("002", "pdf")});

    saver.job.mSavePath = saver.getSavePath(m_dest, kPanelPdf);
    ASSERT_EQ(saver.job.mSavePath, Name("003", "pdf"));
    // The name is freed and taken again by another empty file. Size alone cannot tell this from
    // the placeholder, so the saver needs a stronger check of identity.
    ASSERT_EQ(::unlink(Name("003", "pdf").c_str()), 0);
    ASSERT_EQ(api_writefile(Name("003", "pdf"), ""), 0);
    ASSERT_EQ(saver.saveScanedImages_Merge(false, {MakePage(1, 20, 20, 100, 1)}), 0) << m_log;
    EXPECT_EQ(ReadText(Name("003", "pdf")), "");
    EXPECT_EQ(ReadText(Name("004", "pdf")).compare(0, 5, "%PDF-"), 0);
    // A merge without pages gives back only its own placeholder.
    saver.job.mSavePath = Name("003", "pdf");
    EXPECT_EQ(saver.saveScanedImages_Merge(false, {}), -1);
    // The foreign file at 003 survives, along with the text at 001 and the two merged files at 002
    // and 004.
    EXPECT_EQ(List(m_dest).size(), 4u);
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(PageFiles, AGivenPathThatExistsIsNeverWrittenOver)
{
    PanelPageFiles saver = MakeSaver();
    const std::string path = m_dest + "/mine.png";
    ASSERT_EQ(api_writefile(path, "the user's own file"), 0);
    // A path named by the caller is not swapped for the next number as a merge name is; the save
    // fails instead.
    EXPECT_EQ(saver.saveImage(path, {MakePage(0, 20, 20, 100, 1)}, kPanelPng), -1);
    EXPECT_EQ(ReadText(path), "the user's own file");
    // Nor a link there, nor what it points to.
    const std::string target = m_root + "/target";
    ASSERT_EQ(api_writefile(target, "kept"), 0);
    // This link has a real target. Opening it for writing in the ordinary way would follow it and
    // empty the target file.
    ASSERT_EQ(::symlink(target.c_str(), (m_dest + "/link.pdf").c_str()), 0);
    EXPECT_EQ(saver.saveImage(m_dest + "/link.pdf", {MakePage(1, 20, 20, 100, 1)}, kPanelPdf), -1);
    EXPECT_EQ(ReadText(target), "kept");
    EXPECT_EQ(List(m_dest), (std::vector<std::string>{"link.pdf", "mine.png"}));
}

} // namespace
