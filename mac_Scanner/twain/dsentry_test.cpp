// The TWAIN entry after its first-call set-up: the identity record byte for
// byte, the state table with its sequence errors, the answers to unknown
// triplets, events, status, memory-transfer set-up, the two notifications
// as the source manager records them, and the transfer of pages laid out
// by hand as the scanner library writes them.
#include "mac_Scanner/twain/dsentry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mac_Scanner/twain/capability.h"
#include "mac_Scanner/twain/dsentry_testutil.h"
#include "mac_Scanner/twain/dsscan.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Adds nothing to EntryTest; it only gives these tests their own suite name. The base fixture puts
// the process-wide state back to STATE3 before each test and closes the source afterwards.
class Entry : public twaintest::EntryTest
{};

// ---- identity ----

TEST_F(Entry, TheIdentityIs168BytesAsTheHostsLayItOut)
{
    // Expected image of the 8-byte aligned record. Each string field takes 34 bytes, so the last
    // one, at 128, ends at 162 and six bytes of tail padding make 168. Bytes not set below must
    // come back as zero, padding included.
    Bytes want(168, 0);
    const auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&want[at], &v, 2); };
    const auto pascal = [&](std::size_t at, const std::string& text) {
        want[at] = std::uint8_t(text.size());
        std::memcpy(&want[at + 1], text.data(), text.size());
    };
    // Id (8 bytes, 0), Version: MajorNum, MinorNum, Language, Country, Info.
    put16(8, 1);
    put16(10, 17);
    put16(12, 13);
    put16(14, 1);
    pascal(16, "1.0.0.8");
    put16(50, 1); // ProtocolMajor
    put16(52, 9); // ProtocolMinor
    want[56] = 3; // SupportedGroups (after two bytes of padding): control and image
    pascal(60, "Varnix Co., Ltd.");
    pascal(94, "Varnix KS875 Series TWAIN");
    pascal(128, "Varnix KS875 Series TWAIN");
    static_assert(sizeof(TW_IDENTITY) == 168);

    // The 0xAA fill shows up any byte the call leaves unwritten, since the comparison covers the
    // padding and the unused ends of the strings too.
    Bytes got(168, 0xAA);
    ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, got.data()), TWRC_SUCCESS);
    EXPECT_EQ(got, want);
    // Filled again so that the record from MSG_OPENDS is proved by itself and is not the one left
    // by MSG_GET.
    std::fill(got.begin(), got.end(), 0xAA);
    ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, got.data()), TWRC_SUCCESS);
    EXPECT_EQ(got, want);
}

TEST_F(Entry, AnExactScanHostGetsNoIdentityAndKeepsItsCondition)
{
    // The mixed case and the text on both sides require a search inside the identifier that
    // ignores case; an exact comparison would let this host through.
    SetMainIdentifier("com.example.eXaCtScAn.app");
    // An unknown identity message plants TWCC_BADPROTOCOL, so the check at the end can tell that
    // the refused MSG_GET left the condition code alone.
    EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS + 7, nullptr), TWRC_FAILURE);
    TW_IDENTITY id{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_FAILURE);
    EXPECT_EQ(id.ProductName[0], 0);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL); // the earlier failure's
}

// ---- states ----

struct Step
{
    // Printed when a check fails, but also compared in the loop: the row named exactly "enable" is
    // the one that gets a window, so renaming it changes the test.
    const char* what;
    TW_UINT32 dg;
    TW_UINT16 dat, msg;
    TW_UINT16 rc;
    TW_UINT16 condition; // after a failure
    TW_INT16 state;      // afterwards
};

// Counts the calls instead of showing anything. The test keeps its own shared_ptr, so the counts
// can still be read after the source has let go of the window.
class FakeWindow : public MainScanWindow
{
public:
    void showWindow() override { ++shown; }
    void close() override { ++closed; }
    int shown = 0, closed = 0;
};

TEST_F(Entry, TheStateTableWithTheWindow)
{
    auto window = std::make_shared<FakeWindow>();
    bool makeWindow = false;
    // The factory refers to locals of this test, so it may be called only while the body runs.
    // TearDown installs an empty factory afterwards.
    SetMainScanWindowFactory(
        [&]() -> std::shared_ptr<MainScanWindow> { return makeWindow ? window : nullptr; });
    TW_USERINTERFACE ui{};
    ui.ShowUI = 1;
    // The rows run in order on one source, each starting in the state the row before it ended in.
    // A row added or moved must fit that chain; "enable", for example, needs the STATE4 left by
    // the failed attempt above it.
    const Step steps[] = {
        {"disable while loaded", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, TWRC_FAILURE,
         TWCC_SEQERROR, STATE3},
        {"enable while loaded", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE,
         TWCC_SEQERROR, STATE3},
        {"close while loaded", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, TWRC_SUCCESS, 0, STATE3},
        {"open", DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, TWRC_SUCCESS, 0, STATE4},
        {"open again", DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, TWRC_FAILURE, TWCC_SEQERROR, STATE4},
        {"disable while open", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, TWRC_FAILURE,
         TWCC_SEQERROR, STATE4},
        // No window can be made yet: the source stays open.
        {"enable without a window", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE,
         TWCC_SEQERROR, STATE4},
        {"enable", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_SUCCESS, 0, STATE5},
        {"enable again", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE, TWCC_SEQERROR,
         STATE5},
        // Enabled, closing would strand the token and the window.
        {"close while enabled", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, TWRC_FAILURE, TWCC_SEQERROR,
         STATE5},
        {"other user interface message", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY,
         TWRC_FAILURE, TWCC_BADPROTOCOL, STATE5},
        {"disable", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, TWRC_SUCCESS, 0, STATE4},
        {"close", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, TWRC_SUCCESS, 0, STATE3},
    };
    for (const Step& step : steps) {
        // For "enable again" the factory would also return null, but that row has to keep STATE5
        // and leave the first window in place.
        makeWindow = std::string(step.what) == "enable";
        // Cleared before each step, so a sequence error left by an earlier row cannot satisfy this
        // row's check.
        conditionCode.store(TWCC_SUCCESS);
        TW_MEMREF data = step.dat == DAT_USERINTERFACE ? &ui : nullptr;
        EXPECT_EQ(Call(step.dg, step.dat, step.msg, data), step.rc) << step.what;
        if (step.rc == TWRC_FAILURE) {
            EXPECT_EQ(Condition(), step.condition) << step.what;
        }
        EXPECT_EQ(gCurrentState.load(), step.state) << step.what;
    }
    // Three enable attempts fail and one succeeds, and one disable succeeds, so the window is
    // shown once and closed once. Afterwards the source holds no window and the flag is down.
    EXPECT_EQ(window->shown, 1);
    EXPECT_EQ(window->closed, 1);
    EXPECT_EQ(MainUI(), nullptr);
    EXPECT_FALSE(windowOpen.load());
}

TEST_F(Entry, UnknownTripletsAreBadProtocol)
{
    // Opened first, so the refusals below come from the triplets themselves and not from a source
    // that is merely loaded.
    Open();
    struct Unknown
    {
        TW_UINT32 dg;
        TW_UINT16 dat, msg;
    };
    // The first two rows have a data group that is none of control, image or audio. The others
    // pair a valid group with a data type or a message that this source does not answer.
    const Unknown unknown[] = {{8, DAT_NULL, MSG_GET},
                               {0, DAT_CAPABILITY, MSG_GET},
                               {DG_CONTROL, DAT_PARENT, MSG_OPENDSM},
                               {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET},
                               {DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK},
                               {DG_CONTROL, 0x0b, MSG_GET},
                               {DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST},
                               {DG_CONTROL, DAT_STATUS, MSG_SET},
                               {DG_CONTROL, DAT_XFERGROUP, MSG_SET},
                               {DG_CONTROL, DAT_SETUPMEMXFER, MSG_SET},
                               {DG_CONTROL, DAT_PENDINGXFERS, MSG_SET},
                               {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET},
                               {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET},
                               {DG_IMAGE, 0x01ff, MSG_GET},
                               {DG_IMAGE, DAT_IMAGEINFO, MSG_SET}};
    for (const Unknown& u : unknown) {
        // Larger than the 168-byte identity record, so an identity message answered by mistake
        // would have room to write and would fail the check instead of overrunning the stack.
        std::uint8_t scratch[256] = {};
        EXPECT_EQ(Call(u.dg, u.dat, u.msg, scratch), TWRC_FAILURE)
            << u.dg << " " << u.dat << " " << u.msg;
        // Reading the condition also clears it, so every row has to set TWCC_BADPROTOCOL anew.
        EXPECT_EQ(Condition(), TWCC_BADPROTOCOL) << u.dg << " " << u.dat << " " << u.msg;
    }
    EXPECT_EQ(gCurrentState.load(), STATE4);
    // Audio is answered and does nothing.
    EXPECT_EQ(Call(DG_AUDIO, DAT_NULL, MSG_GET, nullptr), TWRC_SUCCESS);
}

TEST_F(Entry, EventsAreNeverTheSourcesAndTheStatusIsReadOnce)
{
    Open();
    // The refused native transfer plants a condition code that the event below must leave in
    // place.
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    TW_EVENT event{};
    // Set to a real message so that the MSG_NULL checked below must have been written by the
    // source.
    event.TWMessage = MSG_XFERREADY;
    EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_NULL);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL); // the event left the failure's code
    EXPECT_EQ(Condition(), TWCC_SUCCESS);
    // A success clears the code.
    EXPECT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr), TWRC_FAILURE);
    // The failed second open left TWCC_SEQERROR unread; this success has to replace it. The event
    // above answered TWRC_NOTDSEVENT, which does not count as a success and clears nothing.
    EXPECT_EQ(Call(DG_AUDIO, DAT_NULL, MSG_GET, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(Condition(), TWCC_SUCCESS);
}

TEST_F(Entry, TheTransferGroupIsImages)
{
    Open();
    // Starts with all bits set, so the answer must really be written. Only the low 16 bits are
    // compared, which leaves the upper half open.
    TW_UINT32 group = 0xFFFFFFFF;
    EXPECT_EQ(Call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_SUCCESS);
    EXPECT_EQ(group & 0xFFFF, DG_IMAGE);
    // The state is stored directly to test the refusal without running a transfer.
    gCurrentState.store(STATE7);
    EXPECT_EQ(Call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    gCurrentState.store(STATE4);
}

TEST_F(Entry, MemoryTransferSetUpHoldsAtLeastTheWidestRow)
{
    // The source is still in STATE3 here, so the request is a sequence error; it is answered once
    // the source is open.
    TW_SETUPMEMXFER setup{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    Open();
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    EXPECT_EQ(setup.MinBufSize, 16384u); // an A4 colour row at 300 dpi is less
    EXPECT_EQ(setup.MaxBufSize, 131071u);
    EXPECT_EQ(setup.Preferred, 131071u);
    // A3 in colour at 600 dpi: a row of the 17-inch side, which a turned page has.
    TW_IMAGELAYOUT layout{};
    layout.Frame =
        TW_FRAME{FloatToFIX32(0), FloatToFIX32(0), FloatToFIX32(11.69f), FloatToFIX32(17)};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, twainhost::Fix32Bits(600)), TWRC_SUCCESS);
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    // 17 inches x 600 dpi x 3 bytes is 30600, above the 16384 floor. The 11.69-inch side would
    // give only 21042, too little for a row of a turned page.
    EXPECT_EQ(setup.MinBufSize, 17u * 600 * 3);
    gCurrentState.store(STATE7);
    EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    gCurrentState.store(STATE4);
}

TEST_F(Entry, NotificationsGoThroughTheSourceManagerFromTheSource)
{
    Open();
    // DS_StartScan is called as from an enabled source and moves it to STATE6. DS_CloseDSSequence
    // only asks the host to close, so the state has to stay where it is.
    gCurrentState.store(STATE5);
    VXDSM_SetRecording(1);
    DS_StartScan();
    EXPECT_EQ(gCurrentState.load(), STATE6);
    DS_CloseDSSequence();
    EXPECT_EQ(gCurrentState.load(), STATE6);
    EXPECT_EQ(SentMessages(), (std::vector<TW_UINT16>{MSG_XFERREADY, MSG_CLOSEDSREQ}));
    gCurrentState.store(STATE4);
}

// ---- transfers of pages laid out by hand ----

class Transfers : public twaintest::EntryTest
{
protected:
    // The base set-up must come first: it puts back STATE3, without which Open() would fail, and
    // empties the page list. It does not touch scanPara, so that is reset here to keep one test's
    // settings out of the next.
    void SetUp() override
    {
        EntryTest::SetUp();
        Open();
        g_PSM.scanPara = ScanParaStruct{};
        g_PSM.scanPara.setting.Resolution = 300;
    }

    // A page file as the scanner library writes it: rows of bytesPerRow,
    // every byte a function of its place.
    Bytes AddPage(int width, int height, int depth, int bytesPerRow, int colorType)
    {
        // The page number and the file name both come from the list's size before the push, so the
        // first page is number 0 in page-0.raw.
        ScanedImageStruct page{};
        const std::string path =
            m_root + "/page-" + std::to_string(g_PSM.scanedImages.images.size()) + ".raw";
        std::snprintf(page.filename, sizeof page.filename, "%s", path.c_str());
        page.page = int(g_PSM.scanedImages.images.size());
        page.width = width;
        page.height = height;
        page.depth = depth;
        page.bytesPerRow = bytesPerRow;
        page.length = std::int64_t(bytesPerRow) * height;
        page.colorType = colorType;
        Bytes bytes(std::size_t(page.length));
        // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 256 of page 0 is
        // 1792 + 1, stored as 1, while byte 0 is 0. The page term makes pages differ. Rows sent
        // twice, skipped or taken from another page therefore show up.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = std::uint8_t(i * 7 + page.page * 31 + i / 251);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any transfer opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        g_PSM.scanedImages.images.push_back(page);
        // The colour type is a setting of the whole scan and not only of the page, so the last
        // page added decides it.
        g_PSM.scanPara.setting.ColorType = colorType;
        return bytes;
    }

    // As the scan thread hands the pages over.
    void Ready()
    {
        // Storing the state directly sends no MSG_XFERREADY, so a test that records notifications
        // does not see one for the first page.
        g_PSM.currentPage.store(0);
        g_PSM.currentRow.store(0);
        gCurrentState.store(STATE6);
    }

    TW_UINT16 Xfer(TW_IMAGEMEMXFER* x, void* buffer, std::uint32_t length, TW_UINT32 flags = 0)
    {
        // Every field starts as 0xFF bytes, so a value the source fails to fill in stands out. The
        // memory description is then set as a host would set it, and flags of 0 select a plain
        // pointer owned by the application.
        std::memset(x, 0xFF, sizeof *x);
        x->Memory.Flags = flags ? flags : TWMF_APPOWNS | TWMF_POINTER;
        x->Memory.Length = length;
        x->Memory.TheMem = buffer;
        return Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, x);
    }

    // Every strip of the current page with buffers of `length` bytes.
    Bytes TakeStrips(std::uint32_t length, int* strips)
    {
        // One buffer serves all strips, as in a host, so each strip is copied out before the next
        // call overwrites it. The loop ends at TWRC_XFERDONE, which comes with the last rows and
        // not after them.
        Bytes rows, buffer(length);
        *strips = 0;
        for (;;) {
            TW_IMAGEMEMXFER x;
            const TW_UINT16 rc = Xfer(&x, buffer.data(), length);
            EXPECT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
            // EXPECT does not stop the function, so this return is what keeps a failing transfer
            // from looping forever.
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE)
                return rows;
            // The offset must equal the rows already received, so strips follow each other without
            // a gap or an overlap.
            EXPECT_EQ(x.YOffset * x.BytesPerRow, rows.size());
            EXPECT_EQ(x.BytesWritten, x.Rows * x.BytesPerRow);
            EXPECT_EQ(x.Compression, TWCP_NONE);
            EXPECT_EQ(x.XOffset, 0u);
            rows.insert(rows.end(), buffer.begin(), buffer.begin() + x.BytesWritten);
            ++*strips;
            // The state stays at STATE7 even after the last strip; only MSG_ENDXFER or MSG_RESET
            // moves on from there.
            EXPECT_EQ(gCurrentState.load(), STATE7);
            if (rc == TWRC_XFERDONE)
                return rows;
        }
    }

    TW_UINT16 Pending(TW_UINT16 msg, TW_UINT16* count)
    {
        TW_PENDINGXFERS p{};
        // A value no test expects, so the count returned is known to come from the source, on
        // failures as well.
        p.Count = 0xABCD;
        const TW_UINT16 rc = Call(DG_CONTROL, DAT_PENDINGXFERS, msg, &p);
        *count = p.Count;
        return rc;
    }
};

struct InfoCase
{
    // The colour type and the depth go into the page; the remaining fields are the answers
    // expected for them.
    const char* name;
    int colorType, depth;
    TW_INT16 pixelType, bitsPerPixel, samples, bitsPerSample;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class ImageInfo : public Transfers, public ::testing::WithParamInterface<InfoCase>
{};

TEST_P(ImageInfo, DescribesThePageAsItsRowsAreSent)
{
    const InfoCase& c = GetParam();
    AddPage(13, 5, c.depth, 13 * c.depth, c.colorType);
    // Differs from the 300 set in SetUp, so the answer has to follow the scan's setting and not a
    // default.
    g_PSM.scanPara.setting.Resolution = 600;
    Ready();
    TW_IMAGEINFO info;
    std::memset(&info, 0xFF, sizeof info);
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.XResolution.Whole, 600);
    EXPECT_EQ(info.XResolution.Frac, 0);
    EXPECT_EQ(info.YResolution.Whole, 600);
    EXPECT_EQ(info.ImageWidth, 13);
    EXPECT_EQ(info.ImageLength, 5);
    EXPECT_EQ(info.PixelType, c.pixelType);
    EXPECT_EQ(info.BitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(info.SamplesPerPixel, c.samples);
    // All entries are checked, also those beyond the samples in use: a gray page has one sample,
    // yet every entry must be 8.
    for (TW_INT16 bits : info.BitsPerSample)
        EXPECT_EQ(bits, c.bitsPerSample);
    EXPECT_EQ(info.Planar, 0);
    EXPECT_EQ(info.Compression, TWCP_NONE);
    EXPECT_EQ(gCurrentState.load(), STATE6);
}

// Types 0 to 2 settle the pixel type themselves. For type 3 the page's depth decides, 3 giving
// colour and 1 gray, and type 9 stands for values outside the known ones.
INSTANTIATE_TEST_SUITE_P(
    ColourTypes, ImageInfo,
    ::testing::Values(InfoCase{"Colour", 2, 3, TWPT_RGB, 24, 3, 8},
                      InfoCase{"Gray", 1, 1, TWPT_GRAY, 8, 1, 8},
                      // Sent packed: one bit a pixel, not 8 bits over packed bytes.
                      InfoCase{"BlackAndWhite", 0, 1, TWPT_BW, 1, 1, 1},
                      InfoCase{"AutomaticFoundColour", 3, 3, TWPT_RGB, 24, 3, 8},
                      InfoCase{"AutomaticFoundGray", 3, 1, TWPT_GRAY, 8, 1, 8},
                      InfoCase{"UnknownTypeIsColour", 9, 3, TWPT_RGB, 24, 3, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Transfers, ImageInfoOnlyWhenATransferIsReady)
{
    AddPage(13, 5, 3, 39, 2);
    TW_IMAGEINFO info{};
    gCurrentState.store(STATE5);
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    Ready();
    g_PSM.scanPara.setting.Resolution = 70000; // the lower 16 bits
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    // 70000 is 65536 + 4464, so the whole part is 4464.
    EXPECT_EQ(info.XResolution.Whole, TW_INT16(70000 & 0xFFFF));
    gCurrentState.store(STATE4);
}

struct StripCase
{
    const char* name;
    std::uint32_t length; // bytes offered each time
    int strips;           // transfers needed
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class Strips : public Transfers, public ::testing::WithParamInterface<StripCase>
{};

// An odd page, 13 x 23 colour with rows padded to 40 bytes.
TEST_P(Strips, HoldExactlyThePageFilesBytes)
{
    // Only 39 of the 40 bytes in a row are pixels; the padding byte is sent too, so the strips
    // must equal the file byte for byte.
    const Bytes file = AddPage(13, 23, 3, 40, 2);
    Ready();
    int strips = 0;
    EXPECT_EQ(TakeStrips(GetParam().length, &strips), file);
    EXPECT_EQ(strips, GetParam().strips);
    EXPECT_EQ(g_PSM.currentRow.load(), 23);
}

// A strip holds whole rows only. 100 bytes take two 40-byte rows, so 23 rows need 11 full strips
// and one of a single row, 12 in all; 880 bytes take 22 rows and leave one for a second strip.
INSTANTIATE_TEST_SUITE_P(Buffers, Strips,
                         ::testing::Values(StripCase{"ExactlyThePage", 40 * 23, 1},
                                           StripCase{"LargerThanThePage", 65536, 1},
                                           StripCase{"OneRow", 40, 23},
                                           StripCase{"TwoAndAHalfRows", 100, 12},
                                           StripCase{"AllButOneRow", 40 * 22, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Transfers, BlackAndWhiteRowsLeaveAsTheirPackedBytes)
{
    // 13 pixels a row: two packed bytes at the start of each 13-byte row.
    const Bytes file = AddPage(13, 6, 1, 13, 0);
    Ready();
    // 13 pixels at one bit each need two bytes, so six rows shrink from 78 bytes in the file to 12
    // sent. The other 11 bytes of each file row are skipped.
    Bytes want(6 * 2);
    for (std::size_t y = 0; y < 6; ++y) {
        want[y * 2] = file[y * 13];
        want[y * 2 + 1] = file[y * 13 + 1];
    }
    int strips = 0;
    EXPECT_EQ(TakeStrips(5, &strips), want); // two rows a strip
    EXPECT_EQ(strips, 3);
    TW_SETUPMEMXFER setup{};
    // The strips left STATE7, in which set-up is refused, so the state goes back to ready before
    // asking.
    gCurrentState.store(STATE6);
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    EXPECT_EQ(setup.MinBufSize, 16384u);
    gCurrentState.store(STATE4);
}

TEST_F(Transfers, ABufferShorterThanARowIsRefusedInsteadOfEndlessEmptyStrips)
{
    AddPage(13, 5, 3, 39, 2);
    Ready();
    // One byte less than the 39-byte row, so 38 / 39 gives no rows. The refusal must leave the
    // state and the row position untouched, so the host can try again with a larger buffer.
    Bytes buffer(38);
    TW_IMAGEMEMXFER x;
    EXPECT_EQ(Xfer(&x, buffer.data(), 38), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    EXPECT_EQ(gCurrentState.load(), STATE6);
    EXPECT_EQ(g_PSM.currentRow.load(), 0);
    EXPECT_EQ(Xfer(&x, nullptr, 4096), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    gCurrentState.store(STATE4);
}

TEST_F(Transfers, APageWithoutRowBytesIsRefusedWithoutDividingByZero)
{
    AddPage(13, 5, 3, 39, 2);
    // Only the page's record is spoiled after a valid file was written. The buffer is large
    // enough, so the failure is TWCC_BUMMER and not the TWCC_BADVALUE given for a bad buffer.
    g_PSM.scanedImages.images[0].bytesPerRow = 0;
    Ready();
    Bytes buffer(4096);
    TW_IMAGEMEMXFER x;
    EXPECT_EQ(Xfer(&x, buffer.data(), 4096), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BUMMER);
    gCurrentState.store(STATE4);
}

TEST_F(Transfers, AShortPageFileFailsRatherThanSendStaleBytes)
{
    AddPage(13, 10, 3, 39, 2);
    // Leaves 254 bytes: six full rows and 20 bytes of the seventh. The first strip ends at byte
    // 156 and is complete; the second would need 312.
    ASSERT_EQ(::truncate(g_PSM.scanedImages.images[0].filename, 39 * 6 + 20), 0);
    Ready();
    Bytes buffer(39 * 4, 0);
    TW_IMAGEMEMXFER x;
    EXPECT_EQ(Xfer(&x, buffer.data(), std::uint32_t(buffer.size())), TWRC_SUCCESS); // rows 0-3
    EXPECT_EQ(Xfer(&x, buffer.data(), std::uint32_t(buffer.size())), TWRC_FAILURE); // rows 4-7
    EXPECT_EQ(Condition(), TWCC_BUMMER);
    EXPECT_EQ(g_PSM.currentRow.load(), 4); // not moved past what was not sent
    // A page file that is gone: the transfer is cancelled.
    ASSERT_EQ(::unlink(g_PSM.scanedImages.images[0].filename), 0);
    EXPECT_EQ(Xfer(&x, buffer.data(), std::uint32_t(buffer.size())), TWRC_CANCEL);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
    gCurrentState.store(STATE4);
}

TEST_F(Transfers, IntoAHandleNeverPastItsEnd)
{
    const Bytes file = AddPage(13, 5, 3, 39, 2);
    Ready();
    // The handle itself goes into TheMem. It holds 78 bytes, exactly two 39-byte rows, and this
    // size has to win over the length the host states.
    Handle h = NewHandle(39 * 2);
    TW_IMAGEMEMXFER x;
    // The host says more than the handle holds: two rows fit.
    EXPECT_EQ(Xfer(&x, h, 4096, TWMF_APPOWNS | TWMF_HANDLE), TWRC_SUCCESS);
    EXPECT_EQ(x.Rows, 2u);
    EXPECT_EQ(Bytes(*h, *h + 78), Bytes(file.begin(), file.begin() + 78));
    DisposeHandle(h);
    gCurrentState.store(STATE4);
}

TEST_F(Transfers, MemoryTransfersOnlyWhenReady)
{
    AddPage(13, 5, 3, 39, 2);
    Bytes buffer(4096);
    TW_IMAGEMEMXFER x;
    gCurrentState.store(STATE5);
    EXPECT_EQ(Xfer(&x, buffer.data(), 4096), TWRC_FAILURE);
    // Unlike DAT_IMAGEINFO, which answers TWCC_SEQERROR in STATE5, a memory transfer outside its
    // states is reported as a bad protocol.
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
    Ready();
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_SET, &x), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
    // The native transfer is refused and the memory transfer works after it.
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &x), TWRC_FAILURE);
    // The page's 195 bytes fit in the buffer, so the first strip is also the last.
    EXPECT_EQ(Xfer(&x, buffer.data(), 4096), TWRC_XFERDONE);
    gCurrentState.store(STATE4);
}

TEST_F(Transfers, OneNotificationPerPageAndACloseRequestAfterTheLast)
{
    for (int i = 0; i < 3; ++i)
        AddPage(13, 5, 3, 39, 2);
    Ready();
    VXDSM_SetRecording(1);
    TW_UINT16 count = 0;
    ASSERT_EQ(Pending(MSG_GET, &count), TWRC_SUCCESS);
    EXPECT_EQ(count, 3); // the pages not yet ended, this one included
    for (int page = 0; page < 3; ++page) {
        int strips = 0;
        TakeStrips(4096, &strips);
        // Ending page 0 leaves 2 pages and ending page 1 leaves 1; both return to STATE6 for the
        // next page. Ending the last gives 0 and STATE5.
        ASSERT_EQ(Pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
        EXPECT_EQ(count, 2 - page);
        EXPECT_EQ(gCurrentState.load(), page < 2 ? STATE6 : STATE5);
    }
    // Ready() announced nothing, so the two ready messages belong to the second and third pages,
    // sent as the page before each was ended.
    EXPECT_EQ(SentMessages(),
              (std::vector<TW_UINT16>{MSG_XFERREADY, MSG_XFERREADY, MSG_CLOSEDSREQ}));
    EXPECT_EQ(Pending(MSG_GET, &count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Pending(MSG_ENDXFER, &count), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
}

TEST_F(Transfers, AFlatbedPageIsPendingToo)
{
    AddPage(13, 5, 3, 39, 2);
    g_PSM.scanPara.setting.Source = kSourceFlatbed;
    Ready();
    TW_UINT16 count = 0;
    ASSERT_EQ(Pending(MSG_GET, &count), TWRC_SUCCESS);
    EXPECT_EQ(count, 1); // TWAIN: at least 1 while a transfer is ready
    // Ended from STATE6 without taking a strip: the host may skip a page this way.
    ASSERT_EQ(Pending(MSG_ENDXFER, &count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(gCurrentState.load(), STATE5);
    gCurrentState.store(STATE4);
}

TEST_F(Transfers, ResetEndsTheTransfers)
{
    AddPage(13, 5, 3, 39, 2);
    AddPage(13, 5, 3, 39, 2);
    TW_UINT16 count = 0;
    EXPECT_EQ(Pending(MSG_RESET, &count), TWRC_FAILURE); // state 4
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    Ready();
    // Reset is accepted in the middle of a transfer and drops both pages at once, where
    // MSG_ENDXFER would end only one.
    gCurrentState.store(STATE7);
    EXPECT_EQ(Pending(MSG_RESET, &count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(gCurrentState.load(), STATE5);
    EXPECT_EQ(Pending(0x7777, &count), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
    gCurrentState.store(STATE3);
    EXPECT_EQ(Pending(MSG_GET, &count), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    gCurrentState.store(STATE4);
}

TEST_F(Transfers, AfterTheWindowOfAHostWithoutIdentifierClosed)
{
    AddPage(13, 5, 3, 39, 2);
    Ready();
    // With this flag set the 13 x 5 page is no longer described: the host gets a made-up 100 x 100
    // colour image, and the source falls back to STATE5.
    g_bGIMPClosed.store(true);
    TW_IMAGEINFO info{};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.ImageWidth, 100);
    EXPECT_EQ(info.ImageLength, 100);
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_EQ(info.PixelType, TWPT_RGB);
    EXPECT_EQ(info.XResolution.Whole, 300);
    EXPECT_EQ(gCurrentState.load(), STATE5);
    Bytes buffer(4096);
    TW_IMAGEMEMXFER x;
    // Put back to ready, since in STATE5 the transfer would be refused for its state with
    // TWCC_BADPROTOCOL and the flag would not be tested.
    gCurrentState.store(STATE6);
    EXPECT_EQ(Xfer(&x, buffer.data(), 4096), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(gCurrentState.load(), STATE5);
    // Enabling the source again forgets the closed window.
    gCurrentState.store(STATE4);
    SetMainScanWindowFactory([] { return std::make_shared<FakeWindow>(); });
    TW_USERINTERFACE ui{};
    ui.ShowUI = 1;
    ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_FALSE(g_bGIMPClosed.load());
    ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    // And so does opening it.
    g_bGIMPClosed.store(true);
    // The source must be closed first, because MSG_OPENDS fails in STATE4 and the flag would stay
    // set.
    ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
    Open();
    EXPECT_FALSE(g_bGIMPClosed.load());
}

TEST_F(Transfers, DisablingDeletesThePageFiles)
{
    AddPage(13, 5, 3, 39, 2);
    // Copied now, because disabling empties the page list that holds the name.
    const std::string file = g_PSM.scanedImages.images[0].filename;
    Ready();
    SetMainScanWindowFactory([] { return std::make_shared<FakeWindow>(); });
    TW_USERINTERFACE ui{};
    // Sent in STATE6 with the page still pending: disabling is accepted there and goes straight to
    // STATE4.
    ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(gCurrentState.load(), STATE4);
    EXPECT_NE(::access(file.c_str(), F_OK), 0);
    EXPECT_TRUE(g_PSM.scanedImages.images.empty());
}

} // namespace
