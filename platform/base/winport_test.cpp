/*
 * Checks the substring search for first match, folding limited to a-z, and empty and null
 * arguments, then the sleep and the tick against the real system clocks. The tick differences are
 * taken as unsigned values, so a wrap of the 32-bit tick between two readings does not disturb
 * them.
 */
#include "platform/base/winport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

TEST(Stristr, FindsCapitalisedWordInMixedCaseText)
{
    const char* text = "a Scanner, SCANNER and scanner";
    EXPECT_EQ(stristr(text, "SCANNER"), text + 2); // first occurrence
    // The first word does not match: its "nner" is followed by a comma where the needle has a
    // space.
    EXPECT_EQ(stristr(text, "nNeR a"), text + 14); // "NNER a" of the second word
}

TEST(Stristr, EmptyNeedleGivesHaystackAndMissesGiveNull)
{
    const char* text = "abc";
    EXPECT_EQ(stristr(text, ""), text);
    EXPECT_EQ(stristr(text, "abcd"), nullptr); // longer than the rest
    EXPECT_EQ(stristr(text, "bcx"), nullptr);
    EXPECT_EQ(stristr("", "a"), nullptr);
    EXPECT_EQ(stristr(static_cast<const char*>(nullptr), "a"), nullptr);
    // Characters outside a-z compare as they are.
    const char* punct = "x[y";
    EXPECT_EQ(stristr(punct, "[Y"), punct + 1);
    EXPECT_EQ(stristr(punct, "{Y"), nullptr); // no folding outside a-z
}

TEST(Tick, SleepMovesTheTickByAboutThatMuch)
{
    const unsigned int before = GetTickCount();
    const auto t0 = std::chrono::steady_clock::now();
    Sleep(30);
    const auto waited = std::chrono::steady_clock::now() - t0;
    const unsigned int delta = GetTickCount() - before; // unsigned: wrap-safe
    EXPECT_GE(waited, std::chrono::milliseconds(30));
    EXPECT_GE(delta, 29u);
    // A wide margin, because a loaded machine may wake the sleeper late.
    EXPECT_LT(delta, 5000u);
}

TEST(Tick, FollowsTheMonotonicClockNotTheDate)
{
    timespec mono{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const auto monoMs =
        static_cast<unsigned long long>(mono.tv_sec) * 1000u + mono.tv_nsec / 1000000u;
    const unsigned int tick = GetTickCount();
    // The tick is read after the clock, so the difference is small and not negative.
    EXPECT_LT(static_cast<unsigned int>(tick - static_cast<unsigned int>(monoMs)), 1000u);
}
