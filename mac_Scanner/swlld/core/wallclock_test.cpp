// The scan road's time-outs do not follow the date. This program replaces the
// C library's wall clock (time, gettimeofday, clock_gettime on the realtime
// clocks) with one that jumps a day forward and back all the time, as a
// clock change would; the monotonic clocks stay true. A connect with a limit
// of 600 ms to an address that never answers must then still give up after
// about 600 ms: not at once (the date jumped ahead), not never (it jumped
// back).
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "mac_Scanner/swlld/core/lldtypes.h"
#include "mac_Scanner/swlld/core/networkstream.h"
#include "platform/base/clock.h"
#include "platform/base/winport.h"

namespace {
std::atomic<long> g_shift{0}; // seconds added to the wall clock
} // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec* ts)
{
    const long r = ::syscall(SYS_clock_gettime, id, ts);
    if (r == 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE))
        ts->tv_sec += g_shift.load();
    return static_cast<int>(r);
}

extern "C" int gettimeofday(struct timeval* tv, void*)
{
    struct timespec ts
    {};
    const int r = clock_gettime(CLOCK_REALTIME, &ts);
    if (r == 0) {
        tv->tv_sec = ts.tv_sec;
        tv->tv_usec = ts.tv_nsec / 1000;
    }
    return r;
}

extern "C" time_t time(time_t* out)
{
    struct timespec ts
    {};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (out != nullptr)
        *out = ts.tv_sec;
    return ts.tv_sec;
}

namespace {

// Moves the wall clock a day forward and back every few milliseconds.
class DateJumper
{
public:
    DateJumper()
        : m_thread([this] {
              long sign = 1;
              while (!m_stop.load()) {
                  g_shift = sign * 86400;
                  sign = -sign;
                  std::this_thread::sleep_for(std::chrono::milliseconds(3));
              }
              g_shift = 0;
          })
    {
    }
    ~DateJumper()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(WallClock, TheFakeDateReallyJumps)
{
    DateJumper jumper;
    const time_t a = ::time(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool jumped = false;
    for (int i = 0; i < 50 && !jumped; ++i) {
        jumped = std::labs(static_cast<long>(::time(nullptr) - a)) > 3600;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(jumped);
}

TEST(WallClock, ConnectLimitHoldsWhileTheDateJumps)
{
    DateJumper jumper;
    CNetworkStream stream;
    CNetworkStream::Timings t;
    t.connectLimitMs = 600;
    t.connectPauseMs = 100;
    t.attemptTimeoutMs = 100;
    t.resolveRetryMs[0] = 10;
    t.resolveRetryMs[1] = 20;
    stream.SetTimings(t);
    tagDevice d{};
    std::strcpy(d.address, "192.0.2.1"); // documentation address: never answers
    d.connType = LLD_CONN_NET;
    d.platformType = 2; // the port without the address search
    const std::uint64_t start = vx::MonotonicMs();
    EXPECT_EQ(stream.Open(&d), lld::ScanDrv_STATUS_UNCONNECT);
    const std::uint64_t spent = vx::MonotonicMs() - start;
    EXPECT_GE(spent, 400u);
    EXPECT_LT(spent, 5000u);
}

TEST(WallClock, TickCountIgnoresTheDate)
{
    DateJumper jumper;
    const unsigned int a = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const unsigned int spent = GetTickCount() - a;
    EXPECT_GE(spent, 40u);
    EXPECT_LT(spent, 5000u);
}

} // namespace
