#include "print/gdifilter/common/bandthreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace gdi {
namespace {

// Sets GDIFILTER_THREADS for the lifetime of the object.
class ThreadsEnv
{
public:
    explicit ThreadsEnv(const char* value) { ::setenv("GDIFILTER_THREADS", value, 1); }
    ~ThreadsEnv() { ::unsetenv("GDIFILTER_THREADS"); }
};

TEST(PageThreads, EnvironmentPinsTheCountAndBadValuesFallBackToTheDefault)
{
    ::unsetenv("GDIFILTER_THREADS");
    const unsigned def = PageThreadCount();
    EXPECT_GE(def, 1u);
    EXPECT_LE(def, kMaxPageThreads);
    EXPECT_GE(CodingThreadCount(), def);
    EXPECT_LE(CodingThreadCount(), kMaxCodingThreads);
    {
        ThreadsEnv env("3");
        EXPECT_EQ(PageThreadCount(), 3u);
        EXPECT_EQ(CodingThreadCount(), 3u);
    }
    {
        ThreadsEnv env("16"); // beyond the default cap when asked for
        EXPECT_EQ(PageThreadCount(), 16u);
    }
    for (const char* bad : {"0", "-2", "65", "abc", "4x", ""}) {
        ThreadsEnv env(bad);
        EXPECT_EQ(PageThreadCount(), def) << '"' << bad << '"';
    }
}

TEST(ForEachPart, EveryPartRunsExactlyOnceForAnyThreadCount)
{
    for (unsigned threads : {1u, 2u, 3u, 8u, 0u}) {
        for (std::size_t parts :
             {std::size_t(0), std::size_t(1), std::size_t(5), std::size_t(300)}) {
            std::vector<std::atomic<int>> seen(parts);
            ForEachPart(parts, threads, [&](std::size_t i) { seen[i].fetch_add(1); });
            for (std::size_t i = 0; i < parts; ++i)
                ASSERT_EQ(seen[i].load(), 1)
                    << "part " << i << " of " << parts << ", " << threads << " threads";
        }
    }
}

// A pass started inside a part of another uses only that call's share of
// the page threads: none more under a call that has them all (each inner
// pass runs on its own thread), a few under one that has a few. Every part
// still runs once.
TEST(ForEachPart, APassInsideAPartUsesItsShareOfTheThreads)
{
    ThreadsEnv env("8");
    for (const unsigned outer : {8u, 2u}) {
        std::mutex m;
        std::vector<std::set<std::thread::id>> used(outer); // threads of each inner pass
        std::atomic<int> ran{0};
        ForEachPart(outer, outer, [&](std::size_t o) {
            ForEachPart(400, 0, [&](std::size_t) {
                ran.fetch_add(1);
                std::lock_guard<std::mutex> lock(m);
                used[o].insert(std::this_thread::get_id());
            });
        });
        EXPECT_EQ(ran.load(), int(outer * 400));
        for (const std::set<std::thread::id>& threads : used)
            EXPECT_LE(threads.size(), std::size_t(8 / outer)) << outer << " outer threads";
    }
    // Outside any part, a pass has them all again.
    std::atomic<int> ran{0};
    ForEachPart(50, 0, [&](std::size_t) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 50);
    EXPECT_EQ(detail::NestedShare(), 0u);
}

TEST(ForEachPart, AFailingPartIsRethrownAfterEveryThreadEnded)
{
    for (unsigned threads : {1u, 4u}) {
        std::atomic<int> running{0};
        try {
            ForEachPart(200, threads, [&](std::size_t i) {
                running.fetch_add(1);
                if (i == 17) {
                    running.fetch_sub(1);
                    throw std::runtime_error("part 17");
                }
                running.fetch_sub(1);
            });
            ADD_FAILURE() << "no exception with " << threads << " threads";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "part 17");
        }
        EXPECT_EQ(running.load(), 0); // nothing still running when it arrives
    }
}

TEST(ForEachRowBand, BandsCoverEveryRowOnceAndKeepTheirMinimumHeight)
{
    for (unsigned threads : {1u, 3u, 8u}) {
        for (std::size_t rows : {std::size_t(1), std::size_t(63), std::size_t(64),
                                 std::size_t(1000), std::size_t(6784)}) {
            std::vector<std::atomic<int>> seen(rows);
            std::atomic<std::size_t> shortBands{0};
            ForEachRowBand(rows, 64, threads, [&](std::size_t first, std::size_t end) {
                ASSERT_LT(first, end);
                if (end - first < 64 && end != rows)
                    shortBands.fetch_add(1);
                for (std::size_t r = first; r < end; ++r)
                    seen[r].fetch_add(1);
            });
            EXPECT_EQ(shortBands.load(), 0u); // only the last band may be shorter
            for (std::size_t r = 0; r < rows; ++r)
                ASSERT_EQ(seen[r].load(), 1) << "row " << r << " of " << rows;
        }
    }
}

} // namespace
} // namespace gdi
