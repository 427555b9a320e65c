/*
 * Runs the file, image, text and archive helpers on real files and buffers and checks the bytes
 * that result. The fixture gives each test a fresh folder under /tmp, builds paths below it and
 * removes the whole tree afterwards, so tests share no files. Output is judged by other readers
 * where there is one: PIL decodes the BMP files, and minizip's reader and the unzip tool list the
 * archive. Failure paths are checked by return code next to the successful ones, mostly with a
 * parent folder that does not exist.
 */
#include "mac_Scanner/scannermanager/filehelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <minizip/unzip.h>

#include "tests/scansim/scansim.h"

namespace {

// Returns "" when the file cannot be opened, because the failed stream has nothing to insert. A
// comparison of size or text then reports the failure.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class FileHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/filehelpers_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { api_rmdir(m_dir.c_str()); }
    std::string P(const std::string& name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

// The pixels of a BMP as PIL reads them: "w h mode" then hex bytes of the
// image converted to RGB, one line.
std::string ReadWithPil(const std::string& path)
{
    // The path is put between single quotes for the shell, so it must not contain one itself.
    // Python's error output is merged into the result, which makes a missing interpreter or PIL
    // show up in the failed comparison.
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]); "
        "print(im.size[0], im.size[1], im.mode); print(im.convert('RGB').tobytes().hex())\" '" +
        path + "' 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

std::string Hex(const std::vector<unsigned char>& v)
{
    std::string s;
    // Two hex digits and the terminating zero that snprintf writes.
    char b[3];
    for (unsigned char c : v) {
        std::snprintf(b, sizeof b, "%02x", c);
        s += b;
    }
    return s;
}

TEST_F(FileHelpersTest, BmpHeaderSizes)
{
    // Exactly 26 bytes for two rows of 13, with no padding in the source, so the padding to 16
    // bytes has to come from the writer.
    std::vector<unsigned char> gray(13 * 2, 0x33);
    ImageFormat_rawImageStruct img{gray.data(), 13, 2, 13, std::int64_t(gray.size()), 300, 8};
    ASSERT_EQ(saveImageFormat_bmp(P("g.bmp").c_str(), &img, 0), 0);
    const std::string bmp = ReadFile(P("g.bmp"));
    // 1078 is 14 + 40 bytes of headers and 256 palette entries of 4 bytes; two rows of 16 bytes
    // make it 1110.
    ASSERT_EQ(bmp.size(), 1110u); // 16-byte rows, 1078-byte offset
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // The casts keep a char of 0x80 or more from being sign-extended before the bytes are joined.
    // Two bytes are enough here: 1078 is 0x0436, stored as 36 04.
    EXPECT_EQ(std::uint8_t(bmp[10]) | std::uint8_t(bmp[11]) << 8, 1078);
    // 300 dpi = 11811 pixels per metre
    EXPECT_EQ(std::uint8_t(bmp[38]) | std::uint8_t(bmp[39]) << 8, 11811);
    EXPECT_EQ(saveImageFormat_bmp(P("no/such/dir.bmp").c_str(), &img, 0), -1);
}

TEST_F(FileHelpersTest, BmpReadBackByAnIndependentReader)
{
    // 24 bit: a 5 x 3 gradient. Rows go to the file in the image's order; a
    // set bottomUp flag (positive height) says the image is stored bottom-up,
    // so a reader shows it turned over.
    std::vector<unsigned char> rgb(5 * 3 * 3);
    // 11 is odd, so the 45 values stay distinct even after they wrap at 256. A swapped channel,
    // pixel or row therefore changes the result.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = std::uint8_t(i * 11);
    ImageFormat_rawImageStruct color{rgb.data(), 5, 3, 15, std::int64_t(rgb.size()), 200, 24};
    for (int bottomUp : {0, 1}) {
        // Both rounds write to the same path, so the second one also covers writing over an
        // existing file.
        ASSERT_EQ(saveImageFormat_bmp(P("c.bmp").c_str(), &color, bottomUp), 0);
        std::vector<unsigned char> shown = rgb;
        if (bottomUp) {
            // Row r is expected at row 2 - r: rows 0, 1, 2 are shown as 2, 1, 0.
            for (int r = 0; r < 3; ++r)
                std::copy(rgb.begin() + 15 * r, rgb.begin() + 15 * (r + 1),
                          shown.begin() + 15 * (2 - r));
        }
        EXPECT_EQ(ReadWithPil(P("c.bmp")), "5 3 RGB\n" + Hex(shown) + "\n") << bottomUp;
    }

    // 8 bit gray, rows with padding in the source (stride 8 for 6 pixels).
    std::vector<unsigned char> gray(8 * 2, 0xEE);
    const unsigned char px[12] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};
    std::memcpy(&gray[0], px, 6);
    std::memcpy(&gray[8], px + 6, 6);
    ImageFormat_rawImageStruct g{gray.data(), 6, 2, 8, std::int64_t(gray.size()), 300, 8};
    ASSERT_EQ(saveImageFormat_bmp(P("g.bmp").c_str(), &g, 0), 0);
    std::vector<unsigned char> expect;
    for (unsigned char v : px)
        expect.insert(expect.end(), {v, v, v});
    // Mode L, and not the palette mode P, also shows that PIL recognised the 256 entries as a
    // plain gray ramp.
    EXPECT_EQ(ReadWithPil(P("g.bmp")), "6 2 L\n" + Hex(expect) + "\n");

    // 1 bit, 10 pixels wide: the source rows are only 2 bytes long, shorter
    // than the file's 4-byte rows; the writer must not read past them.
    // (The buffer is exactly 4 bytes: AddressSanitizer sees any read past row 1.)
    std::vector<unsigned char> bits{0xA5, 0x80, 0x0F, 0x40};
    ImageFormat_rawImageStruct b{bits.data(), 10, 2, 2, 4, 300, 1};
    ASSERT_EQ(saveImageFormat_bmp(P("b.bmp").c_str(), &b, 0), 0);
    std::vector<unsigned char> bw;
    // The source bits written out, leftmost first: 0xA5 0x80 gives 10100101 10, and 0x0F 0x40
    // gives 00001111 01. The six low bits of each second byte lie outside the picture.
    const int pattern[2][10] = {{1, 0, 1, 0, 0, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 1}};
    for (const auto& row : pattern)
        for (int v : row)
            bw.insert(bw.end(), 3, v ? 255 : 0);
    EXPECT_EQ(ReadWithPil(P("b.bmp")), "10 2 1\n" + Hex(bw) + "\n");
}

TEST_F(FileHelpersTest, RotationTable)
{
    // 3 x 2, 24 bit: pixels numbered 1..6 row by row.
    std::vector<unsigned char> rgb;
    for (int p = 1; p <= 6; ++p)
        rgb.insert(rgb.end(), {std::uint8_t(p), std::uint8_t(p), std::uint8_t(p)});
    // Expected size and pixel order for each angle. Turning 1 2 3 / 4 5 6 by 90 degrees clockwise
    // gives rows 4 1, 5 2 and 6 3. An angle of 45 is no quarter turn: the call still returns 0 and
    // the picture stays as it was.
    const struct
    {
        int degrees, w, h;
        std::vector<int> pixels;
    } cases[] = {
        {90, 2, 3, {4, 1, 5, 2, 6, 3}},  {270, 2, 3, {3, 6, 2, 5, 1, 4}},
        {180, 3, 2, {6, 5, 4, 3, 2, 1}}, {0, 3, 2, {1, 2, 3, 4, 5, 6}},
        {45, 3, 2, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        // The rotation works in the caller's buffer, so each case starts from a new copy of the
        // pixels.
        std::vector<unsigned char> data = rgb;
        ImageFormat_rawImageStruct img{data.data(), 3, 2, 9, std::int64_t(data.size()), 300, 24};
        ASSERT_EQ(imageRotate(&img, c.degrees), 0);
        EXPECT_EQ(img.width, c.w);
        EXPECT_EQ(img.height, c.h);
        // Rows come out without padding: two pixels of 24 bits take 6 bytes, not 8.
        EXPECT_EQ(img.bytesPerRow, c.w * 3);
        std::vector<int> got;
        // The three channels of a pixel are equal, so its first byte is enough to tell which pixel
        // it is.
        for (int i = 0; i < 6; ++i)
            got.push_back(data[std::size_t(3 * i)]);
        EXPECT_EQ(got, c.pixels) << c.degrees;
    }
}

TEST_F(FileHelpersTest, OneBitRotationChecksTheResultAgainstItsBuffer)
{
    // 9 x 2 pixels in 2 + 2 bytes: turned, 2 x 9 needs 9 bytes.
    std::vector<unsigned char> small = {0xFF, 0x80, 0x00, 0x00};
    ImageFormat_rawImageStruct img{small.data(), 9, 2, 2, 4, 300, 1};
    // A turned row of 2 pixels still takes a whole byte, and there are 9 such rows, so 4 bytes
    // cannot hold them. The call has to fail before it changes the description or the pixels.
    EXPECT_EQ(imageRotate(&img, 90), -1);
    EXPECT_EQ(img.width, 9); // untouched

    std::vector<unsigned char> room(9, 0);
    room[0] = 0xFF;
    room[1] = 0x80; // row 0 all black bits set; row 1 clear
    // The same picture with a length of 9, which is exactly what the turned rows need.
    ImageFormat_rawImageStruct big{room.data(), 9, 2, 2, 9, 300, 1};
    ASSERT_EQ(imageRotate(&big, 90), 0);
    EXPECT_EQ(big.width, 2);
    EXPECT_EQ(big.height, 9);
    EXPECT_EQ(big.bytesPerRow, 1);
    // Clockwise, the top row becomes the right-hand column. In each one-byte row that is column 1,
    // bit 6, hence 0x40; column 0 comes from the clear row.
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(room[std::size_t(r)], 0x40) << r; // new column 1 = old row 0
}

TEST_F(FileHelpersTest, JpegDecodeWritesRowsAndSurvivesBadData)
{
    const std::vector<std::uint8_t> jpeg = scansim::MakeJpegPage(1, 40, 20, 24, 90);
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the decoder opens it.
        std::ofstream(P("p.jpg"), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), long(jpeg.size()));
    }
    ASSERT_EQ(imageFormat_jpeg_decode_file(P("p.jpg").c_str(), P("p.raw").c_str()), 0);
    // The raw file holds bare rows: 40 pixels by 20 rows by 3 bytes, 2400 bytes with no header or
    // padding.
    EXPECT_EQ(ReadFile(P("p.raw")).size(), 40u * 20 * 3);

    // Cut in the middle, and garbage: an error code, the process goes on.
    {
        // Only the first 200 bytes of the page are kept.
        std::ofstream(P("cut.jpg"), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), 200);
        std::ofstream(P("junk.jpg"), std::ios::binary) << "this is not a jpeg";
    }
    EXPECT_EQ(imageFormat_jpeg_decode_file(P("junk.jpg").c_str(), P("j.raw").c_str()), -1);
    // A stream cut short is an error, never a page the decoder padded gray.
    EXPECT_EQ(imageFormat_jpeg_decode_file(P("cut.jpg").c_str(), P("c.raw").c_str()), -1);
    EXPECT_EQ(imageFormat_jpeg_decode_file(P("none.jpg").c_str(), P("n.raw").c_str()), -1);
    EXPECT_EQ(imageFormat_jpeg_decode_file(P("p.jpg").c_str(), P("no/dir.raw").c_str()), -1);
}

TEST_F(FileHelpersTest, TextConversionsKeepTheLocale)
{
    // Copied into a string, since a later setlocale call may overwrite the buffer it returns.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const std::wstring wide = L"Scan \u00e9t\u00e9 \u4e2d\u6587 \U0001F4C4";
    const std::string utf8 = api_ws2s(wide);
    // Covers sequences of one, two, three and four bytes; the last character lies beyond U+FFFF.
    EXPECT_EQ(utf8, "Scan \xc3\xa9t\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x93\x84");
    EXPECT_EQ(api_s2ws(utf8), wide);
    EXPECT_EQ(api_s2ws("\xff\xfe bad"), L""); // not UTF-8: empty, no crash
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

TEST_F(FileHelpersTest, ReplaceDoesNotSearchInsertedText)
{
    // The value contains the placeholder. Searching the inserted text again would find a new "#"
    // each time and not come to an end.
    EXPECT_EQ(api_replace("a#b#", "#", "##"), "a##b##");
    EXPECT_EQ(api_replace("{x}{x}", "{x}", "1"), "11");
    // An empty placeholder would match at every position, so the text has to come back unchanged.
    EXPECT_EQ(api_replace("abc", "", "z"), "abc");
}

TEST_F(FileHelpersTest, FilesAndFolders)
{
    EXPECT_EQ(api_writefile(P("a.txt").c_str(), "hello"), 0);
    EXPECT_EQ(api_copyfile(P("a.txt").c_str(), P("b.txt").c_str()), 0);
    EXPECT_EQ(ReadFile(P("b.txt")), "hello");
    EXPECT_EQ(api_copyfile(P("missing").c_str(), P("c.txt").c_str()), -1);
    EXPECT_EQ(api_writefile(P("no/dir/a.txt").c_str(), "x"), -1);
    // None of the three levels exists yet, so the parents must be made too.
    EXPECT_EQ(api_mkdir(P("d1/d2/d3").c_str()), 0);
    struct stat st
    {};
    EXPECT_EQ(::stat(P("d1/d2/d3").c_str(), &st), 0);
    EXPECT_GT(getFileSystemFreeSize(), 0u);
}

TEST_F(FileHelpersTest, RmdirRemovesLinksNotTheirTargets)
{
    const std::string outside = P("outside");
    api_mkdir(outside.c_str());
    api_writefile((outside + "/keep.txt").c_str(), "keep");
    api_mkdir(P("tree/sub").c_str());
    api_writefile(P("tree/sub/f").c_str(), "x");
    // One link leads to a folder and one to a file, both outside the tree. Following either during
    // removal would lose keep.txt.
    ASSERT_EQ(::symlink(outside.c_str(), P("tree/link").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), P("tree/sub/filelink").c_str()), 0);
    EXPECT_EQ(api_rmdir(P("tree").c_str()), 0);
    struct stat st
    {};
    // lstat looks at the name itself, so success would mean that the tree is still there.
    EXPECT_NE(::lstat(P("tree").c_str(), &st), 0);
    EXPECT_EQ(ReadFile(outside + "/keep.txt"), "keep");
}

TEST_F(FileHelpersTest, ZipPacksRegularFilesOnly)
{
    const std::string pkg = P("pkg");
    api_mkdir((pkg + "/Documents/1").c_str());
    api_writefile((pkg + "/doc.xml").c_str(), "<doc/>");
    api_writefile((pkg + "/.hidden").c_str(), "secret");
    api_writefile((pkg + "/Documents/1/page.xml").c_str(), "<page/>");
    api_writefile((pkg + "/Documents/.inner").c_str(),
                  "kept: only top-level dot names are left out");
    api_writefile(P("outside.txt").c_str(), "not for the archive");
    ASSERT_EQ(::symlink(P("outside.txt").c_str(), (pkg + "/link.txt").c_str()), 0);
    // Nothing writes to this FIFO, so an ordinary open for reading would hang the test.
    ASSERT_EQ(::mkfifo((pkg + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(api_zip(P("out.zip").c_str(), pkg.c_str()), 0);

    std::vector<std::string> names;
    unzFile zip = unzOpen64(P("out.zip").c_str());
    ASSERT_NE(zip, nullptr);
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[256];
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        names.push_back(name);
        if (std::string(name) == "Documents/1/page.xml") {
            ASSERT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
            char buf[32] = {};
            // The element is 7 bytes long and the buffer starts zeroed, so the text is terminated
            // for the comparison below.
            EXPECT_EQ(unzReadCurrentFile(zip, buf, sizeof buf), 7);
            EXPECT_STREQ(buf, "<page/>");
            unzCloseCurrentFile(zip);
        }
    }
    unzClose(zip);
    // Sorted here, so the test does not depend on the order in which entries were stored.
    std::sort(names.begin(), names.end());
    // Folders are listed as the zip tool lists them ("name/").
    EXPECT_EQ(names, (std::vector<std::string>{"Documents/", "Documents/.inner", "Documents/1/",
                                               "Documents/1/page.xml", "doc.xml"}));

    // `unzip -l` agrees.
    const std::string cmd = "unzip -l '" + P("out.zip") + "' > '" + P("list.txt") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The tool counts the two folder entries as files: 2 folders and 3 files make 5.
    EXPECT_NE(ReadFile(P("list.txt")).find("5 files"), std::string::npos);
    EXPECT_EQ(api_zip(P("no/dir/x.zip").c_str(), pkg.c_str()), -1);
}

} // namespace
