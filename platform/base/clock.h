// Time for time-outs, polls and retries. Every wait of the package is measured
// on the monotonic clock, so setting the computer's date neither fires a
// time-out early nor holds it for hours. Code that waits takes a Clock& so a
// test can hand it a FakeClock and run seconds of waiting instantly.
#pragma once

#include <atomic>
#include <cstdint>

namespace vx {

// Milliseconds on CLOCK_MONOTONIC since an arbitrary start (boot).
std::uint64_t MonotonicMs();

class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::uint64_t NowMs() = 0; // monotonic milliseconds
    virtual void SleepMs(std::uint32_t ms) = 0;
};

// The real monotonic clock; one stateless object shared by everybody.
Clock& SystemClock();

// A clock that only moves when told to, or by the time a caller sleeps.
// Safe to use from several threads.
class FakeClock : public Clock
{
public:
    explicit FakeClock(std::uint64_t startMs = 1'000'000) : m_now(startMs) {}
    std::uint64_t NowMs() override { return m_now.load(); }
    void SleepMs(std::uint32_t ms) override { m_now.fetch_add(ms); }
    void Advance(std::uint64_t ms) { m_now.fetch_add(ms); }

private:
    std::atomic<std::uint64_t> m_now;
};

} // namespace vx
