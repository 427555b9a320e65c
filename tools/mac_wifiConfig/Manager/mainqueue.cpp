/*
 * Two ways to run work later on one thread: through Qt's event loop, or by hand in a test. The Qt
 * queue hands each task to the loop of its context object and drops it once that object is gone.
 * The fake keeps posted tasks and timers apart under one mutex, and the test decides when each
 * runs. Both kinds of task run with the mutex released, so a task may itself post or start a
 * timer.
 */
#include "tools/mac_wifiConfig/Manager/mainqueue.h"

#include <QMetaObject>
#include <QTimer>

#include <chrono>

namespace vx::wifisetup {

void QtMainQueue::Post(std::function<void()> task)
{
    QObject* context = m_context.data();
    if (!context)
        return; // the interface is gone: nothing may run against it
    QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
}

void QtMainQueue::After(std::int64_t ms, std::function<void()> task)
{
    // The timer is made on the main thread: a timer belongs to the thread
    // that starts it, and the framework's threads run no event loop.
    QPointer<QObject> context = m_context;
    // The lambda copies the guarded pointer instead of using this, so it does not depend on the
    // queue object still existing. The context is tested again when it runs, because it may have
    // been destroyed after the post.
    Post([context, ms, task = std::move(task)]() mutable {
        if (context)
            QTimer::singleShot(std::chrono::milliseconds(ms < 0 ? 0 : ms), context.data(),
                               std::move(task));
    });
}

void FakeMainQueue::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_posted.notify_all();
}

void FakeMainQueue::After(std::int64_t ms, std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The delay is recorded as it was asked for, even a negative one, while the timer itself
    // treats a negative delay as 0.
    m_asked.emplace_back(m_clock.NowMs(), ms);
    m_timers.emplace(m_clock.NowMs() + std::uint64_t(ms < 0 ? 0 : ms), std::move(task));
}

std::vector<std::pair<std::uint64_t, std::int64_t>> FakeMainQueue::TimersAsked() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_asked;
}

// Takes one task at a time until the queue is empty, so tasks posted meanwhile count too: if A
// posts B, the answer is 2.
int FakeMainQueue::RunPosted()
{
    int ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_tasks.empty())
                return ran;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        ++ran;
    }
}

bool FakeMainQueue::WaitForPost(int realMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate also covers a task posted before the wait began; false means the time ran out
    // with nothing queued.
    return m_posted.wait_for(lock, std::chrono::milliseconds(realMs),
                             [this] { return !m_tasks.empty(); });
}

bool FakeMainQueue::FireNextTimer()
{
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_timers.empty())
            return false;
        // The map is sorted by due time, and timers due at the same time keep the order in which
        // they were added.
        auto first = m_timers.begin();
        const std::uint64_t now = m_clock.NowMs();
        // The clock moves only forward: at 1000 a timer due at 1500 advances it by 500, while one
        // already due leaves it alone.
        if (first->first > now)
            m_clock.Advance(first->first - now);
        task = std::move(first->second);
        m_timers.erase(first);
    }
    task();
    return true;
}

std::size_t FakeMainQueue::PendingTimers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timers.size();
}

} // namespace vx::wifisetup
