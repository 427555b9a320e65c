// The bridge to the scanner manager and the C scanner API: the calls without
// an object, the job record as the library's settings, the phases as scan
// events with their page records, the result codes, the panel packet, and a
// whole job from the simulated scanner.
#include "mac_Scanner/ica/scanprotocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "mac_Scanner/ica/icatest_util.h"
#include "platform/base/endian.h"

namespace {

// Every call returning a module code goes into one table of callables, so a new API function needs
// just one more row. Each row pairs the function's name with its call, so a failure tells which
// function answered wrongly.
TEST(IcaCApi, WithoutAnObjectEveryCallAnswers1015)
{
    // One integer stands in for every output, input and size argument. All pointers passed with it
    // are valid, so the missing object is what has to produce the 1015.
    int v = 0;
    JobSettingParams job{};
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"mvOpenSession", [] { return mvOpenSession(nullptr); }},
        {"mvCloseSession", [] { return mvCloseSession(nullptr); }},
        {"mvLockScanner", [] { return mvLockScanner(nullptr, 8, 1); }},
        {"mvUnlockScanner", [] { return mvUnlockScanner(nullptr); }},
        {"mvGetCurScanLineNum", [&] { return mvGetCurScanLineNum(nullptr, &v, &v); }},
        {"mvSetScanSetting", [&] { return mvSetScanSetting(nullptr, &job); }},
        {"mvGetScanSetting", [&] { return mvGetScanSetting(nullptr, &job); }},
        {"mvSetScanDefaultSetting", [] { return mvSetScanDefaultSetting(nullptr); }},
        {"mvSetBaseOutputFile", [] { return mvSetBaseOutputFile(nullptr, "/tmp/test.raw"); }},
        {"mvGetADFPaperStatus", [&] { return mvGetADFPaperStatus(nullptr, &v); }},
        {"mvStartScan", [] { return mvStartScan(nullptr); }},
        {"mvStopScan", [] { return mvStopScan(nullptr); }},
        {"mvCancelScanJob", [] { return mvCancelScanJob(nullptr); }},
        {"mvSetCallbackFun", [] { return mvSetCallbackFun(nullptr, nullptr, nullptr); }},
        {"mvSendMessage", [] { return mvSendMessage(nullptr, 1, 2, 3); }},
        {"mvSendMessageAndReturn", [] { return mvSendMessageAndReturn(nullptr, 1, 2, 3); }},
        {"mvSendMessageWithParam",
         [&] { return mvSendMessageWithParam(nullptr, 1, &v, &v, 2, 3); }},
        {"mvSendMessageAndRead", [&] { return mvSendMessageAndRead(nullptr, 1, &v, &v, 2, 3); }},
        {"mvSendMessageAndWrite", [&] { return mvSendMessageAndWrite(nullptr, 1, &v, 4, 2, 3); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), 1015) << name;
    // These four don't fit the table: release answers 0, the lock query answers false, and the
    // monitoring calls return nothing, so for them the check is that they come back at all.
    EXPECT_EQ(mvReleaseDevice(nullptr), 0);
    EXPECT_FALSE(mvIsScannerLocked(nullptr));
    mvStartMonitoringPushEvent(nullptr);
    mvStopMonitoringPushEvent(nullptr);
    // Without an identity the direct protocol is made: none for a URI it cannot use.
    EXPECT_EQ(mvCreateScanProtocol("ipp://127.0.0.1:9200", nullptr), nullptr);
}

TEST(IcaResultMap, LibraryCodesBecomeModuleCodes)
{
    // Codes lying next to mapped ones, such as 502 and 520, are included along with negative and
    // large values. They must all fall to the general code 1001 and not to a neighbour's meaning.
    const std::map<int, int> table = {{0, 0},       {501, 1012},  {503, 1011}, {504, 1018},
                                      {505, 1014},  {506, 1017},  {507, 1007}, {519, 1019},
                                      {502, 1001},  {520, 1001},  {-1, 1001},  {514, 1001},
                                      {2001, 1001}, {12345, 1001}};
    for (const auto& [library, module] : table)
        EXPECT_EQ(MapScanResult(library), module) << library;
}

TEST(IcaPushEvent, SixFieldsBecomeTheirLowBytesAfterV)
{
    // Each value is wider than a byte and each low byte is different, so a swapped field or a
    // wrong cut shows up: 0x3FF has to leave 0xFF, and 0x7FFFFF06 has to leave 0x06.
    const ScanInterruptStruct e{0x102, 0x203, 0x3FF, 0x404, 0x1005, 0x7FFFFF06};
    unsigned char packet[kPushEventPacketSize];
    PushEventPacket(e, packet);
    const unsigned char want[] = {'V', 0x02, 0x03, 0xFF, 0x04, 0x05, 0x06};
    EXPECT_EQ(std::memcmp(packet, want, sizeof want), 0);
}

// What the module's callback hears from a protocol object.
struct Events
{
    // The event owns a copy of its bytes, because the pointer handed to the callback is valid
    // during the call only, while the tests look at the data afterwards.
    struct Event
    {
        int kind;
        long length;
        std::vector<std::uint8_t> data;
    };
    std::vector<Event> list;
    // Static, to fit the plain function pointer type ScnrNotifyCallback; the recording object
    // comes back through the handler pointer registered with mvSetCallbackFun.
    static int Callback(void* handler, int kind, long length, void* data)
    {
        auto* self = static_cast<Events*>(handler);
        Event e{kind, length, {}};
        // An event without data, or with length zero, is still recorded with its kind and length,
        // and its byte list stays empty.
        if (data && length > 0) {
            const auto* p = static_cast<const std::uint8_t*>(data);
            e.data.assign(p, p + length);
        }
        self->list.push_back(std::move(e));
        return 1012; // never passed back to the library
    }
    std::vector<int> Kinds() const
    {
        std::vector<int> kinds;
        for (const Event& e : list)
            kinds.push_back(e.kind);
        return kinds;
    }
};

// Reads one 32-bit field of a page record by byte offset, so the tests check the layout itself and
// not just the struct's member names. The record must hold at least offset + 4 bytes: offset 124
// reads the last field of 128.
std::uint32_t At(const std::vector<std::uint8_t>& record, std::size_t offset)
{
    std::uint32_t v = 0;
    std::memcpy(&v, record.data() + offset, 4); // host byte order
    return v;
}

class IcaBridge : public ::testing::Test
{
protected:
    // The server has to run first, because the device URI is built from it. A failed assertion
    // here skips the test body, but TearDown still runs, which is why it checks the protocol
    // pointer.
    void SetUp() override
    {
        m_server = icatest::StartScanner();
        ASSERT_NE(m_server, nullptr);
        m_deps = icatest::FastDeps();
        m_protocol = mvCreateScanProtocol(icatest::NetUri(*m_server).c_str(),
                                          "MDL:KS785ADN Series;", m_deps);
        ASSERT_NE(m_protocol, nullptr);
        ASSERT_EQ(mvSetCallbackFun(m_protocol.get(), &Events::Callback, &m_events), 0);
    }
    void TearDown() override
    {
        if (m_protocol)
            mvReleaseDevice(m_protocol.get());
    }
    // The cast holds because SetUp passes an identity string, and with one mvCreateScanProtocol
    // makes the bridge and not the direct protocol.
    ProtocolInterface& Bridge() { return static_cast<ProtocolInterface&>(*m_protocol); }

    // Members are destroyed in reverse order, so the simulated scanner declared first outlives the
    // protocol object that talks to it.
    std::unique_ptr<scansim::Server> m_server;
    ProtocolDeps m_deps;
    std::unique_ptr<ScannerProtocol> m_protocol;
    Events m_events;
};

struct SettingCase
{
    const char* name;
    // The source number before it is shifted into bits 8..15 of flags.
    std::int32_t sourceByte;
    std::uint32_t colorType;
    std::int32_t source;   // ScanSetting::Source
    std::int32_t libColor; // ScanSetting::ColorType
};

class IcaJobSettings : public IcaBridge, public ::testing::WithParamInterface<SettingCase>
{};

TEST_P(IcaJobSettings, TheJobRecordBecomesTheLibrarysSettings)
{
    const SettingCase& c = GetParam();
    JobSettingParams r{};
    r.Resolution = 300;
    // The shift binds tighter than the bitwise or, so source 4 gives 0x45A. A conversion that
    // compared the whole field without masking would miss the source.
    r.flags = c.sourceByte << 8 | 0x5A; // the other bytes are not the source
    r.ColorType = c.colorType;
    r.reserved1 = 1;
    // The order is top, left, bottom, right, and all four values differ so that exchanged edges
    // are noticed. Bottom and right are positions, not sizes: this window is 1159 high and 807
    // wide, in hundredths of an inch.
    r.scan_window = {10, 20, 1169, 827};
    ASSERT_EQ(mvSetScanSetting(m_protocol.get(), &r), 0);
    const ScanSetting& s = Bridge().scanSetting();
    EXPECT_EQ(s.Source, c.source);
    EXPECT_EQ(s.ColorType, c.libColor);
    // The job record has no paper size, fill or colour correction field, so these values must come
    // out the same for every case.
    EXPECT_EQ(s.paperSize, 26);
    EXPECT_EQ(s.Resolution, 300);
    EXPECT_EQ(s.imageMerge, 1);
    EXPECT_EQ(s.window.top, 10);
    EXPECT_EQ(s.window.left, 20);
    EXPECT_EQ(s.window.bottom, 1169);
    EXPECT_EQ(s.window.right, 827);
    EXPECT_EQ(s.topPixelToFill, 25);
    EXPECT_EQ(s.rightPixelToFill, 25);
    EXPECT_EQ(s.colorCorrection, 2);
    EXPECT_EQ(s.gamma, 0); // untouched fields stay zero
}

// Besides the plain pairs, the cases pin the fallbacks: source 0 becomes auto but unknown source 9
// becomes flatbed, and colour values 2 and 7 end as RGB like 1. The case names become part of the
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Records, IcaJobSettings,
    ::testing::Values(SettingCase{"UnsetSourceIsAuto", 0, 1, kSourceAuto, kColorRGB},
                      SettingCase{"Flatbed", 1, 0, kSourceFlatbed, kColorGray},
                      SettingCase{"FeederOneSided", 2, 2, kSourceFeeder, kColorRGB},
                      SettingCase{"ManualDuplex", 3, 3, kSourceManualDuplex, kColorBlackWhite},
                      SettingCase{"FeederDuplex", 4, 7, kSourceFeederDuplex, kColorRGB},
                      SettingCase{"UnknownSourceIsFlatbed", 9, 1, kSourceFlatbed, kColorRGB}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IcaBridge, OperationsWithNothingToDoAnswerAtOnce)
{
    JobSettingParams r;
    // Filling the record with a non-zero pattern first proves that the call writes every byte and
    // doesn't rely on a cleared record.
    std::memset(&r, 0xAB, sizeof r);
    ASSERT_EQ(mvGetScanSetting(m_protocol.get(), &r), 0);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r);
    // 96 is the offset of ColorType, the last field, so the loop covers everything before it.
    for (std::size_t i = 0; i < 96; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(r.ColorType, 1u);
    int status = 0;
    EXPECT_EQ(mvGetADFPaperStatus(m_protocol.get(), &status), 0);
    EXPECT_EQ(status, 2);
    // Locking succeeds without keeping any state, so the lock query still answers false
    // afterwards.
    EXPECT_EQ(mvLockScanner(m_protocol.get(), 8, 1), 0);
    EXPECT_FALSE(mvIsScannerLocked(m_protocol.get()));
    EXPECT_EQ(mvOpenSession(m_protocol.get()), 0);
    // A null handler is refused with the same code as a missing protocol object, although the
    // object exists here.
    EXPECT_EQ(mvSetCallbackFun(m_protocol.get(), &Events::Callback, nullptr), 1015);
}

TEST_F(IcaBridge, PhasesBecomeScanEvents)
{
    ScanParaStruct para{};
    para.scanWidth = 2480;
    para.scanLines = 3508;
    para.scanBytesPerRow = 7440;
    // The value is 4294967301, which doesn't fit the 32-bit dataSize field; its low half is 5, as
    // checked at offset 120 below.
    para.scanLength = (std::int64_t(1) << 32) + 5; // only the low 32 bits travel
    para.windowHeight = 3500;
    unsigned char rows[12] = {};
    ScanStruct scan{};
    scan.para = &para;
    scan.band = {kBandBGR, 0, 64, 3, 2, 2, 12, rows};
    // The callback is driven directly, without a scan, through phases 0 to 13 and the unknown 99.
    // Each call must answer 0 even though the recording callback returns 1012.
    const int phases[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 99};
    for (int phase : phases)
        EXPECT_EQ(ProtocolInterface::ProtocolInterfaceScanCallback(&Bridge(), phase, &scan, 0), 0);
    // Fifteen calls leave twelve events. Phase 13 accounts for the last two, band information and
    // then band data, and some phases raise nothing. The indexes 2, 10 and 11 used below rely on
    // this order.
    EXPECT_EQ(m_events.Kinds(), (std::vector<int>{0, 2, 3, 6, 8, 7, 10, 9, 14, 15, 4, 5}));

    const std::vector<std::uint8_t>& start = m_events.list[2].data;
    ASSERT_EQ(m_events.list[2].length, 128);
    EXPECT_EQ(At(start, 0), std::uint32_t(kBandBGR));
    EXPECT_EQ(At(start, 104), 3508u);
    EXPECT_EQ(At(start, 108), 2480u);
    EXPECT_EQ(At(start, 112), 7440u);
    EXPECT_EQ(At(start, 116), 3u);
    EXPECT_EQ(At(start, 120), 5u);
    EXPECT_EQ(At(start, 124), 0u);
    for (std::size_t i = 4; i < 104; ++i)
        ASSERT_EQ(start[i], 0) << i;

    const std::vector<std::uint8_t>& band = m_events.list[10].data;
    ASSERT_EQ(m_events.list[10].length, 128);
    EXPECT_EQ(At(band, 104), 3500u); // the page window's height
    EXPECT_EQ(At(band, 108), 2u);
    // Two pixels of three bytes make 6 bytes per row, and two such rows make the 12 bytes of the
    // band.
    EXPECT_EQ(At(band, 112), 6u);
    EXPECT_EQ(At(band, 120), 12u);
    EXPECT_EQ(At(band, 124), 2u);
    EXPECT_EQ(m_events.list[11].length, 12);

    const ScanInterruptStruct e{1, 2, 3, 4, 5, 6};
    ProtocolInterface::ProtocolInterfacePushEventCallback(&Bridge(), &e);
    ASSERT_EQ(m_events.list.back().kind, 11);
    EXPECT_EQ(m_events.list.back().data, (std::vector<std::uint8_t>{'V', 1, 2, 3, 4, 5, 6}));
}

// A flatbed job at 300 dpi, gray, of a 0.8 x 0.5 inch window.
JobSettingParams SmallGrayJob()
{
    JobSettingParams r{};
    r.Resolution = 300;
    // The enum value is already in place in bits 8..15, so it isn't shifted again.
    r.flags = kJobSourceFlatbed;
    r.ColorType = 0;
    r.scan_window = {0, 0, 50, 80};
    return r;
}

TEST_F(IcaBridge, AJobFromTheScannerArrivesAsEventsAndBands)
{
    const JobSettingParams job = SmallGrayJob();
    ASSERT_EQ(mvSetScanSetting(m_protocol.get(), &job), 0);
    ASSERT_EQ(mvStartScan(m_protocol.get()), 0);
    // The events are read straight after the start call, so the test relies on mvStartScan
    // returning only when the job is over.
    const std::vector<int> kinds = m_events.Kinds();
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), eScnrNotify_startJob);
    EXPECT_EQ(kinds[1], eScnrNotify_startPage);
    // The job ends with page end, scan end and job end, in that order.
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(std::vector<int>(kinds.end() - 3, kinds.end()),
              (std::vector<int>{eScnrNotify_endPage, eScnrNotify_endscan, eScnrNotify_endJob}));
    std::size_t bytes = 0, rows = 0;
    // Stopping one short of the end keeps the look at the following event inside the list. Each
    // information event must be followed directly by its data event, and the two must agree on the
    // byte count.
    for (std::size_t i = 0; i + 1 < m_events.list.size(); ++i) {
        const Events::Event& e = m_events.list[i];
        if (e.kind != eScnrNotify_readBlockInfo)
            continue;
        const Events::Event& data = m_events.list[i + 1];
        ASSERT_EQ(data.kind, eScnrNotify_readBlockData);
        EXPECT_EQ(std::uint32_t(data.length), At(e.data, 120));
        EXPECT_EQ(At(e.data, 116), 1u); // gray
        bytes += std::size_t(data.length);
        rows += At(e.data, 124);
    }
    // 0.8 x 0.5 inch at 300 dpi: the engine scans 240 x 152 pixels.
    EXPECT_EQ(rows, 152u);
    // Gray is one byte per pixel and rows carry no padding, so the total is 36480 bytes. The 152
    // rows are the engine's own count, since half an inch at 300 dpi would be 150.
    EXPECT_EQ(bytes, 152u * 240u);
}

TEST_F(IcaBridge, ACancelDoesNotCarryIntoTheNextJob)
{
    const JobSettingParams job = SmallGrayJob();
    ASSERT_EQ(mvSetScanSetting(m_protocol.get(), &job), 0);
    // Stop and cancel come while no job is running. If either request were remembered, the next
    // start would end as cancelled and not answer 0; the second start shows that a finished job
    // leaves the object usable.
    EXPECT_EQ(mvStopScan(m_protocol.get()), 0);
    EXPECT_EQ(mvCancelScanJob(m_protocol.get()), 0);
    EXPECT_EQ(mvStartScan(m_protocol.get()), 0);
    EXPECT_EQ(mvStartScan(m_protocol.get()), 0);
}

// The two calls fail for separate reasons: the first has a usable scheme but an unknown model, the
// second a known model but an unusable scheme. Both must give null and not an object that fails
// later.
TEST(IcaBridgeCreate, AnUnknownModelOrAnUnusableUriMakesNoObject)
{
    EXPECT_EQ(mvCreateScanProtocol("net://127.0.0.1:9", "MDL:Other Scanner;"), nullptr);
    EXPECT_EQ(mvCreateScanProtocol("ftp://x", "MDL:KS785ADN Series;"), nullptr);
}

} // namespace
