/*
 * Drives the flat lld functions with a mock engine in place of a real device, and checks return
 * codes, output values, log lines and the order of teardown. A test parks a mock in g_next, an
 * open takes it through the factory, and from then on the handle is that same mock, so
 * expectations set on it see what the lld layer forwards. The log sink, the device search and the
 * image processor are installed process-wide, so whoever replaces one puts it back before
 * finishing. The image data tests need no engine: they build jobs from parameter blocks, then run
 * blocks first through a stub chain and then through the real one.
 */
#include "mac_Scanner/swlld/scanlld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mac_Scanner/swlld/enginefactory.h"
#include "mac_Scanner/swlld/imgdataprocess.h"

using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

namespace {

class MockEngine : public IScanner
{
public:
    // Deletion is turned into a mock call, so a test can demand that the engine is destroyed, and
    // at which point relative to Close.
    ~MockEngine() override { Destroyed(); } // NOLINT(bugprone-exception-escape): a mock
    MOCK_METHOD(void, Destroyed, ());
    MOCK_METHOD(unsigned int, Open, (tagDevice*), (override));
    MOCK_METHOD(unsigned int, Close, (), (override));
    MOCK_METHOD(unsigned int, LockScanner, (), (override));
    MOCK_METHOD(unsigned int, UnlockScanner, (), (override));
    MOCK_METHOD(unsigned int, SetScanParameter,
                (int, int, int, unsigned int, unsigned int, unsigned int, unsigned int, int, int),
                (override));
    MOCK_METHOD(unsigned int, GetScanParameter, (unsigned int*, unsigned int*), (override));
    MOCK_METHOD(unsigned int, SetScanParameter, (tagScanParameter*), (override));
    MOCK_METHOD(unsigned int, GetScanParameter, (tagScanParameter*), (override));
    MOCK_METHOD(unsigned int, GetDeviceAbility, (tagScannerAbility*), (override));
    MOCK_METHOD(unsigned int, StartScan, (), (override));
    MOCK_METHOD(unsigned int, AbortScan, (), (override));
    MOCK_METHOD(unsigned int, ReadScanData, (unsigned char*, int, unsigned int*), (override));
    MOCK_METHOD(unsigned int, CancelScan, (), (override));
    MOCK_METHOD(unsigned int, GetNextPushStatus, (), (override));
    MOCK_METHOD(unsigned int, GetADFStatus, (), (override));
    MOCK_METHOD(unsigned int, ResetTimeOut, (), (override));
    MOCK_METHOD(unsigned int, LapControl, (unsigned char), (override));
    MOCK_METHOD(unsigned int, SetSerialNumber, (unsigned char*, unsigned short), (override));
    MOCK_METHOD(unsigned int, GetSerialNumber, (unsigned char*, unsigned short), (override));
    MOCK_METHOD(unsigned int, SetSleepMode, (unsigned short, unsigned short, unsigned short),
                (override));
    MOCK_METHOD(unsigned int, GetSleepMode, (unsigned short*, unsigned short*, unsigned short*),
                (override));
    MOCK_METHOD(unsigned int, SetLanguage, (unsigned int), (override));
    MOCK_METHOD(unsigned int, GetLanguage, (unsigned int*), (override));
    MOCK_METHOD(unsigned int, CheckVersion, (unsigned int*), (override));
    MOCK_METHOD(unsigned int, GetFWVersion, (unsigned char*, unsigned short), (override));
    MOCK_METHOD(unsigned int, SetPIDVID, (unsigned short, unsigned short), (override));
    MOCK_METHOD(unsigned int, GetPIDVID, (unsigned short*, unsigned short*), (override));
    MOCK_METHOD(unsigned int, SetOemName, (unsigned char*, unsigned short), (override));
    MOCK_METHOD(unsigned int, GetOemName, (unsigned char*, unsigned short), (override));
    MOCK_METHOD(unsigned int, GetDeviceInfo, (unsigned int*, unsigned int*), (override));
    MOCK_METHOD(unsigned int, SetTime,
                (unsigned short, unsigned char, unsigned char, unsigned char, unsigned char,
                 unsigned char),
                (override));
    MOCK_METHOD(unsigned int, GetTime,
                (unsigned short*, unsigned char*, unsigned char*, unsigned char*, unsigned char*,
                 unsigned char*),
                (override));
    MOCK_METHOD(unsigned int, SendData, (void*, unsigned int), (override));
    MOCK_METHOD(unsigned int, RecieveData, (void*, unsigned int), (override));
    MOCK_METHOD(unsigned int, SetScanCallBackFun, (ScanCallBackFun, void*), (override));
    MOCK_METHOD(unsigned int, ReadUsbInterrupt, (tagPanelScanButtonInfo*), (override));
    MOCK_METHOD(unsigned int, AbortUsbInterrupt, (), (override));
    MOCK_METHOD(unsigned int, Scan, (), (override));
    MOCK_METHOD(unsigned int, GetCurScanLineNum, (unsigned int*, unsigned int*), (override));
    MOCK_METHOD(unsigned int, GetCurTransferSize, (int*, int*), (override));
};

// The engine the next lld_open_device gets (ownership passes to the lld layer).
MockEngine* g_next = nullptr;
// The raw platform type the factory was last asked for. Several types share one engine kind, so
// the kind alone would not show that the exact type got through.
unsigned char g_askedType = 0;

// Hands out the parked engine once and clears g_next, because the caller now owns it; leaving the
// pointer set would make TearDown delete it a second time. An open with nothing parked gets a null
// engine.
IScanner* MakeMock(unsigned char platformType, const EngineDeps&)
{
    g_askedType = platformType;
    MockEngine* e = g_next;
    g_next = nullptr;
    return e;
}

// Every platform type's engine is the mock.
const EngineRegistry& MockEngines()
{
    // Built on first use and kept until the program ends, so the pointer stored in an
    // LldOpenRecord stays valid however long the device is open.
    static const EngineRegistry r = [] {
        EngineRegistry m;
        for (EngineKind k : {EngineKind::M, EngineKind::A3, EngineKind::ScanHeader})
            m.Add(k, &MakeMock);
        return m;
    }();
    return r;
}

// Holds one mock engine and its handle, and gathers all log output in one string. Tests that open
// through OpenMock leave closing to TearDown; tests that open into a local handle must see to the
// engine's end themselves, since the member handle stays null.
class Lld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink captures this, so it has to be removed before the fixture dies. It receives the
        // lines of functions that take no handle, such as the version query.
        SetLldLogSink([this](const std::string& line) { log += line; });
    }
    // lld_open_device with the mock engines; the open's lines go to `log`.
    unsigned char OpenDevice(tagDevice* dev, IScanner** h)
    {
        LldOpenRecord record;
        record.engines = &MockEngines();
        // Functions called with the handle log here rather than to the sink. Both append to the
        // same string, so a test can search for a line without caring which route it took.
        record.deps.log = [this](vx::LogLevel, std::string_view line) { log += line; };
        return lld_open_device_with(dev, record, h);
    }
    void TearDown() override
    {
        // Set only after a successful OpenMock. Expecting Close and Destroyed here makes every
        // test that uses OpenMock also check that closing shuts the engine down and frees it.
        if (handle != nullptr) {
            EXPECT_CALL(*engine, Close()).WillOnce(Return(0));
            EXPECT_CALL(*engine, Destroyed());
            lld_close_device(handle);
        }
        // Frees an engine that was parked but not taken by an open. Once MakeMock has handed it
        // over, g_next is null and the delete does nothing.
        delete g_next;
        g_next = nullptr;
        SetLldLogSink(nullptr);
    }
    // Opens a mock engine for a device of platform type 11.
    void OpenMock()
    {
        // NiceMock keeps gMock quiet about calls without an expectation and answers them with 0. A
        // test that wants to forbid a call must therefore say Times(0).
        engine = new NiceMock<MockEngine>();
        g_next = engine;
        EXPECT_CALL(*engine, Open(_)).WillOnce(Return(0));
        tagDevice dev{};
        dev.platformType = 11;
        // A failed ASSERT in a helper leaves only the helper, not the calling test, which would go
        // on with a null handle.
        ASSERT_EQ(OpenDevice(&dev, &handle), 0);
        ASSERT_EQ(handle, engine);
    }

    MockEngine* engine = nullptr;
    IScanner* handle = nullptr;
    std::string log;
};

} // namespace

// Pins the whole mapping from type to engine kind, including the gaps: 7 stands alone, and 0, 8,
// 17 and 255 are among the numbers that map to None.
TEST(LldFactory, EnginesAreChosenByPlatformType)
{
    for (int t : {1, 9, 10, 12, 16})
        EXPECT_EQ(EngineKindFor(static_cast<unsigned char>(t)), EngineKind::M) << t;
    for (int t : {11, 13, 14, 15})
        EXPECT_EQ(EngineKindFor(static_cast<unsigned char>(t)), EngineKind::A3) << t;
    EXPECT_EQ(EngineKindFor(7), EngineKind::ScanHeader);
    for (int t : {0, 2, 3, 4, 5, 6, 8, 17, 255})
        EXPECT_EQ(EngineKindFor(static_cast<unsigned char>(t)), EngineKind::None) << t;
}

// Covers both ways of ending up without an engine: 3 and 8 map to no kind at all, while 11, 7 and
// 1 map to kinds the empty registry does not hold. The caller sees the same code for both.
TEST(LldFactory, TypesWithoutAnEngineInThisBuildGive14AndKeepTheHandle)
{
    const EngineRegistry noEngines; // a build without engines
    LldOpenRecord record;
    record.engines = &noEngines;
    for (int t : {3, 8, 11, 7, 1}) {
        tagDevice dev{};
        dev.platformType = static_cast<unsigned char>(t);
        // A non-null marker that is compared but not dereferenced. Starting from null would not
        // tell a handle left alone from one that was reset to null.
        IScanner* sentinel = reinterpret_cast<IScanner*>(0x1);
        IScanner* handle = sentinel;
        EXPECT_EQ(lld_open_device_with(&dev, record, &handle), lld::ERROR_NoEnoughMemory) << t;
        EXPECT_EQ(handle, sentinel) << t;
    }
}

// The mock is freed by the failing open itself, which is what the Destroyed expectation checks.
// The address prints as empty because the record is zeroed, and the busy code shows up as 5 in the
// exit line.
TEST_F(Lld, FailedOpenDestroysTheEngineAndLeavesTheHandle)
{
    auto* e = new MockEngine();
    g_next = e;
    EXPECT_CALL(*e, Open(_)).WillOnce(Return(lld::ScanDrv_STATUS_DEVICE_BUSY));
    EXPECT_CALL(*e, Destroyed());
    tagDevice dev{};
    dev.platformType = 14;
    std::strcpy(dev.modelName, "QD7176");
    IScanner* h = nullptr;
    EXPECT_EQ(OpenDevice(&dev, &h), lld::ScanDrv_STATUS_DEVICE_BUSY);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(g_askedType, 14);
    EXPECT_NE(log.find("lld_open_device(DeviceName=QD7176; DeviceAddr=; PlatformType=14)\n"),
              std::string::npos);
    EXPECT_NE(log.find("<--lld_open_device() ret=5\n"), std::string::npos);
}

TEST_F(Lld, CloseCallsCloseThenDestroysAndReturnsItsCode)
{
    auto* e = new MockEngine();
    g_next = e;
    EXPECT_CALL(*e, Open(_)).WillOnce(Return(0));
    tagDevice dev{};
    dev.platformType = 11;
    IScanner* h = nullptr;
    ASSERT_EQ(OpenDevice(&dev, &h), 0);
    ::testing::InSequence order;
    // Only these two expectations fall under the sequence, since Open was already satisfied above.
    // The engine's 3 must be kept across the destruction to be returned afterwards.
    EXPECT_CALL(*e, Close()).WillOnce(Return(3));
    EXPECT_CALL(*e, Destroyed());
    EXPECT_EQ(lld_close_device(h), 3);
}

// One engine answer to a read, and what the caller must get from it: the lld code, the byte count
// and the two end flags.
struct ReadCase
{
    const char* name;
    unsigned int engineResult;
    unsigned int engineCount;
    unsigned char result;
    char pageEnd, jobEnd;
};
class LldReadScan : public Lld, public ::testing::WithParamInterface<ReadCase>
{};

// Shows how the engine's end codes are split into a plain result plus flags. With 241 and 100
// bytes the caller gets 0, count 100 and pageEnd 1, so the last bytes are handled like any other
// data; 242 raises both flags.
TEST_P(LldReadScan, EngineEndCodesBecomeFlags)
{
    OpenMock();
    const ReadCase& c = GetParam();
    EXPECT_CALL(*engine, ReadScanData(_, 4096, _))
        .WillOnce(DoAll(SetArgPointee<2>(c.engineCount), Return(c.engineResult)));
    std::vector<unsigned char> buf(4096);
    // Count and flags start at values no case expects, so the checks also prove that they are
    // written when nothing is ready or an error comes back.
    unsigned int count = 99;
    char pageEnd = 7, jobEnd = 7;
    EXPECT_EQ(lld_read_scan(handle, buf.data(), 4096, &count, &pageEnd, &jobEnd), c.result);
    EXPECT_EQ(count, c.engineCount);
    EXPECT_EQ(pageEnd, c.pageEnd);
    EXPECT_EQ(jobEnd, c.jobEnd);
    EXPECT_EQ(log.find("lld_read_scan"), std::string::npos); // reads are not logged
}
INSTANTIATE_TEST_SUITE_P(Codes, LldReadScan,
                         ::testing::Values(ReadCase{"DataPassesThrough", 0, 4096, 0, 0, 0},
                                           ReadCase{"PageEndWithLastBytes", 241, 100, 0, 1, 0},
                                           ReadCase{"JobEndSetsBothFlags", 242, 0, 0, 1, 1},
                                           ReadCase{"PageRecordKeeps243", 243, 128, 243, 0, 0},
                                           ReadCase{"NotReady", 255, 0, 255, 0, 0},
                                           ReadCase{"ManualDuplexWait", 25, 0, 25, 0, 0},
                                           ReadCase{"CancelledError", 16, 0, 16, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// An engine status together with the lld result and the status byte expected from it.
struct AdfCase
{
    const char* name;
    unsigned int engine;
    unsigned char result;
    unsigned char status;
};
class LldAdf : public Lld, public ::testing::WithParamInterface<AdfCase>
{};
// Engine code 6 is an answer rather than a failure: it becomes result 0 with status 1. Codes 7 and
// 1 are returned as they are, and the initial 77 proves the status byte was left alone.
TEST_P(LldAdf, StatusByteFollowsTheEngine)
{
    OpenMock();
    EXPECT_CALL(*engine, GetADFStatus()).WillOnce(Return(GetParam().engine));
    unsigned char status = 77;
    EXPECT_EQ(lld_get_adf_status(handle, &status), GetParam().result);
    EXPECT_EQ(status, GetParam().status);
}
INSTANTIATE_TEST_SUITE_P(Codes, LldAdf,
                         ::testing::Values(AdfCase{"PaperPresent", 0, 0, 0},
                                           AdfCase{"NoPaperIsNotAnError", 6, 0, 1},
                                           AdfCase{"ErrorLeavesStatusByte", 7, 7, 77},
                                           AdfCase{"Disconnected", 1, 1, 77}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lld, AdfStatusLogsItsExitLine)
{
    OpenMock();
    EXPECT_CALL(*engine, GetADFStatus()).WillOnce(Return(6));
    unsigned char status = 0;
    lld_get_adf_status(handle, &status);
    EXPECT_NE(log.find("<--lld_get_adf_status(ret=0,  *ADFstatus=1)\n"), std::string::npos);
}

// The handle is valid throughout, so each refusal comes from the other arguments. The code differs
// by function: a null scan parameter to set is ERROR_ParameterInvalid, while the other null
// pointers give ERROR_NULL_Point.
TEST_F(Lld, NullArgumentsAreRefusedBeforeTheEngine)
{
    OpenMock();
    // StrictMock-like: nothing below may reach the engine.
    EXPECT_CALL(*engine, SetScanParameter(::testing::An<tagScanParameter*>())).Times(0);
    // The explicit zero counts are needed because the engine is a NiceMock, which would otherwise
    // accept a stray call silently.
    EXPECT_CALL(*engine, GetScanParameter(::testing::An<tagScanParameter*>())).Times(0);
    EXPECT_CALL(*engine, SendData(_, _)).Times(0);
    EXPECT_CALL(*engine, RecieveData(_, _)).Times(0);
    EXPECT_CALL(*engine, ReadUsbInterrupt(_)).Times(0);
    EXPECT_CALL(*engine, SetScanCallBackFun(_, _)).Times(0);
    EXPECT_CALL(*engine, GetDeviceAbility(_)).Times(0);
    EXPECT_CALL(*engine, SetTime(_, _, _, _, _, _)).Times(0);
    EXPECT_CALL(*engine, GetTime(_, _, _, _, _, _)).Times(0);

    // Gives the two zero-length calls a real buffer, so the count is the only thing left to
    // refuse.
    unsigned char byte = 0;
    EXPECT_EQ(lld_set_scan_param(handle, nullptr), lld::ERROR_ParameterInvalid);
    EXPECT_EQ(lld_get_scan_param(handle, nullptr), lld::ERROR_NULL_Point);
    EXPECT_EQ(lld_get_device_ability(handle, nullptr), lld::ERROR_NULL_Point);
    EXPECT_EQ(lld_read_usb_interrupt(handle, nullptr), lld::ERROR_NULL_Point);
    EXPECT_EQ(lld_set_callback_fun(handle, nullptr, nullptr), lld::ERROR_NULL_Point);
    EXPECT_EQ(lld_set_device_time(handle, nullptr), lld::ERROR_NULL_Point);
    EXPECT_EQ(lld_get_device_time(handle, nullptr), lld::ERROR_NULL_Point);
    EXPECT_EQ(lld_cmd_read(handle, nullptr, 4), lld::ERROR_NULL_Point);
    EXPECT_EQ(lld_cmd_write(handle, nullptr, 4), lld::ERROR_NULL_Point);
    EXPECT_EQ(lld_cmd_read(handle, &byte, 0), lld::ERROR_ParameterInvalid);
    EXPECT_EQ(lld_cmd_write(handle, &byte, 0), lld::ERROR_ParameterInvalid);
    EXPECT_NE(log.find("<--lld_set_scan_param() with ERROR_ParameterInvalid\n"), std::string::npos);
    EXPECT_NE(log.find("<--lld_cmd_read() with error(ReadCount <= 0)\n"), std::string::npos);
}

// The order meant here is that of the arguments; the calls themselves are not sequenced. Distinct
// values expose swapped arguments, pointer arguments are matched by address, and the non-zero
// returns 4, 2, 1 and 16 show that engine codes come back unchanged.
TEST_F(Lld, ServicesForwardTheirArgumentsInOrder)
{
    OpenMock();
    unsigned char data[4] = {1, 2, 3, 4};
    unsigned short a = 0, b = 0, c = 0;
    unsigned int u = 0, v = 0;
    EXPECT_CALL(*engine, SetSleepMode(240, 24, 168)).WillOnce(Return(4));
    EXPECT_CALL(*engine, GetSleepMode(&a, &b, &c)).WillOnce(Return(0));
    // The product id goes first, although lld_set_vid_pid names the vendor id first. The two
    // values differ, so a swap would fail.
    EXPECT_CALL(*engine, SetPIDVID(0x0101, 0x1234)).WillOnce(Return(0));
    EXPECT_CALL(*engine, GetPIDVID(&a, &b)).WillOnce(Return(0));
    EXPECT_CALL(*engine, SetSerialNumber(data, 4)).WillOnce(Return(0));
    EXPECT_CALL(*engine, GetOemName(data, 3)).WillOnce(Return(0));
    EXPECT_CALL(*engine, LapControl(1)).WillOnce(Return(0));
    EXPECT_CALL(*engine, SetLanguage(7u)).WillOnce(Return(0));
    EXPECT_CALL(*engine, GetDeviceInfo(&u, &v)).WillOnce(Return(2));
    EXPECT_CALL(*engine, SendData(data, 4u)).WillOnce(Return(0));
    EXPECT_CALL(*engine, RecieveData(data, 2u)).WillOnce(Return(1));
    // The 24 in the fourth place reaches the engine as given: this layer passes time fields on
    // without a range check.
    EXPECT_CALL(*engine, SetTime(2026, 2, 28, 24, 0, 59)).WillOnce(Return(0));
    // lld_cancel_scan is expected to arrive as AbortScan, not as the engine's similarly named
    // CancelScan.
    EXPECT_CALL(*engine, AbortScan()).WillOnce(Return(0));
    EXPECT_CALL(*engine, StartScan()).WillOnce(Return(16));

    EXPECT_EQ(lld_set_sleep_mode(handle, 240, 24, 168), 4);
    EXPECT_EQ(lld_get_sleep_mode(handle, &a, &b, &c), 0);
    EXPECT_EQ(lld_set_vid_pid(handle, 0x0101, 0x1234), 0);
    EXPECT_EQ(lld_get_vid_pid(handle, &a, &b), 0);
    EXPECT_EQ(lld_set_serial_number(handle, data, 4), 0);
    EXPECT_EQ(lld_get_oem_name(handle, data, 3), 0);
    EXPECT_EQ(lld_lap_control(handle, 1), 0);
    EXPECT_EQ(lld_set_language(handle, 7), 0);
    EXPECT_EQ(lld_get_device_info(handle, &u, &v), 2);
    EXPECT_EQ(lld_cmd_write(handle, data, 4), 0);
    EXPECT_EQ(lld_cmd_read(handle, data, 2), 1);
    tagDeviceTime t{2026, 2, 28, 24, 0, 59};
    EXPECT_EQ(lld_set_device_time(handle, &t), 0);
    EXPECT_EQ(lld_cancel_scan(handle), 0);
    EXPECT_EQ(lld_start_scan(handle), 16);
    // Entry and exit lines are both present even though the engine answered 16, so the exit line
    // does not depend on success.
    EXPECT_NE(log.find("-->lld_start_scan()\n"), std::string::npos);
    EXPECT_NE(log.find("<--lld_start_scan()\n"), std::string::npos);
}

// The engine writes six separate values, which must end up in the matching fields of one record.
// The year 2027 does not fit in a byte, so a narrowed copy would show.
TEST_F(Lld, DeviceTimeComesBackThroughThePackedRecord)
{
    OpenMock();
    EXPECT_CALL(*engine, GetTime(_, _, _, _, _, _))
        .WillOnce(DoAll(SetArgPointee<0>(2027), SetArgPointee<1>(1), SetArgPointee<2>(2),
                        SetArgPointee<3>(3), SetArgPointee<4>(4), SetArgPointee<5>(5), Return(0)));
    tagDeviceTime t{};
    EXPECT_EQ(lld_get_device_time(handle, &t), 0);
    EXPECT_EQ(t.year, 2027);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.second, 5);
}

TEST_F(Lld, EndScanAndLastErrorDoNotReachTheEngine)
{
    OpenMock();
    EXPECT_EQ(lld_end_scan(handle), 0);
    EXPECT_EQ(lld_get_last_error(), 0);
    // 16777294 is 0x0100004E: 16777216 for major 1 in the top byte, plus 78 for the build.
    EXPECT_EQ(lld_get_lld_version(), 16777294u);
    EXPECT_NE(log.find("<--lld_get_lld_version(0x0100004e)\n"), std::string::npos);
}

TEST_F(Lld, PanelReadAndAbortReachTheEngine)
{
    OpenMock();
    tagPanelScanButtonInfo info{};
    EXPECT_CALL(*engine, ReadUsbInterrupt(&info)).WillOnce(Return(0));
    EXPECT_CALL(*engine, AbortUsbInterrupt()).WillOnce(Return(31));
    EXPECT_EQ(lld_read_usb_interrupt(handle, &info), 0);
    EXPECT_EQ(lld_abort_usb_interrupt(handle), 31);
}

// A search record may be installed with empty entries; each null entry then yields the unsupported
// code 31 negated, just as if its function could not search.
TEST(LldSearch, ASearchWithoutEntriesFindingIsUnsupported)
{
    static const LldDeviceSearch none{nullptr, nullptr};
    SetLldDeviceSearch(&none);
    EXPECT_EQ(lld_find_devices(255, 3), -31);
    tagDevice list[2];
    EXPECT_EQ(lld_get_devices_list(list, 2), -31);
    SetLldDeviceSearch(nullptr); // the built-in search again
}

TEST(LldSearch, FlagsReachTheSearchAsUsbAndNetwork)
{
    // The search entries are plain function pointers, so the lambdas cannot capture; statics carry
    // what they saw back to the test.
    static int seenType = 0;
    static bool seenUsb = false, seenNet = false;
    static const LldDeviceSearch search{
        [](int type, bool usb, bool net) {
            seenType = type;
            seenUsb = usb;
            seenNet = net;
            return 2;
        },
        [](tagDevice*, unsigned char max) { return static_cast<int>(max) - 1; }};
    SetLldDeviceSearch(&search);
    // Flags 2 has only bit 1 set, so the search must see network true and USB false.
    EXPECT_EQ(lld_find_devices(11, 2), 2);
    EXPECT_EQ(seenType, 11);
    EXPECT_FALSE(seenUsb);
    EXPECT_TRUE(seenNet);
    tagDevice list[4];
    // The stub answers one less than maxCount, so 3 proves both that the 4 arrived and that the
    // count is returned unchanged.
    EXPECT_EQ(lld_get_devices_list(list, 4), 3);
    SetLldDeviceSearch(nullptr);
}

// ---- lld_imgdata_process ----

struct ThresholdCase
{
    const char* name;
    std::uint32_t flags;
    std::uint8_t in, out, threshold;
    // Wider than the 8-bit input threshold because the halftone case expects -1.
    int expected;
};
class ImgDataThreshold : public ::testing::TestWithParam<ThresholdCase>
{};
// The block's threshold of 90 counts only when flag 0x02 is set, the source is not black and white
// and the output is. Adding 0x20 to such a block gives -1 instead, and 0x20 alone changes nothing:
// the value stays 128.
TEST_P(ImgDataThreshold, FollowsFlagsAndModes)
{
    const ThresholdCase& c = GetParam();
    tagImgDataParam p{};
    p.flags = c.flags;
    p.colorModeIn = c.in;
    p.colorModeOut = c.out;
    p.threshold = c.threshold;
    ImgDataJob job;
    BuildImgDataJob(p, &job);
    EXPECT_EQ(job.adjust.threshold, c.expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, ImgDataThreshold,
                         ::testing::Values(ThresholdCase{"GrayToBwHalftone", 0x22, 2, 0, 90, -1},
                                           ThresholdCase{"GrayToBwThreshold", 0x02, 2, 0, 90, 90},
                                           ThresholdCase{"GrayToGrayKeeps128", 0x02, 2, 2, 90, 128},
                                           ThresholdCase{"BwSourceKeeps128", 0x02, 0, 0, 90, 128},
                                           ThresholdCase{"NoFlagKeeps128", 0x20, 4, 0, 90, 128}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fields whose flag is clear must be ignored even when filled in, as contrast and descreen are
// here. In the per-channel arrays index 0 is the setting for all channels, 1 is red and 3 is blue.
TEST(ImgData, BlockBecomesImageInfoAndAdjustments)
{
    tagImgDataParam p{};
    p.flags = IMGDATA_BRIGHTNESS | IMGDATA_GAMMA | IMGDATA_CURVE | IMGDATA_FADE;
    p.width = 13;
    p.lines = 5;
    p.startLine = 40;
    p.resolution = 300;
    p.gamma = 22;
    p.colorModeIn = 4;
    p.colorModeOut = 2;
    p.isBGR = 1;
    p.brightness[0] = -5;
    p.brightness[3] = 7;
    p.contrast[0] = 50; // flag clear: not taken
    p.curve[1] = 3;
    p.descreen = 1; // flag clear
    p.fade = 2;
    ImgDataJob job;
    BuildImgDataJob(p, &job);
    EXPECT_EQ(job.info.BitsPerPixel, 24);
    EXPECT_EQ(job.info.ImageLineBytes, 39u); // computed: 13 x 24 / 8
    EXPECT_EQ(job.info.ImageHeight, 5u);
    EXPECT_EQ(job.info.StartLine, 40u);
    EXPECT_EQ(job.info.iResolution, 300u);
    EXPECT_EQ(job.info.IsBGR, 1);
    EXPECT_EQ(job.adjust.bright.All, -5);
    EXPECT_EQ(job.adjust.bright.B, 7);
    EXPECT_EQ(job.adjust.contrast.All, 0);
    EXPECT_EQ(job.adjust.curve.R, 3);
    EXPECT_EQ(job.adjust.gamma, 22);
    EXPECT_EQ(job.adjust.descreen, 0);
    EXPECT_EQ(job.adjust.fade, 2);
    EXPECT_EQ(job.type, 2);

    // The same job is filled again on purpose. Its gamma was 22 after the first build and the
    // block still says 22, so getting 10 proves that the build resets old values instead of
    // leaving them.
    p.flags = 0;
    p.colorModeIn = 0;
    p.lineBytes = 4;
    BuildImgDataJob(p, &job);
    EXPECT_EQ(job.info.BitsPerPixel, 1);
    EXPECT_EQ(job.info.ImageLineBytes, 4u); // the block's own value wins
    EXPECT_EQ(job.adjust.gamma, 10);        // flag clear
}

// Runs one 2 x 3 gray block through a stub chain, then through the real one, reusing p, so each
// later step changes only the fields it needs.
TEST(ImgData, ProcessRunsTheChainOnACopyAndReportsItsSize)
{
    SetImgDataProcessor([](int type, ImageInfo& info, unsigned char* data, const AdjustParameter&) {
        EXPECT_EQ(type, 0);
        // Must run before the line size is changed below: at this point it covers 3 lines of 2
        // bytes, the full block.
        for (unsigned i = 0; i < info.ImageHeight * info.ImageLineBytes; ++i)
            data[i] = static_cast<unsigned char>(~data[i]);
        info.ImageLineBytes = 1; // the chain made the lines shorter
        return 0x104;            // only the low byte is the result
    });
    tagImgDataParam p{};
    p.width = 2;
    p.lines = 3;
    p.colorModeIn = 2;
    std::vector<unsigned char> src = {1, 2, 3, 4, 5, 6};
    std::vector<unsigned char> dst(6, 0);
    unsigned int out = 0;
    EXPECT_EQ(lld_imgdata_process(&p, dst.data(), &out, src.data(), 6), 4);
    // The size is worked out after the chain has run, from the line size it left behind: 3 lines
    // of 1 byte, not the 6 bytes that went in.
    EXPECT_EQ(out, 3u);
    EXPECT_EQ(dst[0], 0xFE);
    EXPECT_EQ(src[0], 1); // the source is untouched

    // A source shorter than lines x line bytes never reaches the chain.
    EXPECT_EQ(lld_imgdata_process(&p, dst.data(), &out, src.data(), 5),
              lld::ERROR_ParameterInvalid);
    // An empty source takes the same path as a short one: 0 is less than the 6 bytes needed.
    EXPECT_EQ(lld_imgdata_process(&p, dst.data(), &out, src.data(), 0),
              lld::ERROR_ParameterInvalid);
    EXPECT_EQ(lld_imgdata_process(&p, nullptr, &out, src.data(), 6), lld::ERROR_NULL_Point);
    // Takes the stub out, so the calls from here on run the real chain; without this they would go
    // on inverting and returning 4.
    SetImgDataProcessor(nullptr);
    // The real chain: a gray block kept gray with neutral settings comes back unchanged.
    p.colorModeOut = 2;
    EXPECT_EQ(lld_imgdata_process(&p, dst.data(), &out, src.data(), 6), 0);
    EXPECT_EQ(out, 6u);
    EXPECT_EQ(dst, src);
    // Inverting curve preset on all channels: every byte turns over.
    p.flags = IMGDATA_CURVE;
    p.curve[0] = 4;
    EXPECT_EQ(lld_imgdata_process(&p, dst.data(), &out, src.data(), 6), 0);
    // The first source byte is 1, and 255 - 1 = 254.
    EXPECT_EQ(dst[0], 254);
    // Gray to black and white: 2 dark pixels a line, packed into one byte a line.
    p.flags = 0;
    p.colorModeOut = 0;
    // The source values 1 to 6 are all dark, so both pixels of a line become 0 bits. Two pixels
    // need only one byte, giving 3 bytes for 3 lines; only the two pixel bits are checked, not the
    // padding.
    EXPECT_EQ(lld_imgdata_process(&p, dst.data(), &out, src.data(), 6), 0);
    EXPECT_EQ(out, 3u);
    EXPECT_EQ(dst[0] & 0xC0, 0); // leftmost pixels in the high bits, 0 = black
    // Processing does not depend on this call: the blocks above went through without it, and it
    // reports itself unsupported while its end counterpart succeeds.
    EXPECT_EQ(lld_init_imgdata_process(), lld::ERROR_Unsupported);
    EXPECT_EQ(lld_end_imgdata_process(), 0);
}
