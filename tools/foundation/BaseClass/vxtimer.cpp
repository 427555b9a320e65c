/*
 * Supplies timers through a factory, so the same calling code can run on Qt's event loop or on a
 * fake clock. The Qt source wraps a QTimer; the fake one lists its living timers in a registry,
 * picks the one due first, moves the clock to its due time and emits timeout from within fireNext
 * or advance. Source and timers share ownership of the registry, because a timer belongs to its
 * QObject parent and may outlive the source.
 */
#include "tools/foundation/BaseClass/vxtimer.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace vx::foundation {

void VXTimerSource::singleShot(std::int64_t ms, QObject* context, std::function<void()> task)
{
    // Without a context nothing would own the timer, so the task is dropped.
    if (!context)
        return;
    VXTimer* timer = createTimer(context); // goes with the context
    timer->setSingleShot(true);
    QObject::connect(timer, &VXTimer::timeout, timer, [timer, task = std::move(task)] {
        // deleteLater merely queues the deletion, so the captured task lives on while it runs.
        timer->deleteLater();
        if (task)
            task();
    });
    timer->start(ms);
}

// ---- the system's timers

namespace {

class QtTimer final : public VXTimer
{
public:
    // m_timer is both a member and a child object. As a member it is destroyed first and leaves
    // the child list, so it is not deleted twice.
    explicit QtTimer(QObject* parent) : VXTimer(parent), m_timer(this)
    {
        // A coarse timer may fire a little early; the waits are minimums.
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &VXTimer::timeout);
    }
    void start(std::int64_t ms) override
    {
        m_timer.setSingleShot(isSingleShot());
        m_timer.start(std::chrono::milliseconds(std::max<std::int64_t>(ms, 0)));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class QtTimerSource final : public VXTimerSource
{
public:
    VXTimer* createTimer(QObject* parent) override { return new QtTimer(parent); }
};

} // namespace

VXTimerSource& SystemTimers()
{
    static QtTimerSource source;
    return source;
}

// ---- the test's timers

struct FakeTimerSource::Registry
{
    std::vector<Timer*> timers; // every living timer of the source
    std::vector<Start> starts;
    std::uint64_t order = 0; // start order, for timers due at the same time
    vx::FakeClock* clock = nullptr;
};

class FakeTimerSource::Timer final : public VXTimer
{
public:
    Timer(QObject* parent, std::shared_ptr<Registry> registry)
        : VXTimer(parent), m_registry(std::move(registry))
    {
        m_registry->timers.push_back(this);
    }
    ~Timer() override
    {
        auto& all = m_registry->timers;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    void start(std::int64_t ms) override
    {
        if (!m_registry->clock)
            return; // the source is gone: nothing fires any more
        m_interval = std::max<std::int64_t>(ms, 0);
        const std::uint64_t now = m_registry->clock->NowMs();
        // ms is recorded as asked for, even if negative, while the due time uses the value raised
        // to 0.
        m_registry->starts.push_back({now, ms});
        Schedule(now);
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    bool active() const { return m_active; }
    std::uint64_t due() const { return m_due; }
    std::uint64_t order() const { return m_order; }
    // Fires at its due time (the clock is there already).
    void Fire()
    {
        // The state is settled before the signal, so a slot may stop or restart the timer and its
        // choice stands. Counting from m_due keeps a 10 ms timer at 10, 20, 30.
        if (isSingleShot())
            m_active = false;
        else
            Schedule(m_due);
        emit timeout();
    }

private:
    void Schedule(std::uint64_t from)
    {
        m_active = true;
        // A repeating timer moves on by at least 1 ms, so advance() ends.
        m_due = from +
                std::uint64_t(isSingleShot() ? m_interval : std::max<std::int64_t>(m_interval, 1));
        m_order = ++m_registry->order;
    }

    std::shared_ptr<Registry> m_registry;
    std::int64_t m_interval = 0;
    std::uint64_t m_due = 0;
    std::uint64_t m_order = 0;
    bool m_active = false;
};

FakeTimerSource::FakeTimerSource(vx::FakeClock& clock)
    : m_clock(clock), m_registry(std::make_shared<Registry>())
{
    m_registry->clock = &m_clock;
}

FakeTimerSource::~FakeTimerSource()
{
    // Timers that outlive the source stay stopped for good.
    for (Timer* t : m_registry->timers)
        t->stop();
    m_registry->clock = nullptr;
}

VXTimer* FakeTimerSource::createTimer(QObject* parent) { return new Timer(parent, m_registry); }

namespace {

// The running timer that falls due first, no later than `until`.
template <typename TimerT> TimerT* Earliest(const std::vector<TimerT*>& timers, std::uint64_t until)
{
    // Of two timers due at 50, the one scheduled first wins, as its order is lower.
    TimerT* first = nullptr;
    for (TimerT* t : timers)
        if (t->active() && t->due() <= until &&
            (!first || t->due() < first->due() ||
             (t->due() == first->due() && t->order() < first->order())))
            first = t;
    return first;
}

void MoveTo(vx::FakeClock& clock, std::uint64_t time)
{
    // The clock is never turned back: a timer already overdue fires at the present time.
    const std::uint64_t now = clock.NowMs();
    if (time > now)
        clock.Advance(time - now);
}

} // namespace

bool FakeTimerSource::fireNext()
{
    // Any distance is allowed, so the clock may jump far ahead; with no running timer it stays
    // put.
    Timer* t = Earliest(m_registry->timers, UINT64_MAX);
    if (!t)
        return false;
    MoveTo(m_clock, t->due());
    t->Fire();
    return true;
}

void FakeTimerSource::advance(std::int64_t ms)
{
    const std::uint64_t target = m_clock.NowMs() + std::uint64_t(std::max<std::int64_t>(ms, 0));
    // The search is repeated after each firing, so timers started by a slot and due by target fire
    // too. A 10 ms repeating timer started at 0 fires at 10 and 20 under advance(25), and the
    // clock ends at 25.
    while (Timer* t = Earliest(m_registry->timers, target)) {
        MoveTo(m_clock, t->due());
        t->Fire();
    }
    MoveTo(m_clock, target);
}

std::size_t FakeTimerSource::activeTimers() const
{
    return std::size_t(std::count_if(m_registry->timers.begin(), m_registry->timers.end(),
                                     [](const Timer* t) { return t->active(); }));
}

std::vector<FakeTimerSource::Start> FakeTimerSource::starts() const { return m_registry->starts; }

} // namespace vx::foundation
