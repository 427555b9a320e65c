// Host scans through the module's own callbacks served in this process, over
// the simulated scanner (TCP): file mode into page files of every type (read
// back by their own libraries), data mode into band data, two-sided jobs,
// the host's cancel, refused requests and the device's conditions, and a
// page file that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "mac_Scanner/ica/icamodule.h"
#include "mac_Scanner/ica/icatest_util.h"
#include "mac_Scanner/ica/imagesaver.h"
#include "mac_Scanner/ica/pagecompare_testutil.h"
#include "platform/ica/icahost.h"
#include "platform/ica/testhost.h"
#include "platform/imageio/imageio.h"
#include "platform/imageio/testrun.h"
#include "tests/scansim/scansim.h"

#include <png.h>
#include <tiffio.h>

// The jpeg_* functions are C code. The wrapper gives them C linkage even where the header does not
// declare it itself; without it the calls in ReadJpeg could fail to link.
extern "C"
{
#include <jpeglib.h>
}

namespace {

using namespace vx::ica;

// One notification the module sent, as the host took it.
struct Note
{
    // The three strings are empty where the notification lacks the key. The data-mode test relies
    // on this: a page-done note with an empty document means that no file was named.
    std::string type;
    std::string subtype;
    std::string document;
    bool wantsReply = false;
    // Image information of a scan-progress notification (-1: none).
    std::int64_t width = -1, height = -1, bytesPerRow = -1, firstRow = -1, rows = -1, size = -1;
    // A copy of the band's bytes, so it outlives the notification's dictionary. It stays empty
    // when a progress notification announces rows without carrying them.
    std::vector<std::uint8_t> data;
};

// An Image Capture raw page file read back.
struct RawPage
{
    // The first 48 bytes of the header as twelve 32-bit words in the machine's byte order. The
    // tests read width from word 2, height from 3, bytes per row from 4, bits per pixel from 7 and
    // resolution from 11.
    std::uint32_t words[12] = {};
    std::string colorSync;
    std::vector<std::uint8_t> rows;
};

// Reads the whole file, then splits it into header words, profile name and rows. A file shorter
// than the header gives false and leaves the page untouched, so a caller must check the result
// before using the fields.
bool ReadRaw(const std::string& path, RawPage* page)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (bytes.size() < kIcaRawHeaderSize)
        return false;
    std::memcpy(page->words, bytes.data(), sizeof page->words);
    // The name starts right behind the twelve words (12 x 4 = 48) and is read up to its
    // terminating zero byte.
    page->colorSync = reinterpret_cast<const char*>(bytes.data() + 48);
    page->rows.assign(bytes.begin() + kIcaRawHeaderSize, bytes.end());
    return true;
}

// Each test gets its own module instance, page folder and recorded notes. A test opens a simulated
// scanner with Open, describes the job with SetArea, runs it with Scan and then inspects m_notes
// through Of and Documents.
class IcaScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The callback table is a process-wide global, so its earlier contents are kept here and
        // put back in TearDown; otherwise one test's table would leak into the next.
        m_saved = gICDScannerCallbackFunctions;
        FillCallbackTable(&gICDScannerCallbackFunctions);
        VarnixScannerDeps deps;
        deps.log = icatest::Log();
        deps.protocol = icatest::FastDeps();
        deps.windows = &m_windows;
        deps.clock = &m_clock;
        // The function reads m_free when it is called, not now, so a test can change the free
        // space between two scans without installing the dependencies again.
        deps.freeBytes = [this](const std::string&) { return m_free; };
        IcaModuleSetDeps(deps);
        m_module = std::make_unique<InProcessModule>();
        char dir[] = "/tmp/icascan_flow.XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_folder = dir;
    }
    void TearDown() override
    {
        // The module goes first because its dependencies point at members of this fixture
        // (m_windows, m_clock, m_free). Only then are the callback table and the dependencies put
        // back.
        m_module.reset();
        gICDScannerCallbackFunctions = m_saved;
        IcaModuleSetDeps({});
        vx::testrun::Run({"rm", "-rf", m_folder});
    }
    IcaHost& Host() { return m_module->host(); }

    // Opens the simulated scanner and a session on it.
    std::uint32_t Open(scansim::Server& s)
    {
        PlistPtr params = NetworkDeviceParams(s.Address(), s.Port(), "KS785ADN Series");
        const HostReply r = Host().OpenTCPIPDevice(std::move(params));
        // EXPECT is used here because ASSERT returns without a value and so works only in void
        // functions. After a failed open the object number falls back to 0 and the later checks
        // fail too.
        EXPECT_EQ(r.code, kICANoErr);
        const auto object = std::uint32_t(IntValue(DictGet(r.body.get(), "object")).value_or(0));
        EXPECT_EQ(Host().OpenSession(object).code, kICANoErr);
        return object;
    }

    // The area of a file-mode scan: width x height pixels at res dpi, offsets
    // in pixels of the native resolution (150 dpi), pixel type, the document
    // type and the duplex orientations.
    struct Area
    {
        // The defaults describe a colour raw page of 300 x 150 pixels at 300 dpi, which is 1 x 0.5
        // inch of the flatbed. A test overrides just the fields it is about.
        int unit = 0; // 0 flatbed, 3 feeder
        int res = 300;
        int width = 300, height = 150, offsetX = 0, offsetY = 0;
        int pixelType = 2;
        std::string uti = kICAUTTypeRaw;
        std::string extension = "ica";
        bool duplex = false;
        int odd = 1, even = 1;
        int orientation = 0; // "Orientation" of the metadata (0: none)
        bool dataMode = false;
    };

    // Sends two requests, as a host does: the first selects the functional unit, the second
    // carries the whole scan area. The first must succeed, while the second's code is returned so
    // that the caller judges it.
    ICAError SetArea(std::uint32_t object, const Area& a)
    {
        {
            PlistPtr sel = NewDict();
            PlistPtr area = NewDict();
            DictSetInt(area.get(), "selectedFunctionalUnitType", a.unit);
            DictSet(sel.get(), "userScanArea", std::move(area));
            EXPECT_EQ(Host().SetParameters(object, std::move(sel)).code, kICANoErr);
        }
        // Capabilities such as ICAP_XRESOLUTION travel as a dictionary with a "value" entry, while
        // width, height and the offsets are plain integers in the area.
        const auto value = [](std::int64_t v) {
            PlistPtr d = NewDict();
            DictSetInt(d.get(), "value", v);
            return d;
        };
        PlistPtr area = NewDict();
        DictSet(area.get(), "ICAP_PIXELTYPE", value(a.pixelType));
        DictSet(area.get(), "ICAP_XRESOLUTION", value(a.res));
        DictSet(area.get(), "ICAP_YRESOLUTION", value(a.res));
        DictSetInt(area.get(), "width", a.width);
        DictSetInt(area.get(), "height", a.height);
        DictSetInt(area.get(), "offsetX", a.offsetX);
        DictSetInt(area.get(), "offsetY", a.offsetY);
        DictSet(area.get(), "CAP_DUPLEXENABLED", value(a.duplex ? 1 : 0));
        // The orientation of each side is sent for two-sided jobs only; a one-sided job uses the
        // metadata's Orientation instead, and only if it is not 0.
        if (a.duplex) {
            DictSetInt(area.get(), "oddPageOrientation", a.odd);
            DictSetInt(area.get(), "evenPageOrientation", a.even);
        }
        if (a.orientation) {
            PlistPtr meta = NewDict();
            DictSetInt(meta.get(), "Orientation", a.orientation);
            DictSet(area.get(), "metadata", std::move(meta));
        }
        // The mode is chosen by which key is present, not by its value: one of the two keys is set
        // to true and the other is left out.
        DictSetBool(area.get(),
                    a.dataMode ? "progressNotificationWithData" : "progressNotificationNoData",
                    true);
        DictSetString(area.get(), "ColorSyncMode", "scanner.reflective.RGB.positive");
        DictSetString(area.get(), "document folder", m_folder);
        DictSetString(area.get(), "document name", "Scan");
        DictSetString(area.get(), "document format", a.uti);
        DictSetString(area.get(), "document extension", a.extension);
        PlistPtr dict = NewDict();
        DictSet(dict.get(), "userScanArea", std::move(area));
        return Host().SetParameters(object, std::move(dict)).code;
    }

    // Runs the scan, answering every notification (-128 from the cancelAt'th
    // scan-progress notification on); the start's result.
    int Scan(std::uint32_t object, int cancelAt = -1)
    {
        // Notes belong to one job. Clearing them lets a test run several scans in a row and count
        // the notifications of the last one alone.
        m_notes.clear();
        const std::uint32_t start = Host().SendStart(object);
        EXPECT_NE(start, 0u);
        HostReply reply;
        int progress = 0;
        // Notifications are served while the start request is still pending. The reply to the
        // start is polled only when no notification arrives in the waiting time, so queued ones
        // are answered first.
        for (;;) {
            HostNotification n;
            if (Host().NextNotification(20, &n)) {
                Note note = Take(n);
                bool cancel = false;
                // Counting starts at 0 and covers scan-progress notifications only. With cancelAt
                // 12, numbers 0 to 11 are answered with no error and the thirteenth and later ones
                // with the cancel code. A negative cancelAt cancels nothing.
                if (note.type == kICANotificationTypeScanProgressStatus)
                    cancel = cancelAt >= 0 && progress++ >= cancelAt;
                if (n.wantsReply)
                    Host().Reply(n.id, cancel ? kICAUserCanceledErr : kICANoErr);
                m_notes.push_back(std::move(note));
                continue;
            }
            if (Host().Await(start, 0, &reply))
                break;
        }
        HostNotification n;
        // Notifications may still be queued when the start's reply arrives. They are collected
        // without waiting and without an answer, so that the counts in the tests include the last
        // ones.
        while (Host().NextNotification(0, &n))
            m_notes.push_back(Take(n));
        return reply.code;
    }
    // Copies what the tests need out of the dictionary, which stays owned by the notification.
    // Missing keys become "" or -1 and do not fail here.
    static Note Take(HostNotification& n)
    {
        Note note;
        plist_t d = n.dict.get();
        note.wantsReply = n.wantsReply;
        note.type = StringValue(DictGet(d, kICANotificationTypeKey)).value_or("");
        note.subtype = StringValue(DictGet(d, kICANotificationSubtypeKey)).value_or("");
        note.document =
            StringValue(DictGet(d, kICANotificationScannerDocumentNameKey)).value_or("");
        plist_t image = DictGet(d, kICANotificationImageKey);
        if (image) {
            const auto get = [&](const char* key) {
                return IntValue(DictGet(image, key)).value_or(-1);
            };
            note.width = get(kICAImageWidthKey);
            note.height = get(kICAImageHeightKey);
            note.bytesPerRow = get(kICAImageBytesPerRowKey);
            note.firstRow = get(kICAImageDataStartRowKey);
            note.rows = get(kICAImageDataNumberOfRowsKey);
            note.size = get(kICAImageDataSizeKey);
            DataValue(DictGet(image, kICAImageDataKey), &note.data);
        }
        return note;
    }
    // A two-sided feeder job of `sheets` sheets, odd pages upright: the page
    // files; m_source is the source the simulator was asked for.
    std::vector<std::string> TwoSided(int sheets, Area a)
    {
        scansim::Config config;
        config.feederSheets = sheets;
        scansim::Server server(config);
        // Starting the server comes before Open, which needs its address and port.
        EXPECT_TRUE(server.Start());
        const std::uint32_t object = Open(server);
        m_object = object;
        // These fields are overwritten whatever the caller passed; the even side's orientation,
        // the pixel type and the file type remain the caller's choice.
        a.unit = 3;
        a.duplex = true;
        a.odd = 1;
        a.width = 200;
        a.height = 120;
        EXPECT_EQ(SetArea(object, a), kICANoErr);
        EXPECT_EQ(Scan(object), kICANoErr);
        // The server is a local object and ends with this function, so the source is copied out
        // now. The page files and m_object stay usable afterwards.
        m_source = server.device().Settings().source;
        return Documents();
    }
    std::vector<Note> Of(const char* type) const
    {
        std::vector<Note> out;
        for (const Note& n : m_notes)
            if (n.type == type)
                out.push_back(n);
        return out;
    }
    std::vector<std::string> Documents() const
    {
        // The paths come in the order of the page-done notifications, so index 0 is page 1. In
        // data mode a page adds an empty string.
        std::vector<std::string> out;
        for (const Note& n : Of(kICANotificationTypeScannerPageDone))
            out.push_back(n.document);
        return out;
    }
    // Files left in the module's private temporary folder (raw caches).
    static int RawCachesLeft()
    {
        // The shell expands the pattern, and the error for no match is discarded, which makes the
        // count 0. atoi skips the blanks that some versions of wc put before the number.
        const auto r = vx::testrun::Run(
            {"sh", "-c", "ls -d \"$TMPDIR\"/icascan.*/icaRaw* 2>/dev/null | wc -l"});
        return std::atoi(r.output.c_str());
    }

    ICD_ScannerCallbackFunctions m_saved{};
    icatest::RecordingWindows m_windows;
    vx::FakeClock m_clock;
    // 2^40 bytes, enough room for any page here. The refusal test lowers it to provoke the alert.
    std::uint64_t m_free = std::uint64_t(1) << 40;
    std::unique_ptr<InProcessModule> m_module;
    std::string m_folder;
    std::vector<Note> m_notes;
    // Set by TwoSided together with m_object; -1 means that no two-sided job has run in this test.
    int m_source = -1;
    std::uint32_t m_object = 0;
};

// The simulator computes its page pattern from the position, so the expected value needs no stored
// image. Pages count from 1; gray is asked for as 8 bits and colour as 24.
int Expected(int page, int x, int y, int channel, bool color)
{
    return scansim::PagePixel(page, x, y, channel, color ? 24 : 8);
}

using icatest::FeederShift;
using icatest::Margin;
using icatest::MeanDifference;

struct ModeCase
{
    const char* name;
    int pixelType; // 0 black and white, 1 gray, 2 colour
};

class IcaScanModes : public IcaScan, public ::testing::WithParamInterface<ModeCase>
{};

// Runs one flatbed page per pixel type and checks it from three sides: the raw file's header and
// pixels, the progress notifications that announced its rows, and the object requests by which a
// host reads and deletes it.
TEST_P(IcaScanModes, AFlatbedPageArrivesAsAnIcaRawFileWithItsRowsAnnounced)
{
    scansim::Server server;
    ASSERT_TRUE(server.Start());
    const std::uint32_t object = Open(server);
    Area a;
    a.pixelType = GetParam().pixelType;
    a.width = 300;
    a.height = 200;
    ASSERT_EQ(SetArea(object, a), kICANoErr);
    ASSERT_EQ(Scan(object), kICANoErr);

    const std::vector<std::string> docs = Documents();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0], m_folder + "/Scan.ica");
    RawPage page;
    ASSERT_TRUE(ReadRaw(docs[0], &page));
    // Later checks use the size in the file, not the size asked for, because the device may round
    // the page by a few pixels.
    const std::uint32_t w = page.words[2], h = page.words[3];
    EXPECT_EQ(page.words[0], 112u);
    EXPECT_EQ(page.words[1], 1u);
    // The page the device announced: about the asked size.
    EXPECT_NEAR(double(w), 300, 4);
    EXPECT_NEAR(double(h), 200, 4);
    const std::uint32_t bits[] = {1, 8, 24};
    EXPECT_EQ(page.words[7], bits[a.pixelType]);
    // Rows carry no padding beyond the last byte. At a width of 300 that makes 900 bytes in
    // colour, 300 in gray and (300 + 7) / 8 = 38 in black and white.
    EXPECT_EQ(page.words[4], a.pixelType == 2 ? w * 3 : a.pixelType == 1 ? w : (w + 7) / 8);
    EXPECT_EQ(page.words[8], a.pixelType == 2 ? 1u : 0u); // RGB or monochrome
    EXPECT_EQ(page.words[11], 300u);
    EXPECT_EQ(page.colorSync, "scanner.reflective.RGB.positive");
    ASSERT_EQ(page.rows.size(), std::size_t(page.words[4]) * h);

    if (a.pixelType != 0) {
        // A mean difference below 4 is accepted instead of equality, so small deviations in single
        // pixels do not fail the test.
        EXPECT_LT(MeanDifference(page.rows, int(w), int(h), 1, a.pixelType == 2, 300), 4.0);
    } else {
        // One bit a pixel, 1 white: the gray gradient cut at 180.
        int wrong = 0;
        // A strip of this width is left out along all four edges, so the bits compared lie well
        // inside the page.
        const std::uint32_t m = std::uint32_t(Margin(300));
        for (std::uint32_t y = m; y < h - m; ++y)
            for (std::uint32_t x = m; x < w - m; ++x) {
                // The leftmost pixel is the highest bit of its byte. For x = 10 this is byte 1 of
                // the row with mask 0x80 >> 2 = 0x20.
                const bool white = page.rows[y * page.words[4] + x / 8] & (0x80 >> (x % 8));
                wrong += white != (Expected(1, int(x), int(y), 0, false) >= 180);
            }
        // Up to one bit in fifty of the inner area may differ, since pixels close to the cut at
        // 180 can fall on either side.
        EXPECT_LT(wrong, int((w - 2 * m) * (h - 2 * m) / 50)) << "bits that differ";
    }

    // The rows were announced in order, each piece once, without data.
    std::int64_t next = 0;
    // Progress notifications without row information have firstRow -1 and are skipped. For the
    // others each piece must start where the one before ended, so a gap, an overlap or a repeat
    // shows up here.
    for (const Note& n : Of(kICANotificationTypeScanProgressStatus)) {
        if (n.firstRow < 0)
            continue;
        EXPECT_EQ(n.firstRow, next);
        EXPECT_TRUE(n.data.empty());
        EXPECT_EQ(n.width, std::int64_t(w));
        next = n.firstRow + n.rows;
    }
    // Together with the checks in the loop this proves that the announced pieces cover the page
    // down to its last row.
    EXPECT_EQ(next, std::int64_t(h));
    EXPECT_EQ(Of(kICANotificationTypeScannerScanDone).size(), 1u);
    EXPECT_EQ(RawCachesLeft(), 0);

    // The host reads the saved page through the object requests and deletes it.
    const HostReply info = Host().GetObjectInfo(object, 0);
    ASSERT_EQ(info.code, kICANoErr);
    // Index 0 is the first page saved under the device; its child number is what the read and
    // delete requests address.
    const auto child = std::uint32_t(IntValue(DictGet(info.body.get(), "child")).value_or(0));
    std::vector<std::uint8_t> head;
    ASSERT_EQ(Host().ReadFileData(child, 0, 112, &head).code, kICANoErr);
    ASSERT_EQ(head.size(), 112u);
    // The width is word 2, so it sits at byte 8 of what the host read.
    EXPECT_EQ(std::memcmp(head.data() + 8, &page.words[2], 4), 0);
    std::vector<std::uint8_t> none;
    EXPECT_EQ(Host().SendMessage(child, ICDFourCC("del1"), &none).code, kICANoErr);
    // The delete request must remove the file from disk, not just the object from the module's
    // list.
    EXPECT_NE(::access(docs[0].c_str(), F_OK), 0);
}

// The case name becomes part of the test's name, where Google Test accepts letters, digits and
// underscores but no spaces; the names are written accordingly.
INSTANTIATE_TEST_SUITE_P(Modes, IcaScanModes,
                         ::testing::Values(ModeCase{"BlackAndWhite", 0}, ModeCase{"Gray", 1},
                                           ModeCase{"Color", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Page files of every type ----

// What a page file's own library reads back: size, resolution, orientation.
struct FileFacts
{
    int width = 0, height = 0;
    double dpi = 0;
    int orientation = 0; // 0: none stored
    bool ok = false;
};

// An unreadable file or a missing directory returns facts with ok false. The directory counts from
// 0, which is the first image in the file.
FileFacts ReadTiff(const std::string& path, int directory = 0)
{
    FileFacts f;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return f;
    if (TIFFSetDirectory(tif, tdir_t(directory)) == 1) {
        // TIFFGetField takes untyped arguments and writes through the pointers, so each variable
        // must have exactly the type libtiff uses for its tag: 32 bits for the size, float for the
        // resolution, 16 bits for the orientation.
        std::uint32_t w = 0, h = 0;
        float res = 0;
        std::uint16_t o = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &res);
        // The call returns 1 only if the tag is stored, so orientation 0 stands for a file without
        // one.
        if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &o) == 1)
            f.orientation = o;
        f.width = int(w), f.height = int(h), f.dpi = res, f.ok = true;
    }
    TIFFClose(tif);
    return f;
}

FileFacts ReadPng(const std::string& path)
{
    FileFacts f;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return f;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this setjmp with a value other than 0. The block
    // is then skipped, and the structures and the file are released below on both paths.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        f.width = int(png_get_image_width(png, info));
        f.height = int(png_get_image_height(png, info));
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        // PNG stores pixels per metre, so 300 dpi becomes 11811. Times 0.0254 that is 299.9994,
        // and rounding gives back 300 for the exact comparison in the test.
        if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER)
            f.dpi = std::round(x * 0.0254);
        png_uint_32 size = 0;
        png_bytep exif = nullptr;
        // The block starts with an 8-byte TIFF header and a 2-byte entry count. The first entry's
        // value follows its tag, type and count (8 bytes), hence offset 18. This expects
        // Orientation as the first entry, with its low byte first.
        if (png_get_eXIf_1(png, info, &size, &exif) != 0 && size >= 20)
            f.orientation = exif[18];
        f.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return f;
}

FileFacts ReadJpeg(const std::string& path)
{
    FileFacts f;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (bytes.size() < 4)
        return f;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    // libjpeg drops application markers unless told to keep them. This must come before
    // jpeg_read_header, which is where the markers are read.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
        f.width = int(cinfo.image_width), f.height = int(cinfo.image_height);
        // Unit 1 means dots per inch. Any other unit reports 0, which fails the test's resolution
        // check.
        f.dpi = cinfo.density_unit == 1 ? cinfo.X_density : 0;
        // An APP1 marker holds six bytes ("Exif" and two zeros) before the same block as in PNG,
        // so the value lies at 6 + 18 = 24 and at least 26 bytes are needed.
        if (cinfo.marker_list && cinfo.marker_list->data_length >= 26)
            f.orientation = cinfo.marker_list->data[6 + 18];
        f.ok = true;
    }
    jpeg_destroy_decompress(&cinfo);
    return f;
}

struct TypeCase
{
    const char* name;
    const char* uti;
    const char* extension;
    int pixelType;
};

class IcaScanTypes : public IcaScan, public ::testing::WithParamInterface<TypeCase>
{};

// Runs one small flatbed page per file type, then opens the result with a reader for that format.
// Size may differ by a few pixels, while resolution and stored orientation must match exactly.
TEST_P(IcaScanTypes, ThePageFileIsReadBackByItsOwnLibrary)
{
    scansim::Server server;
    ASSERT_TRUE(server.Start());
    const std::uint32_t object = Open(server);
    Area a;
    a.uti = GetParam().uti;
    a.extension = GetParam().extension;
    a.pixelType = GetParam().pixelType;
    a.width = 240;
    a.height = 160;
    a.orientation = 3;
    ASSERT_EQ(SetArea(object, a), kICANoErr);
    // A file of the first name is there already: the page takes the next.
    const std::string taken = m_folder + "/Scan." + a.extension;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before the scan looks for a free name.
    std::ofstream(taken) << "not a scan";
    ASSERT_EQ(Scan(object), kICANoErr);
    const std::vector<std::string> docs = Documents();
    ASSERT_EQ(docs.size(), 1u);
    const std::string path = docs[0];
    EXPECT_EQ(path, m_folder + "/Scan 1." + a.extension);
    std::ifstream keep(taken);
    // The file that was there first must keep its text; choosing another name is not enough if the
    // old file were emptied on the way.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keep), {}), "not a scan");

    const std::string uti = a.uti;
    // The type is compared as std::string, hence by its text and not by the address of the
    // constant.
    FileFacts f;
    if (uti == kUTTypeTIFF)
        f = ReadTiff(path);
    else if (uti == kUTTypePNG)
        f = ReadPng(path);
    else if (uti == kUTTypeJPEG)
        f = ReadJpeg(path);
    if (uti == kUTTypePDF) {
        // For PDF the structure check of the qpdf tool is the whole test; size, resolution and
        // orientation are not read back, so the case ends here.
        const auto check = vx::testrun::Run({"qpdf", "--check", path});
        EXPECT_EQ(check.status, 0) << check.output;
        return;
    }
    if (uti == kUTTypeBMP) {
        vx::imageio::Image image;
        std::string error;
        ASSERT_TRUE(vx::imageio::ReadImage(path, &image, &error)) << error;
        // The project's own image reader supplies the facts for BMP. No orientation is taken from
        // it, which is why the orientation check below leaves this type out.
        f = {image.width, image.height, std::round(image.dpiX), 0, true};
    }
    ASSERT_TRUE(f.ok) << path;
    EXPECT_NEAR(f.width, 240, 4);
    EXPECT_NEAR(f.height, 160, 4);
    // An exact comparison works because the PNG and BMP paths round their values, which are
    // converted from pixels per metre.
    EXPECT_EQ(f.dpi, 300);
    if (uti != kUTTypeBMP) {
        EXPECT_EQ(f.orientation, 3); // the metadata's orientation
    }
}

INSTANTIATE_TEST_SUITE_P(Types, IcaScanTypes,
                         ::testing::Values(TypeCase{"TiffColor", kUTTypeTIFF, "tiff", 2},
                                           TypeCase{"TiffBlackAndWhite", kUTTypeTIFF, "tiff", 0},
                                           TypeCase{"PngGray", kUTTypePNG, "png", 1},
                                           TypeCase{"JpegColor", kUTTypeJPEG, "jpeg", 2},
                                           TypeCase{"PdfGray", kUTTypePDF, "pdf", 1},
                                           TypeCase{"BmpColor", kUTTypeBMP, "bmp", 2},
                                           TypeCase{"BmpGray", kUTTypeBMP, "bmp", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Two-sided feeder jobs ----

TEST_F(IcaScan, TwoSidedPagesTakeTheirSidesOrientationAndQuarterTurnsAreTurnedByHalfFirst)
{
    Area a;
    a.even = 6;
    a.pixelType = 1;
    // Two sheets with two sides make four pages; index i of the list is page i + 1.
    const std::vector<std::string> docs = TwoSided(2, a);
    ASSERT_EQ(docs.size(), 4u);
    for (std::size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(docs[i]);
        RawPage page;
        ASSERT_TRUE(ReadRaw(docs[i], &page));
        const int w = int(page.words[2]), h = int(page.words[3]);
        // Even pages (6) were turned by 180 degrees in their file.
        const bool turned = i % 2 == 1;
        std::vector<std::uint8_t> upright = page.rows;
        // A gray pixel is one byte and the rows have no padding, so reversing all bytes turns the
        // page by 180 degrees. At 200 x 120 the byte 0 (top left) moves to 23999 (bottom right).
        // In colour this would also swap the channels.
        if (turned)
            std::reverse(upright.begin(), upright.end());
        // The shift is measured on the upright page and handed to the comparison, so a sheet that
        // lies displaced in its image is compared at its actual position.
        const int dx = FeederShift(upright, w, h, false, 300);
        EXPECT_LT(MeanDifference(upright, w, h, int(i) + 1, false, 300, dx), 4.0);
    }
    // The simulator was asked for the feeder's two sides.
    EXPECT_TRUE(m_source == 4 || m_source == 6) << m_source;
    // The host reads each page by its own object, not the first one four
    // times (the pages' records share the device's object number).
    for (std::uint32_t i = 0; i < docs.size(); ++i) {
        const HostReply info = Host().GetObjectInfo(m_object, i);
        ASSERT_EQ(info.code, kICANoErr) << i;
        const auto child = std::uint32_t(IntValue(DictGet(info.body.get(), "child")).value_or(0));
        std::vector<std::uint8_t> head;
        // The read starts behind the header, where pages differ by their content. The headers
        // alone could be equal and would not show which page was read.
        ASSERT_EQ(Host().ReadFileData(child, kIcaRawHeaderSize, 200, &head).code, kICANoErr);
        RawPage page;
        ASSERT_TRUE(ReadRaw(docs[i], &page));
        EXPECT_EQ(head, std::vector<std::uint8_t>(page.rows.begin(), page.rows.begin() + 200)) << i;
    }
}

TEST_F(IcaScan, TwoSidedTiffPagesCarryTheirSidesOrientation)
{
    Area a;
    a.even = 3;
    a.uti = kUTTypeTIFF;
    a.extension = "tiff";
    const std::vector<std::string> docs = TwoSided(1, a);
    ASSERT_EQ(docs.size(), 2u);
    // The pages keep their order in the file list: the front takes the odd orientation and the
    // back the even one, each stored as a tag in its own file.
    EXPECT_EQ(ReadTiff(docs[0]).orientation, 1);
    EXPECT_EQ(ReadTiff(docs[1]).orientation, 3);
}

// ---- Data mode ----

TEST_F(IcaScan, DataModeSendsTheWholeFlatbedInColourInPiecesOfTheBuffer)
{
    scansim::Server server;
    ASSERT_TRUE(server.Start());
    const std::uint32_t object = Open(server);
    Area a;
    a.dataMode = true;
    a.res = 200;
    a.pixelType = 0; // data mode scans in colour whatever is asked
    ASSERT_EQ(SetArea(object, a), kICANoErr);
    // The area still carries the default 300 x 150 pixels and pixel type 0; the checks below show
    // that neither limits a data-mode job.
    ASSERT_EQ(Scan(object), kICANoErr);
    // The job asked for the model's whole flatbed: 11.69 x 17 inches.
    const scansim::JobSettings job = server.device().Settings();
    EXPECT_EQ(job.source, 1);
    EXPECT_EQ(job.bitsPerPixel, 24);

    std::vector<std::uint8_t> image;
    std::int64_t w = -1, h = -1, next = 0;
    // Rebuilds the page from the pieces in the notifications, so it can be compared with the
    // simulator's pattern just like a page file.
    for (const Note& n : Of(kICANotificationTypeScanProgressStatus)) {
        if (n.data.empty())
            continue;
        if (w < 0) {
            // The first piece with data fixes the page size; the buffer is then allocated once for
            // three bytes a pixel.
            w = n.width, h = n.height;
            image.assign(std::size_t(w * h * 3), 0);
        }
        EXPECT_EQ(n.bytesPerRow, w * 3);
        EXPECT_EQ(n.firstRow, next);
        // A piece may fill the buffer but not exceed it, and the next check requires it to consist
        // of whole rows.
        EXPECT_LE(n.data.size(), kDataModeBufferSize);
        EXPECT_EQ(std::int64_t(n.data.size()), n.rows * n.bytesPerRow);
        std::memcpy(image.data() + n.firstRow * w * 3, n.data.data(), n.data.size());
        next += n.rows;
    }
    // At 200 dpi the whole flatbed is 11.69 x 200 = 2338 pixels wide and 17 x 200 = 3400 high.
    EXPECT_NEAR(double(w), 11.69 * 200, 4);
    EXPECT_NEAR(double(h), 17.0 * 200, 4);
    EXPECT_EQ(next, h);
    EXPECT_LT(MeanDifference(image, int(w), int(h), 1, true, 200), 4.0);
    const std::vector<Note> done = Of(kICANotificationTypeScannerPageDone);
    ASSERT_EQ(done.size(), 1u);
    // Data mode writes no page file, so the page-done notification names no document.
    EXPECT_TRUE(done[0].document.empty());
}

// ---- The host's cancel, refusals and the device's conditions ----

TEST_F(IcaScan, TheHostsCancelEndsTheJobWithThePagesDoneAndNothingLeft)
{
    scansim::Config config;
    config.feederSheets = 10;
    scansim::Server server(config);
    ASSERT_TRUE(server.Start());
    const std::uint32_t object = Open(server);
    Area a;
    a.unit = 3;
    a.width = 300;
    // The page must be tall enough to arrive in several pieces; otherwise the cancel could not
    // fall inside one.
    a.height = 600; // several bands a page
    a.pixelType = 1;
    ASSERT_EQ(SetArea(object, a), kICANoErr);
    // Page 1 is announced in ten pieces; the cancel comes inside page 2.
    ASSERT_EQ(Scan(object, 12), kICANoErr);
    // Page 1 was finished before the cancel and stays valid. Page 2 was under way and must not be
    // reported. The start itself still ends without an error, as the host asked for this ending.
    EXPECT_EQ(Documents(), std::vector<std::string>{m_folder + "/Scan.ica"});
    EXPECT_FALSE(Of(kICANotificationTypeTransactionCanceled).empty());
    EXPECT_EQ(RawCachesLeft(), 0);
    // The -A option also lists hidden files, so a partly written page under a temporary name would
    // be noticed too.
    const auto listing = vx::testrun::Run({"ls", "-A", m_folder});
    EXPECT_EQ(listing.output, "Scan.ica\n");

    // The next job (on the flatbed: the simulator fed every sheet out) runs
    // whole: the cancel does not carry over.
    a.unit = 0;
    ASSERT_EQ(SetArea(object, a), kICANoErr);
    ASSERT_EQ(Scan(object), kICANoErr);
    // The name counts up because Scan.ica from the cancelled job is still in the folder.
    EXPECT_EQ(Documents(), std::vector<std::string>{m_folder + "/Scan 1.ica"});
}

TEST_F(IcaScan, RequestsThatCannotBeScannedAreRefusedBeforeTheDevice)
{
    scansim::Server server;
    ASSERT_TRUE(server.Start());
    const std::uint32_t object = Open(server);
    // Taken after Open, since opening may itself talk to the device. An unchanged count later
    // proves that a refused scan sent no request.
    const std::size_t before = server.device().Requests().size();
    Area a;
    a.width = 0;
    ASSERT_EQ(SetArea(object, a), kICANoErr);
    EXPECT_EQ(Scan(object), kICAInvalidScanErr);
    EXPECT_EQ(Of(kICANotificationTypeTransactionCanceled).size(), 1u);

    // A native resolution of 0 is refused, never divided by.
    a.width = 300;
    ASSERT_EQ(SetArea(object, a), kICANoErr);
    // The test reaches into the module's own scanner object, found by its network key, to set
    // states that a host request does not offer here.
    VarnixScanner* s =
        DeviceForKey("net:" + server.Address() + ":" + std::to_string(server.Port()));
    ASSERT_NE(s, nullptr);
    DictSetInt(DictGet(DictGet(s->functionalUnitSettings(), "0"), "ICAP_XNATIVERESOLUTION"),
               "value", 0);
    EXPECT_EQ(Scan(object), kICAInvalidScanErr);
    EXPECT_EQ(server.device().Requests().size(), before);

    // Too little room for the page: the alert, and busy.
    DictSetInt(DictGet(DictGet(s->functionalUnitSettings(), "0"), "ICAP_XNATIVERESOLUTION"),
               "value", 150);
    // The default area needs about 300 x 150 x 3 = 135,000 bytes in colour, so 1000 free bytes are
    // too few.
    m_free = 1000;
    EXPECT_EQ(Scan(object), kICADeviceBusyErr);
    EXPECT_EQ(m_windows.Alerts(), std::vector<std::string>{kAlertNoEnoughSpace});
    EXPECT_EQ(server.device().Requests().size(), before);

    // While a panel scan runs a host scan is refused as busy.
    m_free = std::uint64_t(1) << 40;
    // Low space and a running panel scan both give the busy code. The free space was therefore
    // restored first, and the status subtype below proves which of the two refused the job.
    s->setIsPanelScanning(true);
    EXPECT_EQ(Scan(object), kICADeviceBusyErr);
    ASSERT_EQ(Of(kICANotificationTypeDeviceStatusError).size(), 1u);
    EXPECT_EQ(Of(kICANotificationTypeDeviceStatusError)[0].subtype, "kICAErrStrScannerBusyErr");
    s->setIsPanelScanning(false);
}

// One device state and what the host should see of it: the start's result, the status
// notification's subtype and the number of pages finished before the job ended.
struct ConditionCase
{
    const char* name;
    scansim::Condition condition;
    int feederSheets;
    int unit;
    int result;
    const char* subtype; // "" none
    int pages;
};

class IcaScanConditions : public IcaScan, public ::testing::WithParamInterface<ConditionCase>
{};

// Each case makes the simulator report a condition and checks how it reaches the host: as the
// start's error, as one device-status notification and as one cancelled transaction.
TEST_P(IcaScanConditions, TheDevicesConditionBecomesAStatusAndAnError)
{
    const ConditionCase& c = GetParam();
    scansim::Config config;
    config.condition = c.condition;
    config.feederSheets = c.feederSheets;
    // This is set for every case; the jam case uses it to let one of its three sheets through, so
    // one page is reported before the error.
    config.jamAfterPages = 1;
    scansim::Server server(config);
    ASSERT_TRUE(server.Start());
    const std::uint32_t object = Open(server);
    Area a;
    a.unit = c.unit;
    a.width = 200;
    a.height = 100;
    ASSERT_EQ(SetArea(object, a), kICANoErr);
    EXPECT_EQ(Scan(object), c.result);
    const std::vector<Note> errors = Of(kICANotificationTypeDeviceStatusError);
    // An empty subtype in the table means that no status notification may appear at all.
    if (*c.subtype) {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].subtype, c.subtype);
    } else {
        EXPECT_TRUE(errors.empty());
    }
    EXPECT_EQ(int(Documents().size()), c.pages);
    // A failed job ends with exactly one cancelled transaction, a successful one with none.
    EXPECT_EQ(Of(kICANotificationTypeTransactionCanceled).size(), c.result == 0 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, IcaScanConditions,
    ::testing::Values(ConditionCase{"FeederEmpty", scansim::Condition::Ready, 0, 3, kICADeviceErr,
                                    "kICAErrStrDFEmptyErr", 0},
                      ConditionCase{"Busy", scansim::Condition::Busy, 1, 0, kICADeviceErr,
                                    "kICAErrStrScannerBusyErr", 0},
                      ConditionCase{"JamAfterOnePage", scansim::Condition::Jam, 3, 3, kICADeviceErr,
                                    "kICAErrStrDFPaperErr", 1},
                      ConditionCase{"CoverOpen", scansim::Condition::CoverOpen, 1, 3, kICADeviceErr,
                                    "[ADF_COVER_OPEN_MSG]", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers a failure that shows up after the request was accepted: the scan is set up normally, but
// the page's folder is gone when the file is to be saved.
TEST_F(IcaScan, APageFileThatCannotBeWrittenIsAnErrorNeverAPageDone)
{
    scansim::Server server;
    ASSERT_TRUE(server.Start());
    const std::uint32_t object = Open(server);
    Area a;
    a.uti = kUTTypePNG;
    a.extension = "png";
    ASSERT_EQ(SetArea(object, a), kICANoErr);
    // The folder goes away after the parameters were set.
    vx::testrun::Run({"rm", "-rf", m_folder});
    // The failure must reach the host as the start's result. The checks after it make sure that no
    // page is announced for a missing file and that the temporary raw data is removed.
    EXPECT_EQ(Scan(object), kICAScanFailedErr);
    EXPECT_TRUE(Of(kICANotificationTypeScannerPageDone).empty());
    EXPECT_EQ(Of(kICANotificationTypeTransactionCanceled).size(), 1u);
    EXPECT_EQ(RawCachesLeft(), 0);
}

} // namespace
