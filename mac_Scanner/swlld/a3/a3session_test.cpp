// The A3 request/reply exchange: against the simulated scanner in-process (the
// device side of the protocol with a codec of its own) and against a scripted
// stream for the replies the simulator never sends (bad cookie, lost link).
#include "mac_Scanner/swlld/a3/a3session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "mac_Scanner/swlld/core/a3wire.h"
#include "mac_Scanner/swlld/core/lldtypes.h"
#include "mac_Scanner/swlld/core/simstream.h"
#include "tests/scansim/scansim.h"

namespace {

// One session over the in-process simulator, with its log collected.
struct SimSession
{
    // dup gives the stream a descriptor of its own, so closing the stream's or the link's leaves
    // the other open. The session holds references to `clock`, `lastError` and `cancel`, which the
    // tests read and change directly.
    explicit SimSession(scansim::Config config = {})
        : device(std::move(config)), link(device),
          stream(std::make_unique<scansim::SimStream>(::dup(link.HostFd()))),
          session(
              clock, [this](vx::LogLevel, std::string_view line) { log.emplace_back(line); },
              lastError, cancel)
    {
        stream->SetTimeOutMs(5000);
        session.Attach(stream.get());
    }
    bool Logged(const std::string& line) const
    {
        for (const auto& l : log)
            if (l == line)
                return true;
        return false;
    }

    scansim::Device device;
    scansim::Link link;
    std::unique_ptr<scansim::SimStream> stream;
    vx::FakeClock clock;
    std::atomic<unsigned int> lastError{0};
    std::atomic<bool> cancel{false};
    std::vector<std::string> log;
    // Declared last so that it is built after, and destroyed before, the clock, error, cancel flag
    // and log it refers to.
    A3Session session;
};

TEST(A3Session, LockAndUnlockTrackTheStateAndTheUnlockTime)
{
    // The tick is process-wide and may survive from another test; 0 lets the first lock go out
    // without a pause.
    SetA3LastUnlockTick(0);
    SimSession s;
    ASSERT_EQ(s.session.cmdLockScanner(), 0u);
    EXPECT_EQ(s.session.LockState(), 1);
    ASSERT_EQ(s.session.cmdUnlockScanner(), 0u);
    EXPECT_EQ(s.session.LockState(), 0);
    EXPECT_EQ(A3LastUnlockTick(), static_cast<std::uint32_t>(s.clock.NowMs() / 1000));
    // Unlocking an unlocked device sends nothing.
    EXPECT_EQ(s.session.cmdUnlockScanner(), 0u);
    // Three calls but two messages: the second unlock stops at state 0.
    EXPECT_EQ(s.device.Messages(),
              (std::vector<std::uint16_t>{e_A3_LockScanner, e_A3_UnlockScanner}));
    EXPECT_TRUE(s.Logged("CommandResponse: return status [0] & ret = 0 & m_nLastError=0\n"));
    EXPECT_TRUE(s.Logged("CTScanner_A3::scanner has been unlocked\n"));
    SetA3LastUnlockTick(0);
}

TEST(A3Session, RelockWaitsOutEightSecondsOrStopsAtCancel)
{
    SimSession s;
    const std::uint64_t start = s.clock.NowMs();
    // Places the last unlock three seconds in the past, so diff is 3 and the lock sleeps 50 steps
    // on the fake clock.
    SetA3LastUnlockTick(static_cast<std::uint32_t>(start / 1000) - 3);
    ASSERT_EQ(s.session.cmdLockScanner(), 0u);
    EXPECT_EQ(s.clock.NowMs() - start, 5000u); // (8 - 3) s in 100 ms steps
    // This unlock stamps the tick with the current second, which puts the next lock back inside
    // the pause; outside it the cancel flag would not be looked at.
    ASSERT_EQ(s.session.cmdUnlockScanner(), 0u);

    // A cancel during the pause ends the lock with the job's error, unsent.
    s.device.ClearRequests();
    s.cancel = true;
    s.lastError = lld::ERROR_DeviceIO;
    // Diff is 0 and 80 steps are due, but the flag is seen before the first sleep. The returned
    // code is the job's error, set to a nonzero value above so that it can be told from success.
    EXPECT_EQ(s.session.cmdLockScanner(), static_cast<unsigned int>(lld::ERROR_DeviceIO));
    EXPECT_EQ(s.session.LockState(), 0);
    EXPECT_TRUE(s.device.Messages().empty());
    SetA3LastUnlockTick(0);
}

TEST(A3Session, SettingsBlockRoundTripsAndFeederQueryReadsTheDevice)
{
    scansim::Config config;
    config.feederSheets = 2;
    SimSession s(config);
    const auto block = scansim::JobSettings::Encode(14, 0, 0, 2480, 3508, 24, 3, 2);
    ASSERT_EQ(s.session.CommandResponseWriteBuf(e_A3_SetScanJobSettings, block.data(), 128), 0u);
    std::array<unsigned char, 128> back{};
    ASSERT_EQ(s.session.CommandResponseReadBuf(e_A3_GetScanJobSettings, back.data(), 128), 0u);
    EXPECT_EQ(std::vector<unsigned char>(back.begin(), back.end()),
              std::vector<unsigned char>(block.begin(), block.end()));

    std::uint32_t status = 0;
    // The 2 passed in is the source asked about, while the 2 expected in `status` is the code for
    // paper. With the same source and no sheets, the query at the end gives 4.
    ASSERT_EQ(s.session.cmdGetADFPaperStatus(&status, 2), 0u);
    EXPECT_EQ(status, 2u);
    const auto requests = s.device.Requests();
    ASSERT_EQ(requests.back().message, e_A3_GetADFPaperStatus);
    EXPECT_EQ(requests.back().block, (std::vector<std::uint8_t>{2, 0, 0, 0}));

    config.feederSheets = 0;
    s.device.SetConfig(config);
    ASSERT_EQ(s.session.cmdGetADFPaperStatus(&status, 2), 0u);
    EXPECT_EQ(status, 4u);
}

TEST(A3Session, DeviceStatusBecomesTheFirstErrorOnly)
{
    scansim::Config config;
    config.condition = scansim::Condition::Busy;
    config.replyStatus[e_A3_EndScanJob] = 10;
    SimSession s(config);
    // The busy device is expected to answer with status 2. Mapping it through the same function as
    // the session keeps the test independent of the code's value.
    const unsigned int busy = a3wire::DevStatusToLLDErr(2);
    EXPECT_EQ(s.session.cmdLockScanner(), busy);
    EXPECT_EQ(s.session.LockState(), 0);
    EXPECT_EQ(s.lastError.load(), busy);
    // The call returns the error for its own status 10, while the job's error stays at the busy
    // code from the lock.
    EXPECT_EQ(s.session.CommandResponse(e_A3_EndScanJob), a3wire::DevStatusToLLDErr(10));
    EXPECT_EQ(s.lastError.load(), busy);
}

// Replies played from a script; written bytes kept.
class ScriptedStream : public ITStream
{
public:
    unsigned int Open(tagDevice*) override { return 0; }
    unsigned int Close() override { return 0; }
    unsigned int Read(void* buf, unsigned int len, unsigned int* count) override
    {
        *count = 0;
        return Read(buf, len);
    }
    unsigned int Write(const void* buf, unsigned int len, unsigned int* count) override
    {
        *count = len;
        return Write(buf, len);
    }
    unsigned int Read(void* buf, unsigned int len) override
    {
        // All or nothing: with too few bytes queued the read fails and takes none of them, so an
        // empty script acts as a broken link.
        if (replies.size() < len)
            return lld::ERROR_DeviceIO;
        auto* out = static_cast<unsigned char*>(buf);
        for (unsigned int i = 0; i < len; ++i) {
            out[i] = replies.front();
            replies.pop_front();
        }
        return 0;
    }
    unsigned int Write(const void* buf, unsigned int len) override
    {
        const auto* in = static_cast<const unsigned char*>(buf);
        written.insert(written.end(), in, in + len);
        return 0;
    }
    unsigned int SetMFPTimeOut(int seconds) override
    {
        timeouts.push_back(seconds);
        return 0;
    }
    // The status goes into the header's message field, where the session looks for it, and the
    // length is 0 because no block follows.
    void Reply(std::uint32_t cookie, std::uint16_t direction, std::uint16_t status)
    {
        unsigned char head[12];
        a3wire::EncodeHeader({cookie, direction, status, 0}, head);
        replies.insert(replies.end(), head, head + 12);
    }

    std::deque<unsigned char> replies;
    std::vector<unsigned char> written;
    std::vector<int> timeouts;
};

TEST(A3Session, ScriptedRepliesAreChecked)
{
    vx::FakeClock clock;
    std::atomic<unsigned int> lastError{0};
    std::atomic<bool> cancel{false};
    A3Session session(clock, {}, lastError, cancel);
    // With no stream attached the call ends before SendRequest, so the job's error is still 0 for
    // the cases below.
    EXPECT_EQ(session.CommandResponse(e_A3_ResetTimeOut),
              static_cast<unsigned int>(lld::ScanDrv_STATUS_UNCONNECT));

    ScriptedStream stream;
    session.Attach(&stream);
    // The request is the 12-byte header, little-endian.
    stream.Reply(a3wire::kCookie, a3wire::kDirReply, 0);
    ASSERT_EQ(session.CommandResponse(e_A3_ResetTimeOut), 0u);
    unsigned char expected[12];
    a3wire::EncodeHeader({a3wire::kCookie, a3wire::kDirRequest, e_A3_ResetTimeOut, 0}, expected);
    EXPECT_EQ(stream.written, std::vector<unsigned char>(expected, expected + 12));

    // Wrong cookie, wrong direction: protocol errors.
    stream.Reply(0x12345678, a3wire::kDirReply, 0);
    EXPECT_EQ(session.CommandResponse(e_A3_ResetTimeOut),
              static_cast<unsigned int>(lld::ERROR_Protocol));
    // Cleared because the wrong cookie left ERROR_Protocol behind, and the next case should start
    // from no error.
    lastError = 0;
    // Direction 0 is accepted only for a settings query read through CommandResponseReadBuf, so
    // here it must fail although cookie and status are right.
    stream.Reply(a3wire::kCookie, 0, 0);
    EXPECT_EQ(session.CommandResponse(e_A3_ResetTimeOut),
              static_cast<unsigned int>(lld::ERROR_Protocol));

    // Time-out set once per value; SetReadTimeout refuses a repeat.
    EXPECT_EQ(session.SetTimeoutOnce(45), 0u);
    EXPECT_EQ(session.SetTimeoutOnce(45), 0u);
    EXPECT_EQ(session.SetReadTimeout(45), static_cast<unsigned int>(lld::ERROR_DeviceIO));
    EXPECT_EQ(stream.timeouts, (std::vector<int>{45}));

    // A lost link (error 1 or 2) refuses every further transfer.
    lastError = lld::ScanDrv_STATUS_UNCONNECT;
    stream.written.clear();
    // Write returns the stored code without calling the stream, and CommandNoResponse turns it
    // into ERROR_DeviceIO.
    EXPECT_EQ(session.CommandNoResponse(e_A3_CancelScanJob),
              static_cast<unsigned int>(lld::ERROR_DeviceIO));
    EXPECT_TRUE(stream.written.empty());

    // A failed data header read overwrites the job's error.
    lastError = lld::ERROR_Protocol;
    a3wire::SCAN_DATA_HEADER_A3 header{};
    // ERROR_Protocol does not block transfers, so the read reaches the stream, finds the script
    // used up and gets ERROR_DeviceIO.
    EXPECT_EQ(session.ReadDataHeader(&header), static_cast<unsigned int>(lld::ERROR_DeviceIO));
    EXPECT_EQ(lastError.load(), static_cast<unsigned int>(lld::ERROR_DeviceIO));
}

} // namespace
