/*
 * Pins the edge behaviour of the base helpers: byte order, saturating casts, clocks, the exception
 * boundary and log text. The real clock is checked with loose bounds, the fake one to the exact
 * millisecond. The log tests hand in a lambda as the sink and compare what reaches it.
 */
#include "platform/base/clock.h"
#include "platform/base/endian.h"
#include "platform/base/guard.h"
#include "platform/base/log.h"
#include "platform/base/saturate.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(Endian, BothOrdersRoundTripAndReadUnalignedBytes)
{
    // Nine bytes hold two 32-bit values at offsets 1 and 5, neither a multiple of four.
    std::uint8_t buf[9] = {};
    vx::PutLE32(buf + 1, 0x11223344u);
    EXPECT_EQ(buf[1], 0x44);
    EXPECT_EQ(buf[4], 0x11);
    EXPECT_EQ(vx::GetLE32(buf + 1), 0x11223344u);
    vx::PutBE32(buf + 5, 0xA1B2C3D4u);
    EXPECT_EQ(buf[5], 0xA1);
    EXPECT_EQ(buf[8], 0xD4);
    EXPECT_EQ(vx::GetBE32(buf + 5), 0xA1B2C3D4u);
    // BEEF is stored low byte first, as EF BE, so the big-endian read of the same two bytes gives
    // EFBE.
    vx::PutLE16(buf, 0xBEEF);
    EXPECT_EQ(vx::GetLE16(buf), 0xBEEF);
    EXPECT_EQ(vx::GetBE16(buf), 0xEFBE);
    vx::PutBE16(buf, 0xFFFE);
    EXPECT_EQ(buf[0], 0xFF);
    EXPECT_EQ(vx::GetBE16(buf), 0xFFFE);
}

TEST(SaturatingCast, ValuesNoIntegerHoldsAreCutAndNanIsZero)
{
    using vx::SaturatingCast;
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    EXPECT_EQ(SaturatingCast<int>(3.52778e29f), kMax);
    EXPECT_EQ(SaturatingCast<int>(-3.52778e29f), kMin);
    EXPECT_EQ(SaturatingCast<int>(std::numeric_limits<float>::infinity()), kMax);
    EXPECT_EQ(SaturatingCast<int>(std::nanf("")), 0);
    EXPECT_EQ(SaturatingCast<int>(2147483648.0f), kMax); // the first float past the range
    // Floats just below 2^31 lie 128 apart, so this is the largest one an int can hold, and it
    // must come through uncut.
    EXPECT_EQ(SaturatingCast<int>(2147483520.0f), 2147483520);
    EXPECT_EQ(SaturatingCast<int>(-2.9f), -2); // towards zero, as a cast
    EXPECT_EQ(SaturatingCast<long>(1e300), std::numeric_limits<long>::max());
    // A negative value stops at zero instead of wrapping to 65535.
    EXPECT_EQ(SaturatingCast<std::uint16_t>(-1.0), 0);
    EXPECT_EQ(SaturatingCast<std::uint16_t>(70000.0), 65535);
}

TEST(Clock, MonotonicNeverGoesBackAndSleepsMoveIt)
{
    vx::Clock& c = vx::SystemClock();
    const auto t0 = c.NowMs();
    c.SleepMs(20);
    const auto t1 = c.NowMs();
    EXPECT_GE(t1 - t0, 19u);
    // The wide upper bound allows for a loaded machine that wakes the sleeper late.
    EXPECT_LT(t1 - t0, 5000u);
}

TEST(Clock, FakeClockMovesOnlyBySleepsAndAdvanceFromAnyThread)
{
    vx::FakeClock c(100);
    EXPECT_EQ(c.NowMs(), 100u);
    c.SleepMs(2000);
    std::vector<std::thread> threads;
    // Four threads add 1000 each; an increment that was not atomic could lose some and leave the
    // sum below 6100.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 1000; ++k)
                c.Advance(1);
        });
    // Joining comes before the read, so that every Advance has been counted.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(c.NowMs(), 100u + 2000u + 4000u);
}

TEST(Guard, ExceptionsBecomeTheEntryCodes)
{
    const vx::GuardCodes codes{21, 22};
    int last = -1;
    EXPECT_EQ(vx::GuardBoundary(codes, &last, [] { return 0; }), 0);
    EXPECT_EQ(last, 0);
    // The lambda only throws, so without the stated int its return type would be void and could
    // not supply a code.
    EXPECT_EQ(vx::GuardBoundary(codes, &last, []() -> int { throw vx::CodedError(7, "jam"); }), 7);
    EXPECT_EQ(last, 7);
    EXPECT_EQ(vx::GuardBoundary(codes, nullptr, []() -> int { throw std::bad_alloc(); }), 21);
    EXPECT_EQ(vx::GuardBoundary(codes, &last, []() -> int { throw std::logic_error("x"); }), 22);
    EXPECT_EQ(last, 22);
    // An int is no std::exception, so only the catch-all handler turns it into a code.
    EXPECT_EQ(vx::GuardBoundary(codes, &last, []() -> int { throw 5; }), 22);
}

TEST(Log, OutsideTextCannotStartALineOfItsOwn)
{
    EXPECT_EQ(vx::EscapeForLog("Report\nPPD: *DefaultDensity: 4"),
              "Report\\nPPD: *DefaultDensity: 4");
    // The explicit length keeps the embedded NUL and the z after it, where a plain C string would
    // end.
    EXPECT_EQ(vx::EscapeForLog(std::string_view("a\r\t\\\x1b\x7f\0z", 8)),
              "a\\r\\t\\\\\\x1b\\x7f\\x00z");
    EXPECT_EQ(vx::EscapeForLog("Grüße"), "Grüße"); // UTF-8 passes unchanged
    std::string seen;
    vx::LogFn log = [&](vx::LogLevel, std::string_view m) { seen = m; };
    vx::Log(log, vx::LogLevel::Info, "hello");
    EXPECT_EQ(seen, "hello");
    vx::Log(vx::LogFn{}, vx::LogLevel::Error, "dropped"); // no sink: nothing happens
}

TEST(Log, FormattedLinesLoseTheirLineEndOnly)
{
    std::vector<std::string> seen;
    vx::LogFn log = [&](vx::LogLevel, std::string_view m) { seen.emplace_back(m); };
    vx::LogF(log, vx::LogLevel::Info, "resolution is %d, size %d, %d\r\n", 300, 2480, 3508);
    vx::LogF(log, vx::LogLevel::Info, "path %s\n", "/tmp/a");
    // With the newline these are 512, 513 and 2001 characters; the buffer holds 511 and a
    // terminator, so all three need the second pass.
    for (const std::size_t size : {511, 512, 2000}) // about the first pass's buffer
        vx::LogF(log, vx::LogLevel::Info, "%s\n", std::string(size, 'x').c_str());
    vx::LogF(log, vx::LogLevel::Info, "two\nlines\n\n");
    // An empty line still reaches the sink.
    vx::LogF(log, vx::LogLevel::Info, "%s", "");
    const std::vector<std::string> want = {"resolution is 300, size 2480, 3508",
                                           "path /tmp/a",
                                           std::string(511, 'x'),
                                           std::string(512, 'x'),
                                           std::string(2000, 'x'),
                                           "two\nlines",
                                           ""};
    EXPECT_EQ(seen, want);
    vx::LogF(vx::LogFn{}, vx::LogLevel::Error, "%s", "dropped");
}

} // namespace
