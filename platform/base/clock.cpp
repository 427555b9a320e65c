/*
 * Reads the system's monotonic clock in milliseconds and offers it, with a real sleep, through the
 * Clock interface.
 */
#include "platform/base/clock.h"

#include "platform/base/winport.h"

#include <ctime>

namespace vx {

std::uint64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Part milliseconds are dropped: 1 s and 2999999 ns give 1002.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

namespace {
class MonotonicClock final : public Clock
{
public:
    std::uint64_t NowMs() override { return MonotonicMs(); }
    void SleepMs(std::uint32_t ms) override { ::Sleep(ms); }
};
} // namespace

Clock& SystemClock()
{
    static MonotonicClock clock;
    return clock;
}

} // namespace vx
