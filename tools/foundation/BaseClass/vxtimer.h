// Timers of the windowed tools. A wait the tools measure in seconds (a
// settle time, a pause between retries, a progress bar's tick) runs on a
// VXTimer made by a VXTimerSource: the system's source makes QTimers of the
// event loop; a test hands in a FakeTimerSource and moves its clock instead
// of waiting, so no test sleeps out those seconds. Work that only has to
// reach the main thread, or a later turn of its loop, is a queued
// QMetaObject::invokeMethod, not a timer.
//
// Timers are made, started and stopped on the thread that owns their
// parent (the main thread in the tools).
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/clock.h"

namespace vx::foundation {

// The part of QTimer the tools use: a single-shot or repeating timer whose
// first timeout comes ms after start.
class VXTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts, or starts again, with the given interval.
    virtual void start(std::int64_t ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

signals:
    void timeout();

private:
    bool m_singleShot = false;
};

class VXTimerSource
{
public:
    virtual ~VXTimerSource() = default;
    // A stopped, repeating timer owned by parent.
    virtual VXTimer* createTimer(QObject* parent) = 0;
    // Runs task once, ms from now, on context's thread; nothing runs when
    // context is gone by then. A null context runs nothing.
    void singleShot(std::int64_t ms, QObject* context, std::function<void()> task);
};

// QTimers on the event loop of the thread that owns the timer's parent.
VXTimerSource& SystemTimers();

// A source whose timers fire only when the test says so, on the calling
// thread, with the given fake clock moved to the time each one falls due.
class FakeTimerSource final : public VXTimerSource
{
public:
    explicit FakeTimerSource(vx::FakeClock& clock);
    ~FakeTimerSource() override;
    FakeTimerSource(const FakeTimerSource&) = delete;
    FakeTimerSource& operator=(const FakeTimerSource&) = delete;

    VXTimer* createTimer(QObject* parent) override;

    // Moves the clock to the earliest running timer's time and fires it
    // (timers due at the same time fire in the order they were set: started,
    // or moved on by a repeat).
    // False when no timer runs.
    bool fireNext();
    // Moves the clock ms ahead, firing on the way every timer that falls
    // due up to then, each at its own time.
    void advance(std::int64_t ms);
    std::size_t activeTimers() const;

    // Every start of one of its timers: the clock's time then and the interval.
    struct Start
    {
        std::uint64_t atMs;
        std::int64_t intervalMs;
    };
    std::vector<Start> starts() const;

    class Timer;
    struct Registry;

private:
    vx::FakeClock& m_clock;
    std::shared_ptr<Registry> m_registry;
};

} // namespace vx::foundation
