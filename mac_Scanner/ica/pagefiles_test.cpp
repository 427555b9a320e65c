// Page-file names, the row converters, the free-space test and the image
// saver's writers (Image Capture raw file, BMP with its orientations, the
// image layer), on small pages built here.
#include "mac_Scanner/ica/pagefiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "mac_Scanner/ica/icatest_util.h"
#include "mac_Scanner/ica/imagesaver.h"
#include "platform/imageio/imageio.h"
#include "platform/imageio/testrun.h"

#include <tiffio.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector and no error, so the size checks that follow
// are what reports a file that was not written.
Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes can be read back
// in the next one. A file already there is replaced, and empty input leaves a file of zero length.
void WriteAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Gives a test an empty folder of its own and removes it afterwards with whatever was put inside,
// so fixed names such as "Scan.jpeg" cannot clash between tests.
class Folder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/icapages_test.XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override { vx::testrun::Run({"rm", "-rf", m_dir}); }
    std::string m_dir;
};

// ---- Names ----

using IcaPageNames = Folder;

TEST_F(IcaPageNames, APageFileTakesTheFirstFreeNumber)
{
    // With a document folder given, neither the 42 nor "/unused" shows in the result. The last
    // case below has no folder: 42 is 2a in hexadecimal and appears as eight digits, 0000002a.
    EXPECT_EQ(icapages::DocumentFilePath(m_dir, "Scan", "jpeg", 42, "/unused"),
              m_dir + "/Scan.jpeg");
    WriteAll(m_dir + "/Scan.jpeg", {1});
    EXPECT_EQ(icapages::DocumentFilePath(m_dir, "Scan", "jpeg", 42, "/unused"),
              m_dir + "/Scan 1.jpeg");
    // A link of that name counts as taken, wherever it points.
    ASSERT_EQ(::symlink("/nonexistent", (m_dir + "/Scan 1.jpeg").c_str()), 0);
    // "/nonexistent" does not exist, so a check that followed the link would find nothing and hand
    // out "Scan 1" again. The expected "Scan 2" holds only when the link itself is looked at.
    EXPECT_EQ(icapages::DocumentFilePath(m_dir, "Scan", "jpeg", 42, "/unused"),
              m_dir + "/Scan 2.jpeg");
    // Without a document folder: the device's object number in the module's folder.
    EXPECT_EQ(icapages::DocumentFilePath("", "Scan", "tiff", 42, m_dir),
              m_dir + "/0000002a_scan.tiff");
}

TEST_F(IcaPageNames, UniqueFilesAreNewAndPrivate)
{
    const std::string a = icapages::MakeUniqueFile(m_dir, "icaRawImage", ".ica");
    const std::string b = icapages::MakeUniqueFile(m_dir, "icaRawImage", ".ica");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    // The six X's are replaced by six other characters, so the length is known although the name
    // is not.
    EXPECT_EQ(a.size(), (m_dir + "/icaRawImageXXXXXX.ica").size());
    struct stat st
    {};
    // lstat does not follow links, so a link put in place of the file would fail the regular-file
    // test below.
    ASSERT_EQ(::lstat(a.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask drops the file-type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A folder that does not exist gives an empty path, which is how callers learn of the failure.
    EXPECT_EQ(icapages::MakeUniqueFile(m_dir + "/missing", "x", ".ica"), "");

    // The module's own folder: the user's alone, the same all along.
    const std::string folder = icapages::ModuleTempFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    // A second call has to return the same path and not make another folder, unlike MakeUniqueFile
    // above.
    EXPECT_EQ(icapages::ModuleTempFolder(), folder);
}

TEST_F(IcaPageNames, ASaverNumbersItsFileNotAFolderOfThePath)
{
    // The dot in the folder's name is the trap here: the number belongs before the extension of
    // the last path component.
    const std::string dotted = m_dir + "/with.dot";
    ASSERT_EQ(::mkdir(dotted.c_str(), 0700), 0);
    WriteAll(dotted + "/Scan.jpeg", {1});
    WriteAll(dotted + "/Scan 1.jpeg", {1});
    EXPECT_EQ(UniqueOutputPath(dotted + "/Scan.jpeg"), dotted + "/Scan 2.jpeg");
    // Without an extension the number goes at the end. A search for the last dot of the whole path
    // would find the folder's and give "with 1.dot/noext".
    WriteAll(dotted + "/noext", {1});
    EXPECT_EQ(UniqueOutputPath(dotted + "/noext"), dotted + "/noext 1");
}

// ---- Row converters ----

TEST(IcaRowConverters, EachLayoutBecomesThePagesLayout)
{
    // Six bytes are two pixels stored as three planes, {1,2}, {3,4} and {5,6}. A pixel takes its
    // bytes from the second, third and first plane, so the first one becomes 3, 5, 1. This
    // converter returns 0 for success, while those further down return the new row length.
    Bytes planar = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(icapages::PlanarToRGB(planar.data(), 1, 6), 0);
    EXPECT_EQ(planar, (Bytes{3, 5, 1, 4, 6, 2}));

    // The plane order is the same, but the pixels are taken from right to left: 4, 6, 2 comes
    // first, then 3, 5, 1.
    Bytes reversed = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(icapages::PlanarReversedToRGB(reversed.data(), 1, 6), 0);
    EXPECT_EQ(reversed, (Bytes{4, 6, 2, 3, 5, 1}));

    // Two rows of two four-byte pixels and a stray byte each.
    Bytes four = {1, 2, 3, 4, 5, 6, 7, 8, 99, 11, 12, 13, 14, 15, 16, 17, 18, 99};
    // Nine bytes hold two whole pixels, so the new row length is 8 and the second row moves up to
    // byte 8, over the stray 99. Within a pixel the first and third bytes change places and the
    // fourth becomes 255.
    EXPECT_EQ(icapages::FourByteReorder(four.data(), 2, 9), 8);
    EXPECT_EQ(Bytes(four.begin(), four.begin() + 16),
              (Bytes{3, 2, 1, 255, 7, 6, 5, 255, 13, 12, 11, 255, 17, 16, 15, 255}));

    Bytes toThree = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};
    // The fourth byte of a pixel is dropped and the order of the others kept. Rows shrink from 8
    // to 6 bytes and close up, so the second row starts at byte 6.
    EXPECT_EQ(icapages::FourToThree(toThree.data(), 2, 8), 6);
    EXPECT_EQ(Bytes(toThree.begin(), toThree.begin() + 12),
              (Bytes{1, 2, 3, 5, 6, 7, 11, 12, 13, 15, 16, 17}));

    Bytes bgr = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(icapages::SwapThree(bgr.data(), 1, 6), 6);
    EXPECT_EQ(bgr, (Bytes{3, 2, 1, 6, 5, 4}));

    Bytes color = {10, 20, 31, 255, 255, 254, 0, 0, 2};
    // The expected values are plain means cut to whole numbers: 61 / 3 gives 20, 764 / 3 gives 254
    // and 2 / 3 gives 0. Rounding would give 255 and 1 for the last two.
    EXPECT_EQ(icapages::ColorToGray(color.data(), 1, 9), 3);
    EXPECT_EQ(Bytes(color.begin(), color.begin() + 3), (Bytes{20, 254, 0}));
}

TEST(IcaRowConverters, GrayToBitKeepsOneForTheThresholdAndSetsTheUnusedBits)
{
    // Ten pixels: two bytes, the last six bits 1.
    Bytes row = {0, 200, 179, 180, 181, 255, 10, 180, 0, 179};
    // The threshold itself counts as white: 180 gives 1 and 179 gives 0. The first eight pixels
    // therefore read 01011101, and the last two are 0 followed by the six filler bits.
    EXPECT_EQ(icapages::GrayToBit(row.data(), 1, 10, 180), 2);
    EXPECT_EQ(row[0], 0b01011101);
    EXPECT_EQ(row[1], 0b00111111);
    // Rows are packed one after the other.
    Bytes rows(3 * 9, 0);
    // The third row starts at byte 2 * 9 = 18 and is the white one. Nine pixels need two bytes, so
    // its bits end up in bytes 4 and 5. The black rows give 0 and then 0x7F, one pixel bit
    // followed by seven filler bits.
    for (int x = 0; x < 9; ++x)
        rows[std::size_t(18 + x)] = 255;
    EXPECT_EQ(icapages::GrayToBit(rows.data(), 3, 9, 128), 2);
    EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 6), (Bytes{0, 0x7F, 0, 0x7F, 0xFF, 0xFF}));
}

TEST(IcaRowConverters, HalftoneMakesRowsOfBits)
{
    Bytes band(16 * 4, 0);
    for (std::size_t i = 0; i < 16; ++i)
        band[i] = 255; // the first row white, the rest black
    // Solid white and solid black must stay solid, which can be checked without knowing the
    // pattern used for the grays between. Sixteen pixels pack into two bytes, so bytes 0 and 1 are
    // the white row and 2 to 7 the three black ones.
    ASSERT_EQ(icapages::HalftoneBand(band.data(), 0, 16, 4, 300), 0);
    EXPECT_EQ(band[0], 0xFF);
    EXPECT_EQ(band[1], 0xFF);
    for (std::size_t i = 2; i < 8; ++i)
        EXPECT_EQ(band[i], 0) << i;
}

// ---- Free space ----

TEST(IcaFreeSpace, SixtyFourBitsOfBytesAndAMissingFolderHasNone)
{
    // A 5100 x 7016 colour page: three times 20,400 bytes a row.
    EXPECT_EQ(icapages::BytesRequired(icapages::kSizeColor, 5100, 7016), 429379200u);
    // Pages past 4 GiB are counted in full (never cut to 32 bits).
    EXPECT_EQ(icapages::BytesRequired(icapages::kSizeColor, 40000, 40000), 19200000000u);
    // Ten one-bit pixels fill 2 bytes and three times that is 6. The size code 1 on the next line
    // counts a byte a pixel, so 3 * 10 gives 30.
    EXPECT_EQ(icapages::BytesRequired(icapages::kSizeBlackWhite, 10, 1), 6u);
    EXPECT_EQ(icapages::BytesRequired(1, 10, 1), 30u);
    // Stands in for the query of the file system and reports exactly n free bytes, so the limit
    // can be tested to the byte: the required amount is enough, one byte less is not.
    const auto free = [](std::uint64_t n) { return [n](const std::string&) { return n; }; };
    EXPECT_TRUE(
        icapages::IsFreeSpaceEnough("/x", icapages::kSizeColor, 5100, 7016, {}, free(429379200)));
    EXPECT_FALSE(
        icapages::IsFreeSpaceEnough("/x", icapages::kSizeColor, 5100, 7016, {}, free(429379199)));
    EXPECT_FALSE(
        icapages::IsFreeSpaceEnough("/nonexistent/folder", icapages::kSizeColor, 10, 10, {}));
    EXPECT_TRUE(icapages::IsFreeSpaceEnough("/tmp", icapages::kSizeColor, 10, 10, {}));
}

// ---- The saver's writers ----

class IcaSaver : public Folder, public ImageSaverOwner
{
protected:
    // The panel getters below return the same members as the plain ones, so the saver sees the
    // same values whichever set it asks for.
    bool isPanelScanning() const override { return false; }
    // Returns a reference to the member, so a test changes the page type by assigning m_uti before
    // it saves, as the TIFF and GIF cases do.
    const std::string& documentUTI() const override { return m_uti; }
    const std::string& panelScanDocumentUTI() const override { return m_uti; }
    const std::string& colorSyncMode() const override { return m_mode; }
    const std::string& panelScanColorSyncMode() const override { return m_mode; }
    // The pointer is lent: m_metadata keeps the dictionary and must outlive the saver's use of it.
    plist_t imageSaverMetadata() const override { return m_metadata.get(); }
    plist_t panelScanImageSaverMetadata() const override { return m_metadata.get(); }

    // A w x h raw colour page whose pixel (x, y) is (x, y, 7).
    std::string RawColor(std::uint32_t w, std::uint32_t h)
    {
        Bytes rows;
        // Red and green hold the pixel's own position, so a moved pixel still tells where it came
        // from. The casts wrap beyond 255, which is harmless for the small pages used here.
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                rows.insert(rows.end(), {std::uint8_t(x), std::uint8_t(y), 7});
        // The counter gives successive raw files of a test different names.
        const std::string path = m_dir + "/raw" + std::to_string(m_raws++);
        WriteAll(path, rows);
        return path;
    }
    // The fields are filled by position, so the order must follow the struct: after the size come
    // the row bytes (3 * w), 24 bits a pixel, 8 bits a component, 3 samples and 300 dpi.
    static SaveImageInfo Color(std::uint32_t w, std::uint32_t h, std::uint32_t orientation)
    {
        return {w, h, w * 3, 24, 8, 3, 300, orientation, 0};
    }

    std::string m_uti = kUTTypeBMP;
    std::string m_mode = "scanner.reflective.RGB.positive";
    vx::ica::PlistPtr m_metadata = vx::ica::NewDict();
    int m_raws = 0;
};

TEST_F(IcaSaver, TheIcaRawFileHasItsHeaderThenTheRows)
{
    const std::string raw = RawColor(5, 3);
    ImageSaver saver(m_dir + "/page.ica", this, 5, 3, this);
    saver.setIcaObject(9);
    ASSERT_TRUE(saver.writeRowImageDataToICAFile(raw, true, Color(5, 3, 1)));
    EXPECT_NE(::access(raw.c_str(), F_OK), 0); // removed as asked
    const Bytes file = ReadAll(m_dir + "/page.ica");
    // The 45 is three rows of 15 bytes. Unlike BMP rows, these are not padded.
    ASSERT_EQ(file.size(), 112u + 45u);
    std::uint32_t w[12];
    std::memcpy(w, file.data(), sizeof w);
    // The page's own numbers can be recognised: 112 is the header's length, 5, 3 and 15 are width,
    // height and bytes a row, and 300 is the resolution. The twelve words take 48 bytes, so the
    // colour mode's text starts at byte 48.
    const std::uint32_t expected[12] = {112, 1, 5, 3, 15, 3, 8, 24, 1, 0, 1, 300};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(w[i], expected[i]) << "word " << i;
    EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + 48), m_mode.c_str());
    EXPECT_EQ(file[112 + 3], 1); // pixel (1, 0): R = 1

    // A page of no rows is the header alone; a raw file too short is no page.
    const std::string empty = m_dir + "/empty";
    WriteAll(empty, {});
    // Zero rows is a valid page and must succeed, in contrast to the short file below.
    ImageSaver none(m_dir + "/none.ica", this, 5, 0, this);
    ASSERT_TRUE(none.writeRowImageDataToICAFile(empty, false, Color(5, 0, 1)));
    EXPECT_EQ(ReadAll(m_dir + "/none.ica").size(), 112u);
    // Four rows need 60 bytes and the raw file holds 45. The save has to fail and also leave no
    // partial output behind.
    ImageSaver shortPage(m_dir + "/short.ica", this, 5, 4, this);
    EXPECT_FALSE(shortPage.writeRowImageDataToICAFile(RawColor(5, 3), true, Color(5, 4, 1)));
    EXPECT_NE(::access((m_dir + "/short.ica").c_str(), F_OK), 0);
}

TEST_F(IcaSaver, BmpRowsArePaddedToFourBytes)
{
    ImageSaver saver(m_dir + "/page.bmp", this, 10, 2, this);
    ASSERT_TRUE(saver.writeRowImageDataToImageFile(RawColor(10, 2), true, Color(10, 2, 1)));
    const Bytes file = ReadAll(m_dir + "/page.bmp");
    // A row of ten pixels is 30 bytes, rounded up to 32. The 54 bytes before the rows are the two
    // BMP headers, 14 and 40 bytes long.
    ASSERT_EQ(file.size(), 54u + 32u * 2);
    std::uint32_t size = 0;
    std::memcpy(&size, file.data() + 2, 4);
    EXPECT_EQ(size, 54u + 32u * 2);
    EXPECT_EQ(file[54 + 30], 0); // the two padding bytes
    EXPECT_EQ(file[54 + 31], 0);
    // Red is the column number, so this holds whichever of the two rows the file stores first.
    EXPECT_EQ(file[54 + 3 + 2], 1); // pixel (1, 0) stored B, G, R: R = 1
}

// Every orientation code gives the page upright: pixel (ox, oy) of the file
// is the stored pixel the code names. 2, 4, 5 and 7 included: never an empty
// file reported as saved.
TEST_F(IcaSaver, BmpPagesAreTurnedUprightByEveryOrientationCode)
{
    // Width and height differ on purpose: a turn that forgot to exchange them would show in the
    // size checks.
    const std::uint32_t w = 4, h = 3;
    for (std::uint32_t o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const std::string out = m_dir + "/o" + std::to_string(o) + ".bmp";
        ImageSaver saver(out, this, w, h, this);
        ASSERT_TRUE(saver.writeRowImageDataToImageFile(RawColor(w, h), true, Color(w, h, o)));
        vx::imageio::Image image;
        std::string error;
        // Reading the page back as an image keeps BMP's row order and padding out of the
        // comparison below.
        ASSERT_TRUE(vx::imageio::ReadImage(out, &image, &error)) << error;
        // Codes 5 to 8 exchange rows and columns, so the 4 x 3 page comes out as 3 x 4.
        const bool swap = o >= 5;
        ASSERT_EQ(image.width, int(swap ? h : w));
        ASSERT_EQ(image.height, int(swap ? w : h));
        for (int oy = 0; oy < image.height; ++oy)
            for (int ox = 0; ox < image.width; ++ox) {
                // x and y become the stored pixel expected at (ox, oy). Code 1 goes through the
                // default case and leaves them equal.
                int x = ox, y = oy;
                switch (o) {
                case 2:
                    // Mirrored left to right: file column 0 shows stored column 3.
                    x = int(w) - 1 - ox;
                    break;
                case 3:
                    // A half turn: (0, 0) shows the opposite corner, stored pixel (3, 2).
                    x = int(w) - 1 - ox, y = int(h) - 1 - oy;
                    break;
                case 4:
                    y = int(h) - 1 - oy;
                    break;
                case 5:
                    // Mirrored about the diagonal through the top left corner, which stays in
                    // place.
                    x = oy, y = ox;
                    break;
                case 6:
                    // A clockwise quarter turn: (0, 0) shows the stored bottom left corner, (0,
                    // 2).
                    x = oy, y = int(h) - 1 - ox;
                    break;
                case 7:
                    // Mirrored about the other diagonal: (0, 0) shows stored pixel (3, 2).
                    x = int(w) - 1 - oy, y = int(h) - 1 - ox;
                    break;
                case 8:
                    // A counterclockwise quarter turn: (0, 0) shows the stored top right corner,
                    // (3, 0).
                    x = int(w) - 1 - oy, y = ox;
                    break;
                default:
                    break;
                }
                // Rows are stepped by bytesPerRow and not by three times the width, since a row
                // may carry padding.
                const std::uint8_t* p =
                    image.pixels.data() + std::size_t(oy) * image.bytesPerRow + 3 * std::size_t(ox);
                EXPECT_EQ(p[0], x) << ox << "," << oy;
                EXPECT_EQ(p[1], y) << ox << "," << oy;
            }
    }
}

TEST_F(IcaSaver, GrayPagesAskedForAsBmpGoThroughTheImageLayer)
{
    Bytes rows(6 * 2, 128);
    WriteAll(m_dir + "/gray", rows);
    ImageSaver saver(m_dir + "/gray.bmp", this, 6, 2, this);
    ASSERT_TRUE(
        saver.writeRowImageDataToImageFile(m_dir + "/gray", true, {6, 2, 6, 8, 8, 1, 150, 1, 0}));
    vx::imageio::Image image;
    std::string error;
    ASSERT_TRUE(vx::imageio::ReadImage(m_dir + "/gray.bmp", &image, &error)) << error;
    // The page has to stay at one channel and not be widened to colour.
    EXPECT_EQ(image.format, vx::imageio::PixelFormat::Gray8);
    // 150 dpi is about 5905.5 pixels per metre. Stored as a whole number and turned back, it is
    // off by little more than 0.01, well inside the tolerance.
    EXPECT_NEAR(image.dpiX, 150.0, 0.05); // pixels per metre, rounded
}

TEST_F(IcaSaver, ATwoSidedPageCarriesTheSaversOrientation)
{
    m_uti = kUTTypeTIFF;
    // Both the metadata and the save info say 1, so an 8 in the file can only have come from
    // setOrientation.
    vx::ica::DictSetInt(m_metadata.get(), "Orientation", 1);
    ImageSaver saver(m_dir + "/back.tiff", this, 4, 3, this);
    saver.setIsDuplexScanning(true);
    saver.setOrientation(8);
    ASSERT_TRUE(saver.writeRowImageDataToImageFile(RawColor(4, 3), true, Color(4, 3, 1)));
    TIFF* tif = TIFFOpen((m_dir + "/back.tiff").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint16_t orientation = 0;
    // TIFFGetField returns 1 when it delivers a value, so this tells a missing tag from a wrong
    // one. The variable must be 16 bits wide, as the library stores through the pointer.
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation), 1);
    EXPECT_EQ(orientation, 8);
    TIFFClose(tif);
    // Without a file of the page type, nothing is written.
    m_uti = "public.gif";
    ImageSaver gif(m_dir + "/page.gif", this, 4, 3, this);
    EXPECT_FALSE(gif.writeRowImageDataToImageFile(RawColor(4, 3), true, Color(4, 3, 1)));
    EXPECT_NE(::access((m_dir + "/page.gif").c_str(), F_OK), 0);
}

} // namespace
