// Where the Wi-Fi tool's work lands: the main (interface) thread, now or after
// a delay. The access manager and the screens post the framework's results
// here instead of touching the interface from its threads, and every pause of
// the wizard (the settings' settle time, the address polls, the progress bar)
// is a timer here, never a sleep, so tests run them on a fake clock.
#pragma once

#include "platform/base/clock.h"

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vx::wifisetup {

class MainQueue
{
public:
    virtual ~MainQueue() = default;
    // Runs task on the main thread in a later turn of its loop (any thread may call).
    virtual void Post(std::function<void()> task) = 0;
    // Runs task on the main thread once ms have passed (any thread may call).
    virtual void After(std::int64_t ms, std::function<void()> task) = 0;
};

// The Qt event loop of the thread that owns `context` (the application's main
// thread in the tool).
class QtMainQueue final : public MainQueue
{
public:
    explicit QtMainQueue(QObject* context) : m_context(context) {}
    void Post(std::function<void()> task) override;
    void After(std::int64_t ms, std::function<void()> task) override;

private:
    QPointer<QObject> m_context;
};

// A queue the test drives: posted tasks wait until RunPosted, timers until
// the fake clock passes their time (FireNextTimer moves it there).
class FakeMainQueue final : public MainQueue
{
public:
    explicit FakeMainQueue(vx::FakeClock& clock) : m_clock(clock) {}
    void Post(std::function<void()> task) override;
    void After(std::int64_t ms, std::function<void()> task) override;

    // Runs the posted tasks (and those they post) on the calling thread;
    // answers how many ran.
    int RunPosted();
    // Waits up to realMs of real time for a task posted from another thread.
    bool WaitForPost(int realMs);
    // Moves the clock to the earliest timer and runs it; false when none.
    bool FireNextTimer();
    std::size_t PendingTimers() const;
    // Every timer asked for: (clock time when asked, delay in ms).
    std::vector<std::pair<std::uint64_t, std::int64_t>> TimersAsked() const;

private:
    vx::FakeClock& m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_tasks;
    std::multimap<std::uint64_t, std::function<void()>> m_timers; // due time -> task
    std::vector<std::pair<std::uint64_t, std::int64_t>> m_asked;
};

} // namespace vx::wifisetup
