/*
 * Checks the ported stristr, GetTickCount and Sleep: the search against fixed strings by exact
 * result pointer, the clock calls against the standard clocks within tolerances.
 */
#include "mac_Scanner/imageeffect/winport.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(Stristr, FindsCapitalisedWordInMixedCaseText)
{
    const char* text = "a Scanner, SCANNER and scanner";
    EXPECT_EQ(stristr(text, "SCANNER"), text + 2);  // first occurrence
    // The first word cannot match, because a comma follows its "nner" where the needle has a
    // space.
    EXPECT_EQ(stristr(text, "nNeR a"), text + 14);  // "NNER a" of the second word
}

TEST(Stristr, EmptyNeedleGivesHaystackAndMissesGiveNull)
{
    const char* text = "abc";
    EXPECT_EQ(stristr(text, ""), text);
    EXPECT_EQ(stristr(text, "abcd"), nullptr);  // longer than the rest
    EXPECT_EQ(stristr(text, "bcx"), nullptr);
    EXPECT_EQ(stristr("", "a"), nullptr);
    EXPECT_EQ(stristr(static_cast<const char*>(nullptr), "a"), nullptr);
    // Characters outside a-z compare as they are.
    const char* punct = "x[y";
    EXPECT_EQ(stristr(punct, "[Y"), punct + 1);
    // '[' (0x5B) and '{' (0x7B) differ only in bit 0x20, so folding case by that bit alone would
    // wrongly match here.
    EXPECT_EQ(stristr(punct, "{Y"), nullptr);  // no folding outside a-z
}

TEST(Tick, SleepMovesTheWallClockTickByAboutThatMuch)
{
    const unsigned int before = GetTickCount();
    const auto t0 = std::chrono::steady_clock::now();
    Sleep(30);
    const auto waited = std::chrono::steady_clock::now() - t0;
    const unsigned int delta = GetTickCount() - before;  // unsigned: wrap-safe
    EXPECT_GE(waited, std::chrono::milliseconds(30));
    // The tick follows the wall clock, not the steady clock timed above, hence one millisecond of
    // slack.
    EXPECT_GE(delta, 29u);
    EXPECT_LT(delta, 5000u);
}

TEST(Tick, TruncatesTheWallClockMilliseconds)
{
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    const unsigned int tick = GetTickCount();
    // Tick is read after wall, so the 32-bit difference stays small even across a wrap: 2 -
    // 0xFFFFFFFF gives 3.
    EXPECT_LT(static_cast<unsigned int>(tick - static_cast<unsigned int>(wall)), 1000u);
}
