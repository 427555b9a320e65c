// The backend through its SANE entry points, with a fake module program in
// place of icascan: the device list, the options the module's parameters
// give, and scans whose pages come as page files or as band data, a busy
// device and a cancel.
#include <gtest/gtest.h>

#include <sane/sane.h>
#include <sane/saneopts.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// The names carry the vxica prefix, so sane.h, which declares the plain sane_ names, does not
// cover them. With C linkage a symbol holds no parameter types: a signature changed on one side
// only still links and then misbehaves at run time, so keep these in step with the definitions.
extern "C"
{
    SANE_Status sane_vxica_init(SANE_Int* version_code, SANE_Auth_Callback authorize);
    void sane_vxica_exit(void);
    SANE_Status sane_vxica_get_devices(const SANE_Device*** device_list, SANE_Bool local_only);
    SANE_Status sane_vxica_open(SANE_String_Const devicename, SANE_Handle* handle);
    void sane_vxica_close(SANE_Handle handle);
    const SANE_Option_Descriptor* sane_vxica_get_option_descriptor(SANE_Handle handle,
                                                                   SANE_Int option);
    SANE_Status sane_vxica_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                          void* value, SANE_Int* info);
    SANE_Status sane_vxica_get_parameters(SANE_Handle handle, SANE_Parameters* params);
    SANE_Status sane_vxica_start(SANE_Handle handle);
    SANE_Status sane_vxica_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length,
                                SANE_Int* length);
    void sane_vxica_cancel(SANE_Handle handle);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test gets its own folder for the configuration, TMPDIR and the fake module's mark file.
// Tests set the FAKEMODULE_ variables before calling Open, because the fake reads them from its
// own environment, which a program receives when it starts.
class VxicaBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/vxica-backend-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the backend looks for it. Searching is off, which leaves the one "net"
        // line as the source of the device list.
        std::ofstream(m_dir + "/vxica.conf") << "module " VX_FAKE_MODULE "\n"
                                                "discover-network no\n"
                                                "net 127.0.0.1 Fake Model\n";
        ::setenv("SANE_CONFIG_DIR", m_dir.c_str(), 1);
        ::setenv("TMPDIR", m_dir.c_str(), 1);
        ::unsetenv("FAKEMODULE_DELIVERY");
        ::unsetenv("FAKEMODULE_PAGES");
        ::setenv("FAKEMODULE_MARK", (m_dir + "/started").c_str(), 1);
    }
    void TearDown() override
    {
        // The handle is null when a test stopped before a successful open. An open one must be
        // closed before the exit call, which ends the use of all handles.
        if (m_handle)
            sane_vxica_close(m_handle);
        sane_vxica_exit();
        // Every page file and scan folder is gone; only the configuration stays.
        ::unlink((m_dir + "/started").c_str());
        ::unlink((m_dir + "/vxica.conf").c_str());
        // rmdir succeeds only on an empty folder, so it doubles as the check for leftovers: a page
        // file or scan folder that the backend forgot under TMPDIR fails the test here.
        EXPECT_EQ(::rmdir(m_dir.c_str()), 0) << "something was left in " << m_dir;
        ::unsetenv("TMPDIR");
        ::unsetenv("FAKEMODULE_MARK");
    }

    // Initialises the backend, checks the one listed device and opens it. An ASSERT in a helper
    // returns from the helper only, so after a failure here the calling test still runs on, with
    // m_handle null.
    void Open()
    {
        SANE_Int version = 0;
        ASSERT_EQ(sane_vxica_init(&version, nullptr), SANE_STATUS_GOOD);
        EXPECT_EQ(SANE_VERSION_MAJOR(version), 1);
        const SANE_Device** list = nullptr;
        ASSERT_EQ(sane_vxica_get_devices(&list, SANE_FALSE), SANE_STATUS_GOOD);
        ASSERT_NE(list[0], nullptr);
        // The name is "net:" followed by the address of the configuration line; the model below is
        // the rest of that line.
        EXPECT_STREQ(list[0]->name, "net:127.0.0.1");
        EXPECT_STREQ(list[0]->vendor, "Varnix");
        EXPECT_STREQ(list[0]->model, "Fake Model");
        // A SANE device list ends with a null pointer, so this also proves that there is exactly
        // one device.
        EXPECT_EQ(list[1], nullptr);
        ASSERT_EQ(sane_vxica_open(list[0]->name, &m_handle), SANE_STATUS_GOOD);
    }

    // Sets an option and returns the SANE_INFO_ bits. The backend may write the value it really
    // took back through the pointer, so callers pass writable storage and can read the result from
    // it.
    SANE_Int Set(SANE_Int option, void* value)
    {
        SANE_Int info = 0;
        EXPECT_EQ(sane_vxica_control_option(m_handle, option, SANE_ACTION_SET_VALUE, value, &info),
                  SANE_STATUS_GOOD);
        return info;
    }
    void SetString(SANE_Int option, const char* text)
    {
        // The option call takes a non-const pointer, hence a copy and not the literal itself.
        std::string copy = text;
        Set(option, copy.data());
    }
    // Opens the scanner for a 1 x 0.5 inch window at 100 dpi (100 x 50
    // pixels) in the mode.
    void OpenSmall(const char* mode)
    {
        Open();
        // Options go by number throughout these tests: 2 is the source, 3 the mode, 4 the
        // resolution, 8 and 9 the right and bottom edges of the window.
        SetString(3, mode);
        SANE_Word res = 100;
        Set(4, &res);
        SmallWindow();
    }
    void SmallWindow()
    {
        // Window edges are fixed-point millimetres: 25.4 mm is 1 inch, or 100 pixels at 100 dpi,
        // and 12.7 mm gives 50 rows. The left and top edges keep their defaults.
        SANE_Word v = SANE_FIX(25.4);
        Set(8, &v);
        v = SANE_FIX(12.7);
        Set(9, &v);
    }
    // Reads one frame to its end. Another status than GOOD or EOF is recorded as a failure and
    // ends the loop too, so a broken read cannot spin forever.
    Bytes ReadAll()
    {
        Bytes out;
        // 777 is no multiple of the row sizes used here (13, 100 and 300 bytes), so reads end in
        // the middle of rows. A grey page of 5000 bytes takes at least seven of them.
        SANE_Byte buffer[777];
        for (;;) {
            SANE_Int n = 0;
            const SANE_Status s = sane_vxica_read(m_handle, buffer, sizeof buffer, &n);
            if (s == SANE_STATUS_EOF)
                return out;
            EXPECT_EQ(s, SANE_STATUS_GOOD);
            if (s != SANE_STATUS_GOOD)
                return out;
            out.insert(out.end(), buffer, buffer + n);
        }
    }
    // Must stay the same formula as Rows in the fake module. Byte 5 of row 2 on page 1 is 5 + 6 +
    // 7 = 18; larger sums wrap at 256. The shift by row and page makes a misplaced row or a
    // repeated page show up.
    static Bytes Expected(int page, int bytesPerRow, int rows)
    {
        Bytes b(std::size_t(bytesPerRow) * rows);
        for (int y = 0; y < rows; ++y) {
            for (int i = 0; i < bytesPerRow; ++i)
                b[std::size_t(y) * bytesPerRow + i] = std::uint8_t(i + 3 * y + 7 * page);
        }
        return b;
    }

    std::string m_dir;
    SANE_Handle m_handle = nullptr;
};

TEST_F(VxicaBackend, OptionsComeFromTheSelectedFunctionalUnit)
{
    Open();
    SANE_Int count = 0;
    ASSERT_EQ(sane_vxica_control_option(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr),
              SANE_STATUS_GOOD);
    // Option 0 holds the number of options and counts itself, so the valid numbers are 0 to 9.
    EXPECT_EQ(count, 10);
    const SANE_Option_Descriptor* source = sane_vxica_get_option_descriptor(m_handle, 2);
    ASSERT_NE(source, nullptr);
    EXPECT_STREQ(source->name, SANE_NAME_SCAN_SOURCE);
    EXPECT_STREQ(source->constraint.string_list[0], "Flatbed");
    EXPECT_STREQ(source->constraint.string_list[1], "ADF");
    EXPECT_STREQ(source->constraint.string_list[2], "ADF Duplex");
    EXPECT_EQ(source->constraint.string_list[3], nullptr);
    const SANE_Option_Descriptor* res = sane_vxica_get_option_descriptor(m_handle, 4);
    ASSERT_EQ(res->constraint_type, SANE_CONSTRAINT_WORD_LIST);
    // The first word of a SANE word list is the number of values that follow: here two, 100 and
    // 200 dpi.
    EXPECT_EQ(res->constraint.word_list[0], 2);
    const SANE_Option_Descriptor* brY = sane_vxica_get_option_descriptor(m_handle, 9);
    // The fake reports a height of 1100 at a native resolution of 100, so 11 inches x 25.4 = 279.4
    // mm. The tolerance covers the rounding of fixed-point numbers.
    EXPECT_NEAR(SANE_UNFIX(brY->constraint.range->max), 279.4, 0.01); // 11 inches

    // A resolution between two choices becomes the nearer one.
    SANE_Word wanted = 180;
    // 180 is 20 away from 200 but 80 away from 100. The backend writes 200 back into the variable
    // and says so with the INEXACT bit.
    EXPECT_TRUE(Set(4, &wanted) & SANE_INFO_INEXACT);
    EXPECT_EQ(wanted, 200);
    // The feeder is another unit: its own resolutions and length.
    std::string adf = "ADF";
    // The RELOAD_OPTIONS bit tells a frontend that descriptors it has read may be out of date,
    // which is why the resolution and the bottom edge are fetched again below.
    EXPECT_TRUE(Set(2, adf.data()) & SANE_INFO_RELOAD_OPTIONS);
    res = sane_vxica_get_option_descriptor(m_handle, 4);
    EXPECT_EQ(res->constraint.word_list[0], 1);
    SANE_Word now = 0;
    sane_vxica_control_option(m_handle, 4, SANE_ACTION_GET_VALUE, &now, nullptr);
    // The 200 dpi set above is not on the feeder's list, so the current value has moved to the one
    // choice left.
    EXPECT_EQ(now, 100);
    brY = sane_vxica_get_option_descriptor(m_handle, 9);
    EXPECT_NEAR(SANE_UNFIX(brY->constraint.range->max), 355.6, 0.01); // 14 inches
    std::string bad = "Transparency";
    // A string outside the option's list is refused as invalid, while the automatic setting below
    // is not supported at all.
    EXPECT_EQ(sane_vxica_control_option(m_handle, 2, SANE_ACTION_SET_VALUE, bad.data(), nullptr),
              SANE_STATUS_INVAL);
    EXPECT_EQ(sane_vxica_control_option(m_handle, 2, SANE_ACTION_SET_AUTO, bad.data(), nullptr),
              SANE_STATUS_UNSUPPORTED);
}

TEST_F(VxicaBackend, PageFilesBecomeFramesPageByPage)
{
    ::setenv("FAKEMODULE_PAGES", "2", 1);
    OpenSmall(SANE_VALUE_SCAN_MODE_GRAY);
    SANE_Parameters p{};
    // Before a start the parameters are worked out from the options alone: 1 x 0.5 inch at 100
    // dpi.
    ASSERT_EQ(sane_vxica_get_parameters(m_handle, &p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.format, SANE_FRAME_GRAY);
    EXPECT_EQ(p.pixels_per_line, 100);
    EXPECT_EQ(p.lines, 50);
    for (int page = 1; page <= 2; ++page) {
        // Each start moves on to the next page of the same job; the page number in the expected
        // bytes proves that pages come in order and none twice.
        ASSERT_EQ(sane_vxica_start(m_handle), SANE_STATUS_GOOD) << "page " << page;
        ASSERT_EQ(sane_vxica_get_parameters(m_handle, &p), SANE_STATUS_GOOD);
        EXPECT_EQ(p.bytes_per_line, 100);
        EXPECT_EQ(ReadAll(), Expected(page, 100, 50)) << "page " << page;
    }
    // Only the end of the job, here after two pages, turns a start into "no documents".
    EXPECT_EQ(sane_vxica_start(m_handle), SANE_STATUS_NO_DOCS);
}

TEST_F(VxicaBackend, LineartPagesArriveBlackIsOne)
{
    OpenSmall(SANE_VALUE_SCAN_MODE_LINEART);
    ASSERT_EQ(sane_vxica_start(m_handle), SANE_STATUS_GOOD);
    SANE_Parameters p{};
    sane_vxica_get_parameters(m_handle, &p);
    EXPECT_EQ(p.depth, 1);
    // 100 pixels at one bit each need (100 + 7) / 8 = 13 bytes, the last of them with four padding
    // bits.
    EXPECT_EQ(p.bytes_per_line, 13);
    Bytes want = Expected(1, 13, 50);
    // The module's rows have 1 for white and SANE's lineart has 1 for black, so each byte arrives
    // inverted, padding bits included.
    for (std::uint8_t& b : want)
        b = std::uint8_t(~b);
    EXPECT_EQ(ReadAll(), want);
}

TEST_F(VxicaBackend, BandDataIsAssembledByRowNumbers)
{
    ::setenv("FAKEMODULE_DELIVERY", "data", 1);
    OpenSmall(SANE_VALUE_SCAN_MODE_COLOR);
    ASSERT_EQ(sane_vxica_start(m_handle), SANE_STATUS_GOOD);
    SANE_Parameters p{};
    sane_vxica_get_parameters(m_handle, &p);
    EXPECT_EQ(p.format, SANE_FRAME_RGB);
    EXPECT_EQ(p.bytes_per_line, 300);
    // The fake sends rows 25 to 49 before rows 0 to 24. The frame matches only when each piece is
    // placed by its start row and not by its arrival.
    EXPECT_EQ(ReadAll(), Expected(1, 300, 50));
    EXPECT_EQ(sane_vxica_start(m_handle), SANE_STATUS_NO_DOCS);
}

TEST_F(VxicaBackend, AJobThatFailsAfterSomePagesSaysWhyInsteadOfNoMorePages)
{
    ::setenv("FAKEMODULE_DELIVERY", "jam", 1);
    ::setenv("FAKEMODULE_PAGES", "2", 1);
    OpenSmall(SANE_VALUE_SCAN_MODE_GRAY);
    for (int page = 1; page <= 2; ++page) {
        ASSERT_EQ(sane_vxica_start(m_handle), SANE_STATUS_GOOD) << page;
        EXPECT_EQ(ReadAll(), Expected(page, 100, 50)) << page;
    }
    // The fake reports a paper error after both pages went through. Those pages stay readable, and
    // the failure comes out at the start that would have fetched a third.
    EXPECT_EQ(sane_vxica_start(m_handle), SANE_STATUS_JAMMED);
}

TEST_F(VxicaBackend, TheModulesStatusBecomesTheStartsAnswer)
{
    ::setenv("FAKEMODULE_DELIVERY", "busy", 1);
    Open();
    SmallWindow();
    EXPECT_EQ(sane_vxica_start(m_handle), SANE_STATUS_DEVICE_BUSY);
    // An empty window is refused before anything reaches the module.
    SANE_Word zero = 0;
    Set(8, &zero);
    EXPECT_EQ(sane_vxica_start(m_handle), SANE_STATUS_INVAL);
}

TEST_F(VxicaBackend, CancelEndsABlockedStartAndTheNextScanRuns)
{
    ::setenv("FAKEMODULE_DELIVERY", "cancel", 1);
    Open();
    SmallWindow();
    SANE_Status started = SANE_STATUS_GOOD;
    // The start blocks while the fake keeps sending progress, so it needs its own thread. The
    // result is read only after the join, which makes the plain variable enough.
    std::thread scan([&] { started = sane_vxica_start(m_handle); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The fake makes this file on entering its scan, so the cancel below meets a running scan and
    // not one still being set up. The deadline keeps a scan that never starts from hanging the
    // test here.
    while (::access((m_dir + "/started").c_str(), F_OK) != 0 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sane_vxica_cancel(m_handle);
    scan.join();
    EXPECT_EQ(started, SANE_STATUS_CANCELLED);

    // The module is free again: a scan runs to its end.
    ASSERT_EQ(sane_vxica_start(m_handle), SANE_STATUS_GOOD);
    // The fake switches to page files only after it has seen a cancel, and remembers that within
    // its process. Getting data here shows that the cancel reached the module.
    EXPECT_FALSE(ReadAll().empty());
}

TEST_F(VxicaBackend, CancelAfterTheFirstPageLeavesNothingBehind)
{
    ::setenv("FAKEMODULE_PAGES", "3", 1);
    Open();
    SmallWindow();
    ASSERT_EQ(sane_vxica_start(m_handle), SANE_STATUS_GOOD);
    EXPECT_FALSE(ReadAll().empty());
    sane_vxica_cancel(m_handle);
    SANE_Byte b[4];
    SANE_Int n = 0;
    // After a cancel a read answers CANCELLED, even though the first page had already been read to
    // its end.
    EXPECT_EQ(sane_vxica_read(m_handle, b, sizeof b, &n), SANE_STATUS_CANCELLED);
    // TearDown checks that the page files of the pages never read are gone.
}

// Stands outside the fixture, whose configuration names a module that works.
TEST(VxicaBackendModule, AModuleThatCannotStartIsAnIoError)
{
    char dir[] = "/tmp/vxica-nomodule-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string conf = std::string(dir) + "/vxica.conf";
    std::ofstream(conf) << "module /nonexistent/icascan\n";
    ::setenv("SANE_CONFIG_DIR", dir, 1);
    // The init call succeeds with a bad module path and accepts a null version pointer; the
    // failure shows up at the first call that needs the module.
    ASSERT_EQ(sane_vxica_init(nullptr, nullptr), SANE_STATUS_GOOD);
    const SANE_Device** list = nullptr;
    EXPECT_EQ(sane_vxica_get_devices(&list, SANE_FALSE), SANE_STATUS_IO_ERROR);
    // Even on failure the caller gets a valid, empty list, so a frontend that walks it without
    // looking at the status finds the null end.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], nullptr);
    SANE_Handle h = nullptr;
    EXPECT_EQ(sane_vxica_open("net:x", &h), SANE_STATUS_IO_ERROR);
    sane_vxica_exit();
    ::unlink(conf.c_str());
    ::rmdir(dir);
}

} // namespace
