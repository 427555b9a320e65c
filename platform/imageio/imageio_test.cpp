/*
 * Writes synthetic pages through the image layer and reads them back, mostly with libtiff, libpng,
 * libjpeg, qpdf and mutool, so an error shared by our own writer and reader would not cancel out.
 * The parameterised tests run for each pixel format: MakeImage builds the page, Write takes it
 * through Create, AddImage and Finalize, and Sample gives both sides of a comparison as 0 to 255.
 * The remaining tests cover refusals, BMP headers and palettes, embedded JPEG data and
 * orientation. Files live in a TempFolder that is removed when the test ends.
 */
#include "platform/imageio/imageio.h"

#include "platform/imageio/testrun.h"

#include <gtest/gtest.h>
#include <png.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <tiffio.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern "C"
{
#include <jpeglib.h>
}

namespace vx::imageio {
namespace {

class TempFolder
{
public:
    TempFolder()
    {
        char tmpl[] = "/tmp/imageio_test.XXXXXX";
        // mkdtemp replaces the X characters in place and creates the folder, so the template must
        // be a writable array and not a literal.
        m_path = ::mkdtemp(tmpl);
    }
    ~TempFolder() { testrun::Run({"rm", "-rf", m_path}); }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A page with structure in both directions: a diagonal ramp, a black frame,
// an odd width so bilevel rows end inside a byte, and padded rows.
Image MakeImage(PixelFormat format, int width, int height, double dpi)
{
    Image img;
    img.width = width;
    img.height = height;
    img.format = format;
    img.dpiX = img.dpiY = dpi;
    // With three extra bytes a row, a writer that took width for the row step would drift further
    // with every row.
    img.bytesPerRow = PackedRowBytes(format, width) + 3; // padding the writers must skip
    // The padding keeps the value 0xEE, so bytes copied from it by mistake differ from a zero
    // fill.
    img.pixels.assign(img.bytesPerRow * std::size_t(height), 0xEE);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = img.pixels.data() + std::size_t(y) * img.bytesPerRow;
        for (int x = 0; x < width; ++x) {
            const bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            // The mean of a ramp across and a ramp down. In a 37 by 21 page the pixel (18, 10)
            // gets (124 + 121) / 2 = 122.
            const int v = frame ? 0 : (x * 255 / width + y * 255 / height) / 2;
            switch (format) {
            case PixelFormat::Bilevel: {
                const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
                // Values from 64 up become white. Black pixels must be cleared explicitly, since
                // the 0xEE fill has already set most bits.
                if (v >= 64)
                    row[x >> 3] |= bit;
                else
                    row[x >> 3] &= static_cast<std::uint8_t>(~bit);
                break;
            }
            case PixelFormat::Gray8:
                row[x] = static_cast<std::uint8_t>(v);
                break;
            case PixelFormat::Rgb8:
                row[x * 3 + 0] = static_cast<std::uint8_t>(v);
                // Green runs against red and blue follows x alone, so swapped channels change the
                // picture.
                row[x * 3 + 1] = static_cast<std::uint8_t>(255 - v);
                row[x * 3 + 2] = static_cast<std::uint8_t>(x * 255 / width);
                break;
            }
        }
    }
    return img;
}

// The pixel at (x, y) as 8-bit gray or one colour channel.
int Sample(const ImageView& v, int x, int y, int channel)
{
    const std::uint8_t* row = v.pixels + std::size_t(y) * v.bytesPerRow;
    switch (v.format) {
    case PixelFormat::Bilevel:
        return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    case PixelFormat::Gray8:
        return row[x];
    case PixelFormat::Rgb8:
        return row[x * 3 + channel];
    }
    return 0;
}

// Compares through Sample, so row padding and the unused bits after a bilevel row play no part and
// the two row steps may differ.
bool SamePixels(const ImageView& a, const ImageView& b)
{
    if (a.width != b.width || a.height != b.height || a.format != b.format)
        return false;
    const int channels = a.format == PixelFormat::Rgb8 ? 3 : 1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < channels; ++c)
                if (Sample(a, x, y, c) != Sample(b, x, y, c))
                    return false;
    return true;
}

// Takes the whole path of an output file and stops at the first failure, with the destination's
// reason in *error. The image count goes to Create, so an empty list fails there.
bool Write(const std::string& path, ImageType type, const std::vector<const Image*>& images,
           std::string* error)
{
    auto dest = ImageDestination::Create(path, type, images.size(), error);
    if (!dest)
        return false;
    for (const Image* img : images)
        if (!dest->AddImage(img->view())) {
            *error = dest->error();
            return false;
        }
    if (!dest->Finalize()) {
        *error = dest->error();
        return false;
    }
    return true;
}

// A file that cannot be opened gives an empty vector, which then fails the comparison in the
// calling test.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Case
{
    const char* name;
    PixelFormat format;
};

// Each test gets its own fixture and with it its own folder, so fixed file names do not collide
// between formats.
class Formats : public ::testing::TestWithParam<Case>
{
protected:
    TempFolder m_dir;
};

TEST_P(Formats, LibtiffReadsEveryPageWithResolutionAndCompression)
{
    // The pages differ in width, height and resolution, so the values of one page cannot pass for
    // the other's. Neither width is a multiple of 8.
    const Image a = MakeImage(GetParam().format, 37, 21, 300);
    const Image b = MakeImage(GetParam().format, 50, 9, 150);
    const std::string path = m_dir / "pages.tiff";
    std::string error;
    ASSERT_TRUE(Write(path, ImageType::Tiff, {&a, &b}, &error)) << error;

    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 2);
    const Image* pages[] = {&a, &b};
    for (int p = 0; p < 2; ++p) {
        // TIFFGetField and TIFFReadScanline work on the current directory, so the page has to be
        // selected before anything is read.
        ASSERT_TRUE(TIFFSetDirectory(tif, static_cast<tdir_t>(p)));
        std::uint32_t w = 0, h = 0;
        std::uint16_t compression = 0, photometric = 0, unit = 0, bps = 0;
        float xres = 0, yres = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        const Image& img = *pages[p];
        EXPECT_EQ(w, std::uint32_t(img.width));
        EXPECT_EQ(h, std::uint32_t(img.height));
        EXPECT_FLOAT_EQ(xres, float(img.dpiX));
        EXPECT_FLOAT_EQ(yres, float(img.dpiY));
        EXPECT_EQ(unit, RESUNIT_INCH);
        const bool bilevel = img.format == PixelFormat::Bilevel;
        EXPECT_EQ(compression, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
        EXPECT_EQ(bps, bilevel ? 1 : 8);
        // Every pixel back, through libtiff's own decoder.
        std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        // Rows are read in order from 0, because compressed strips are decoded from their start.
        for (std::uint32_t y = 0; y < h; ++y) {
            ASSERT_EQ(TIFFReadScanline(tif, line.data(), y, 0), 1);
            const std::uint8_t* src = img.pixels.data() + y * img.bytesPerRow;
            for (std::size_t i = 0; i < PackedRowBytes(img.format, img.width); ++i) {
                // Bilevel pages are stored min-is-white: 1 = black.
                const std::uint8_t want = bilevel ? std::uint8_t(~src[i]) : src[i];
                // The unused bits of the last bilevel byte are not compared. Width 37 leaves 5
                // used bits: 0xFF << 3, cut to a byte, is 0xF8. Width 50 leaves 2, so the mask is
                // 0xC0.
                const std::uint8_t mask = bilevel && i == line.size() - 1 && img.width % 8
                                              ? std::uint8_t(0xFF << (8 - img.width % 8))
                                              : 0xFF;
                ASSERT_EQ(line[i] & mask, want & mask) << "page " << p << " y " << y;
            }
        }
        EXPECT_EQ(photometric, bilevel                           ? PHOTOMETRIC_MINISWHITE
                               : img.format == PixelFormat::Rgb8 ? PHOTOMETRIC_RGB
                                                                 : PHOTOMETRIC_MINISBLACK);
    }
    TIFFClose(tif);
}

TEST_P(Formats, LibpngReadsPixelsAndResolution)
{
    const Image a = MakeImage(GetParam().format, 37, 21, 200);
    const std::string path = m_dir / "page.png";
    std::string error;
    ASSERT_TRUE(Write(path, ImageType::Png, {&a}, &error)) << error;

    png_image png{};
    // The version must be set before the first call, or libpng refuses the structure.
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str())) << png.message;
    EXPECT_EQ(png.width, 37u);
    EXPECT_EQ(png.height, 21u);
    const bool color = a.format == PixelFormat::Rgb8;
    // Chosen between the two read calls: the header is known by now, and the format decides both
    // the conversion and the value of PNG_IMAGE_SIZE below.
    png.format = color ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(png));
    // A row step of 0 asks for rows without padding, which matches the bytesPerRow given to back
    // below.
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr));
    // The simplified reader gives gray as linear-light 8 bits only for 8-bit
    // sources; compare through the low-level reader's view instead for depth.
    Image back;
    back.width = 37;
    back.height = 21;
    back.format = color ? PixelFormat::Rgb8 : PixelFormat::Gray8;
    back.bytesPerRow = PackedRowBytes(back.format, 37);
    back.pixels = pixels;
    // libpng has widened the bits to bytes of 0 or 255, so SamePixels would refuse the differing
    // formats. Sample gives a bilevel pixel as 0 or 255 too, and the values can be compared
    // directly.
    if (a.format == PixelFormat::Bilevel) {
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(Sample(back.view(), x, y, 0), Sample(a.view(), x, y, 0));
    } else {
        EXPECT_TRUE(SamePixels(back.view(), a.view()));
    }

    // Depth and pHYs through the low-level interface.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    png_structp rd = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(rd);
    // libpng reports errors by jumping back to this point with a value other than 0, which fails
    // the assertion. It must be set before the first read.
    ASSERT_EQ(setjmp(png_jmpbuf(rd)), 0);
    png_init_io(rd, f);
    png_read_info(rd, info);
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    EXPECT_TRUE(png_get_pHYs(rd, info, &resX, &resY, &unit));
    EXPECT_EQ(unit, PNG_RESOLUTION_METER);
    // 200 / 0.0254 is 7874.02, and pHYs stores whole pixels per metre.
    EXPECT_EQ(resX, 7874u); // 200 dpi
    // The simplified reader above hides the stored depth, so this is where a bilevel page written
    // with 8 bits would be noticed.
    EXPECT_EQ(png_get_bit_depth(rd, info), a.format == PixelFormat::Bilevel ? 1 : 8);
    png_destroy_read_struct(&rd, &info, nullptr);
    std::fclose(f);
}

TEST_P(Formats, LibjpegReadsSizeDensityAndCloseTones)
{
    const Image a = MakeImage(GetParam().format, 64, 40, 300);
    const std::string path = m_dir / "page.jpg";
    std::string error;
    ASSERT_TRUE(Write(path, ImageType::Jpeg, {&a}, &error)) << error;

    const std::vector<std::uint8_t> bytes = ReadFile(path);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager has to be in place before jpeg_create_decompress, which may already report
    // through it. The standard one ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
    EXPECT_EQ(cinfo.image_width, 64u);
    EXPECT_EQ(cinfo.image_height, 40u);
    // A bilevel page is expected as a one-component gray image, since JPEG has no 1-bit form here.
    EXPECT_EQ(cinfo.num_components, a.format == PixelFormat::Rgb8 ? 3 : 1);
    // Unit 1 means dots per inch; with 0 the two densities would be just an aspect ratio.
    EXPECT_EQ(cinfo.density_unit, 1);
    EXPECT_EQ(cinfo.X_density, 300);
    EXPECT_EQ(cinfo.Y_density, 300);
    jpeg_start_decompress(&cinfo);
    const int channels = cinfo.output_components;
    std::vector<std::uint8_t> row(std::size_t(64 * channels));
    double diff = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const int y = int(cinfo.output_scanline);
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < channels; ++c)
                diff += std::abs(row[x * channels + c] - Sample(a.view(), x, y, c));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // The mean absolute difference for one sample. An inverted or shifted page would raise it,
    // while rounding and blur around the frame stay below the limit.
    EXPECT_LT(diff / (64.0 * 40 * channels), 12.0); // lossy, but the same picture

    // Our own source reads it back with its resolution and keeps the bytes.
    Image back;
    ASSERT_TRUE(ReadImage(path, &back, &error)) << error;
    EXPECT_EQ(back.dpiX, 300.0);
    // These kept bytes are what a PDF page embeds, so they must equal the file exactly and not be
    // a new encoding.
    EXPECT_EQ(back.jpeg, bytes);
}

TEST_P(Formats, BmpRoundTripsThroughOurSource)
{
    const Image a = MakeImage(GetParam().format, 37, 21, 300);
    const std::string path = m_dir / "page.bmp";
    std::string error;
    ASSERT_TRUE(Write(path, ImageType::Bmp, {&a}, &error)) << error;
    Image back;
    ASSERT_TRUE(ReadImage(path, &back, &error)) << error;
    // SamePixels also compares the format, so a gray page has to come back as Gray8: its palette
    // must be recognised as gray and not widened to colour.
    EXPECT_TRUE(SamePixels(back.view(), a.view()));
    EXPECT_EQ(back.dpiX, 300.0);
    EXPECT_EQ(back.dpiY, 300.0);
}

TEST_P(Formats, PdfPassesQpdfCheckAndMutoolSeesThePageSizes)
{
    // An A4 page at 300 dpi, scaled down by 8: 310 by 438 pixels at 37.5 dpi. Sides and resolution
    // shrink together, so the page keeps its size in points.
    const Image a = MakeImage(GetParam().format, 2480 / 8, 3508 / 8, 300.0 / 8);
    const Image b = MakeImage(GetParam().format, 170, 234, 200);
    const std::string path = m_dir / "pages.pdf";
    std::string error;
    // The first image is used twice, so the destination may not rely on each page having pixels of
    // its own.
    ASSERT_TRUE(Write(path, ImageType::Pdf, {&a, &b, &a}, &error)) << error;

    const testrun::Result check = testrun::Run({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    const auto sizes = testrun::MutoolPageSizes(path);
    ASSERT_EQ(sizes.size(), 3u);
    // 310 * 72 / 37.5 is 595.2 points.
    EXPECT_NEAR(sizes[0].first, 595.2, 0.01);
    EXPECT_NEAR(sizes[0].second, 840.96, 0.01); // 438 pixels at 37.5 dpi
    // 170 * 72 / 200 is 61.2 points, and 234 * 72 / 200 is 84.24.
    EXPECT_NEAR(sizes[1].first, 61.2, 0.01);
    EXPECT_NEAR(sizes[1].second, 84.24, 0.01);

    // mutool renders the first page to a gray PNG: the black frame is there.
    const std::string png = m_dir / "page1.png";
    // At 37.5 dpi the page of 595.2 points is 310 pixels wide again, one output pixel for each
    // image pixel, so positions can be compared directly.
    const testrun::Result draw =
        testrun::Run({"mutool", "draw", "-q", "-r", "37.5", "-c", "gray", "-o", png, path, "1"});
    ASSERT_EQ(draw.status, 0) << draw.output;
    Image rendered;
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&pi, png.c_str()));
    pi.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> px(PNG_IMAGE_SIZE(pi));
    ASSERT_TRUE(png_image_finish_read(&pi, nullptr, px.data(), 0, nullptr));
    EXPECT_EQ(int(pi.width), a.width);
    // Rendered at the image's own resolution, pixel for pixel: the frame
    // corner and the middle keep their tones.
    auto luma = [&](int x, int y) {
        // A colour page is rendered to gray, so the expected tone is the weighted sum of its
        // channels. The frame corner has red 0, green 255 and blue 0, which gives 149 and not
        // black.
        if (a.format != PixelFormat::Rgb8)
            return Sample(a.view(), x, y, 0);
        return (Sample(a.view(), x, y, 0) * 299 + Sample(a.view(), x, y, 1) * 587 +
                Sample(a.view(), x, y, 2) * 114) /
               1000;
    };
    const int mx = a.width / 2, my = a.height / 2;
    // The tolerance leaves room for the renderer's own gray conversion, which need not use the
    // same weights.
    EXPECT_NEAR(px[0], luma(0, 0), 20);
    EXPECT_NEAR(px[std::size_t(my) * pi.width + mx], luma(mx, my), 20);
}

INSTANTIATE_TEST_SUITE_P(Images, Formats,
                         ::testing::Values(Case{"Bilevel", PixelFormat::Bilevel},
                                           Case{"Gray", PixelFormat::Gray8},
                                           Case{"Colour", PixelFormat::Rgb8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageIo, PdfEmbedsAJpegSourceAsItIs)
{
    TempFolder dir;
    const Image a = MakeImage(PixelFormat::Rgb8, 120, 80, 150);
    std::string error;
    ASSERT_TRUE(Write(dir / "a.jpg", ImageType::Jpeg, {&a}, &error)) << error;
    Image jpeg;
    ASSERT_TRUE(ReadImage(dir / "a.jpg", &jpeg, &error)) << error;
    // ReadImage kept the file's bytes in jpeg, so this view carries them to the PDF writer. The
    // view of the original image a has none and would not test embedding.
    ASSERT_TRUE(Write(dir / "a.pdf", ImageType::Pdf, {&jpeg}, &error)) << error;

    QPDF pdf;
    pdf.processFile((dir / "a.pdf").c_str());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(pages.size(), 1u);
    auto images = pages[0].getImages();
    ASSERT_EQ(images.size(), 1u);
    QPDFObjectHandle image = images.begin()->second;
    EXPECT_EQ(image.getDict().getKey("/Filter").getName(), "/DCTDecode");
    // The raw data is the stream before any filter is undone, so it can be compared byte for byte
    // with the JPEG file.
    auto raw = image.getRawStreamData();
    const std::vector<std::uint8_t> embedded(raw->getBuffer(), raw->getBuffer() + raw->getSize());
    EXPECT_EQ(embedded, ReadFile(dir / "a.jpg"));
    const auto sizes = testrun::MutoolPageSizes(dir / "a.pdf");
    ASSERT_EQ(sizes.size(), 1u);
    // 120 * 72 / 150 is 57.6 and 80 * 72 / 150 is 38.4, so the resolution read from the JPEG
    // reached the page size.
    EXPECT_NEAR(sizes[0].first, 57.6, 0.01);
    EXPECT_NEAR(sizes[0].second, 38.4, 0.01);
}

TEST(ImageIo, OneImageTypesRefuseASecondImageAndEmptyDestinationsFail)
{
    TempFolder dir;
    const Image a = MakeImage(PixelFormat::Gray8, 8, 8, 100);
    for (ImageType type : {ImageType::Jpeg, ImageType::Png, ImageType::Bmp}) {
        std::string error;
        // A count of 2 is accepted even for these types; the second image is refused when it is
        // added.
        auto dest = ImageDestination::Create(dir / "one", type, 2, &error);
        ASSERT_TRUE(dest) << error;
        EXPECT_TRUE(dest->AddImage(a.view()));
        EXPECT_FALSE(dest->AddImage(a.view()));
        // The refused second image must not spoil the first, so the file still completes.
        EXPECT_TRUE(dest->Finalize());
    }
    for (ImageType type :
         {ImageType::Jpeg, ImageType::Png, ImageType::Bmp, ImageType::Tiff, ImageType::Pdf}) {
        std::string error;
        auto dest = ImageDestination::Create(dir / "none", type, 1, &error);
        ASSERT_TRUE(dest) << error;
        EXPECT_FALSE(dest->Finalize()) << int(type);
    }
}

TEST(ImageIo, BadInputIsRefusedWithAReason)
{
    TempFolder dir;
    std::string error;
    EXPECT_FALSE(ImageDestination::Create(dir / "missing/x.pdf", ImageType::Pdf, 1, &error));
    // TIFF is checked apart from PDF because Create hands it the path before its own open, so the
    // failure comes from another place.
    EXPECT_FALSE(ImageDestination::Create(dir / "missing/x.tiff", ImageType::Tiff, 1, &error));

    const Image a = MakeImage(PixelFormat::Rgb8, 9, 9, 100);
    ImageView shortRows = a.view();
    // Nine colour pixels need 27 bytes a row, so a step of 9 would make rows overlap.
    shortRows.bytesPerRow = 9;
    auto dest = ImageDestination::Create(dir / "x.png", ImageType::Png, 1, &error);
    ASSERT_TRUE(dest);
    EXPECT_FALSE(dest->AddImage(shortRows));

    // A BMP whose pixel data was cut off, and a file that is no image at all.
    std::vector<std::uint8_t> bmp = EncodeBmp(a.view(), false);
    // The file has 54 header bytes and 9 rows of 28, 306 in all. After the cut 242 of the 252
    // pixel bytes remain, while the headers are whole and still describe the full image.
    bmp.resize(bmp.size() - 10);
    std::FILE* f = std::fopen((dir / "cut.bmp").c_str(), "wb");
    std::fwrite(bmp.data(), 1, bmp.size(), f);
    std::fclose(f);
    Image back;
    EXPECT_FALSE(ReadImage(dir / "cut.bmp", &back, &error));
    EXPECT_NE(error.find("pixel data"), std::string::npos) << error;
    f = std::fopen((dir / "text.bmp").c_str(), "wb");
    // Twelve bytes pass the minimum length, so the refusal comes from the signature and not from
    // the size or the name.
    std::fputs("hello, world", f);
    std::fclose(f);
    EXPECT_FALSE(ReadImage(dir / "text.bmp", &back, &error));
    EXPECT_FALSE(ReadImage(dir / "absent.bmp", &back, &error));
}

TEST(ImageIo, BmpHeadersFollowThePixelFormat)
{
    struct Row
    {
        PixelFormat format;
        std::uint32_t offset;
        std::uint16_t bpp;
    };
    for (const Row& r : {Row{PixelFormat::Bilevel, 62, 1}, Row{PixelFormat::Gray8, 1078, 8},
                         Row{PixelFormat::Rgb8, 54, 24}}) {
        const Image a = MakeImage(r.format, 13, 5, 300);
        for (bool bottomUp : {false, true}) {
            const std::vector<std::uint8_t> bmp = EncodeBmp(a.view(), bottomUp);
            ASSERT_FALSE(bmp.empty());
            // Puts the bytes together by hand, so the test does not depend on the endian helpers
            // that the encoder uses.
            auto le32 = [&](std::size_t at) {
                return std::uint32_t(bmp[at]) | std::uint32_t(bmp[at + 1]) << 8 |
                       std::uint32_t(bmp[at + 2]) << 16 | std::uint32_t(bmp[at + 3]) << 24;
            };
            EXPECT_EQ(le32(10), r.offset);
            EXPECT_EQ(bmp[28], r.bpp);
            // The height is at byte 14 + 8 = 22 and is read as signed, since the sign carries the
            // row order.
            EXPECT_EQ(std::int32_t(le32(22)), bottomUp ? 5 : -5);
            EXPECT_EQ(le32(38), 11811u); // 300 dpi in pixels per metre
            // For 13 pixels this gives 4 bytes a row at 1 bit, 16 at 8 bits and 40 at 24 bits.
            const std::uint32_t stride = ((13u * r.bpp + 31) / 32) * 4;
            EXPECT_EQ(bmp.size(), r.offset + stride * 5);
            EXPECT_EQ(le32(2), bmp.size());
        }
    }
}

TEST(ImageIo, BmpSourceMapsAReversedPaletteAndBottomUpRows)
{
    // 1-bit image, palette entry 0 white and 1 black, rows bottom-up: the
    // top row is all black, the others white.
    const int w = 10, h = 3;
    // Built by hand, because EncodeBmp writes black as entry 0 and cannot produce this palette.
    // Ten 1-bit pixels are padded to 4 bytes a row, so the file has 62 + 12 = 74 bytes.
    std::vector<std::uint8_t> bmp(62 + 4 * h, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The fields are little-endian and the values below 256, so setting the lowest byte is enough;
    // the others are zero already.
    bmp[10] = 62;
    bmp[14] = 40;
    bmp[18] = w;
    bmp[22] = h;
    bmp[26] = 1;
    bmp[28] = 1;
    bmp[54] = bmp[55] = bmp[56] = 0xFF; // entry 0 white, entry 1 black
    bmp[62 + 4 * (h - 1)] = 0xFF;       // last stored row = top row: index 1
    // Pixels 8 and 9 are the two highest bits of the second byte, hence 0xC0.
    bmp[62 + 4 * (h - 1) + 1] = 0xC0;
    TempFolder dir;
    std::FILE* f = std::fopen((dir / "rev.bmp").c_str(), "wb");
    std::fwrite(bmp.data(), 1, bmp.size(), f);
    std::fclose(f);
    Image back;
    std::string error;
    ASSERT_TRUE(ReadImage(dir / "rev.bmp", &back, &error)) << error;
    ASSERT_EQ(back.format, PixelFormat::Bilevel);
    for (int x = 0; x < w; ++x) {
        // The stored index 1 must come out as black, so a decoder that copied the bits without the
        // palette would fail here, and one that ignored the row order would fail on the next line
        // as well.
        EXPECT_EQ(Sample(back.view(), x, 0, 0), 0) << x;
        EXPECT_EQ(Sample(back.view(), x, 1, 0), 255) << x;
    }
    EXPECT_EQ(back.dpiX, 72.0); // no resolution stored
}

// The Orientation value in a PNG file's eXIf chunk (-1: no chunk).
int PngExifOrientation(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    png_structp rd = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(rd);
    int value = -1;
    // A libpng error jumps back here with a value other than 0. The block is then skipped, and the
    // cleanup below still runs.
    if (setjmp(png_jmpbuf(rd)) == 0) {
        png_init_io(rd, f);
        png_read_info(rd, info);
        png_uint_32 size = 0;
        png_bytep exif = nullptr;
        // The entry's tag (0x0112) at byte 10, its value at byte 18.
        if (png_get_eXIf_1(rd, info, &size, &exif) != 0 && size >= 20 && exif[10] == 0x12)
            value = exif[18];
    }
    png_destroy_read_struct(&rd, &info, nullptr);
    std::fclose(f);
    return value;
}

// The Orientation value as each format's own reader finds it: libtiff's tag,
// the Exif block of libpng's eXIf chunk and of libjpeg's APP1 marker (the
// value sits at byte 18 of the little-endian block).
TEST(ImageIo, OrientationIsReadBackByEachFormatsLibrary)
{
    TempFolder dir;
    Image a = MakeImage(PixelFormat::Rgb8, 20, 10, 300);
    for (int orientation : {3, 6, 8}) {
        SCOPED_TRACE(orientation);
        // The view borrows the pixels of a and starts with orientation 0, so each round changes
        // its own copy and a stays without one for the last check.
        ImageView view = a.view();
        view.orientation = orientation;
        // ASSERT macros need a function returning void, which this lambda is. A failure ends the
        // lambda and not the test, so the reads below still run.
        const auto write = [&](const std::string& path, ImageType type) {
            std::string error;
            auto dest = ImageDestination::Create(path, type, 1, &error);
            ASSERT_NE(dest, nullptr) << error;
            ASSERT_TRUE(dest->AddImage(view)) << dest->error();
            ASSERT_TRUE(dest->Finalize()) << dest->error();
        };
        write(dir / "o.tiff", ImageType::Tiff);
        write(dir / "o.png", ImageType::Png);
        write(dir / "o.jpg", ImageType::Jpeg);

        TIFF* tif = TIFFOpen((dir / "o.tiff").c_str(), "r");
        ASSERT_NE(tif, nullptr);
        std::uint16_t tag = 0;
        // A result of 1 means that the tag is present in the file; TIFFGetField does not fill in
        // defaults.
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_ORIENTATION, &tag), 1);
        EXPECT_EQ(tag, orientation);
        TIFFClose(tif);

        EXPECT_EQ(PngExifOrientation(dir / "o.png"), orientation);

        const std::vector<std::uint8_t> bytes = ReadFile(dir / "o.jpg");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        // Must come before jpeg_read_header, which otherwise skips APP1 segments without keeping
        // them.
        jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
        jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
        ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
        EXPECT_EQ(cinfo.X_density, 300);
        ASSERT_NE(cinfo.marker_list, nullptr);
        const jpeg_saved_marker_ptr m = cinfo.marker_list;
        ASSERT_GE(m->data_length, 26u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->data), 4), "Exif");
        // The segment starts with "Exif" and two zero bytes, so byte 18 of the block is byte 24 of
        // the segment.
        EXPECT_EQ(m->data[6 + 18], orientation);
        jpeg_destroy_decompress(&cinfo);
    }
    // Without an orientation no block is written.
    std::string error;
    ASSERT_TRUE(Write(dir / "none.png", ImageType::Png, {&a}, &error)) << error;
    const std::vector<std::uint8_t> png = ReadFile(dir / "none.png");
    // The string is built from both ends of the vector, so zero bytes do not cut the search short.
    EXPECT_EQ(std::string(png.begin(), png.end()).find("eXIf"), std::string::npos);
}

} // namespace
} // namespace vx::imageio
