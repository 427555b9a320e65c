// The tools' timers: the fake source fires in time order on its clock
// (repeating timers at each interval, equal times in start order), stops,
// restarts and drops a one-shot task whose context is gone; the system's
// source runs a one-shot task on the event loop after its time and never
// earlier.
#include "tools/foundation/BaseClass/vxtimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vx::foundation {
namespace {

void CoreApp()
{
    static int argc = 1;
    static char name[] = "foundation_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

TEST(FakeTimers, FireInTimeOrderOnTheirClock)
{
    vx::FakeClock clock(1000);
    FakeTimerSource source(clock);
    QObject owner;
    std::vector<std::string> fired;
    auto make = [&](const char* name, bool single) {
        VXTimer* t = source.createTimer(&owner);
        t->setSingleShot(single);
        QObject::connect(t, &VXTimer::timeout, [&fired, &clock, name] {
            fired.push_back(std::string(name) + "@" + std::to_string(clock.NowMs()));
        });
        return t;
    };
    VXTimer* late = make("late", true);
    VXTimer* tick = make("tick", false);
    VXTimer* same = make("same", true);
    EXPECT_FALSE(late->isActive()) << "made stopped";
    late->start(500);
    tick->start(200);
    same->start(400); // due with tick's second timeout, set before tick set it
    EXPECT_EQ(source.activeTimers(), 3u);

    source.advance(1000);
    EXPECT_EQ(fired, (std::vector<std::string>{"tick@1200", "same@1400", "tick@1400", "late@1500",
                                               "tick@1600", "tick@1800", "tick@2000"}));
    EXPECT_EQ(clock.NowMs(), 2000u);
    EXPECT_FALSE(late->isActive());
    EXPECT_TRUE(tick->isActive());

    // fireNext moves the clock to the next one only.
    fired.clear();
    ASSERT_TRUE(source.fireNext());
    EXPECT_EQ(fired, std::vector<std::string>{"tick@2200"});
    tick->stop();
    EXPECT_FALSE(source.fireNext()) << "nothing runs";
    EXPECT_EQ(clock.NowMs(), 2200u);

    // A start again counts from now.
    late->start(300);
    source.advance(100);
    late->start(300);
    source.advance(250);
    EXPECT_EQ(fired.size(), 1u) << "restarted before it fell due";
    source.advance(50);
    EXPECT_EQ(fired.back(), "late@2600");

    const auto starts = source.starts();
    ASSERT_EQ(starts.size(), 5u);
    EXPECT_EQ(starts[0].atMs, 1000u);
    EXPECT_EQ(starts[0].intervalMs, 500);
    EXPECT_EQ(starts[4].atMs, 2300u);
}

TEST(FakeTimers, OneShotTasksGoWithTheirContext)
{
    vx::FakeClock clock;
    FakeTimerSource source(clock);
    int ran = 0;
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    source.singleShot(2000, kept.get(), [&] { ran += 1; });
    source.singleShot(1000, gone.get(), [&] { ran += 10; });
    source.singleShot(1000, nullptr, [&] { ran += 100; });
    EXPECT_EQ(source.activeTimers(), 2u);
    gone.reset();
    EXPECT_EQ(source.activeTimers(), 1u);
    source.advance(5000);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(source.fireNext());
}

TEST(SystemTimers, OneShotRunsOnTheEventLoopAfterItsTime)
{
    CoreApp();
    QEventLoop loop;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    watchdog.start(5000);

    QElapsedTimer elapsed;
    elapsed.start();
    bool goneRan = false;
    auto gone = std::make_unique<QObject>();
    SystemTimers().singleShot(10, gone.get(), [&] { goneRan = true; });
    gone.reset();
    qint64 at = -1;
    SystemTimers().singleShot(30, &loop, [&] {
        at = elapsed.elapsed();
        loop.exit(0);
    });
    EXPECT_EQ(at, -1) << "not on the caller's stack";
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_GE(at, 30);
    EXPECT_FALSE(goneRan);

    // A repeating timer keeps firing until stopped.
    VXTimer* tick = SystemTimers().createTimer(&loop);
    int ticks = 0;
    QObject::connect(tick, &VXTimer::timeout, &loop, [&] {
        if (++ticks == 3) {
            tick->stop();
            loop.exit(0);
        }
    });
    tick->start(5);
    EXPECT_TRUE(tick->isActive());
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(tick->isActive());
}

} // namespace
} // namespace vx::foundation
