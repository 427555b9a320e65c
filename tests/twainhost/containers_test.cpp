// The host's containers: what it builds is laid out as TWAIN says, and what
// it reads is refused unless the handle's size matches the layout exactly.
#include "tests/twainhost/containers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace twainhost {
namespace {

// Frees the handle when the test's scope ends, which includes the early return of a failed ASSERT.
struct HandleOwner
{
    Handle h;
    ~HandleOwner() { DisposeHandle(h); }
};

// Looks at the raw bytes first, then reads back. Getting -1 again rather than 65535 shows that the
// 16-bit item was sign-extended.
TEST(Containers, OneValueIsEightBytesWithTheItemAtFour)
{
    HandleOwner one{MakeOneValue(TWTY_INT16, -1)};
    ASSERT_NE(one.h, nullptr);
    ASSERT_EQ(GetHandleSize(one.h), 8);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(*one.h);
    EXPECT_EQ(bytes[0], TWTY_INT16);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[4], 0xFF);
    EXPECT_EQ(bytes[5], 0xFF);
    Container c;
    std::string why;
    ASSERT_TRUE(ReadContainer(TWON_ONEVALUE, one.h, &c, &why)) << why;
    EXPECT_EQ(c.items, std::vector<std::int64_t>{-1});
}

// One list container to build, with its size and list offset written out as numbers, so that the
// expectation does not come from the same sizeof expressions as the code under test.
struct ListCase
{
    const char* name;
    TW_UINT16 conType;
    TW_UINT16 itemType;
    std::vector<std::int64_t> items;
    Size size;             // bytes of the handle
    std::size_t listStart; // offset of ItemList
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ContainerLayouts : public ::testing::TestWithParam<ListCase>
{};

// Checks the bytes at fixed offsets and then the result of ReadContainer. The round trip alone
// would miss a mistake that writer and reader share.
TEST_P(ContainerLayouts, BuiltToTheByteAndReadBack)
{
    const ListCase& c = GetParam();
    // Current index 1 and default index 0 differ, so swapped fields would show up below. This
    // needs at least two items in an enumeration case.
    HandleOwner h{c.conType == TWON_ENUMERATION ? MakeEnumeration(c.itemType, c.items, 1, 0)
                                                : MakeArray(c.itemType, c.items)};
    ASSERT_NE(h.h, nullptr);
    EXPECT_EQ(GetHandleSize(h.h), c.size);
    const std::size_t itemSize = ItemSize(c.itemType);
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        // Starts at zero because memcpy fills just the low itemSize bytes.
        std::int64_t raw = 0;
        std::memcpy(&raw, *h.h + c.listStart + i * itemSize, itemSize);
        // The raw copy is zero-extended, so -5 arrives as 65531 and has to be sign-extended before
        // it can equal the expected item.
        if (itemSize == 2 && c.itemType == TWTY_INT16)
            raw = std::int16_t(raw);
        EXPECT_EQ(raw, c.items[i]) << i;
    }
    Container got;
    std::string why;
    ASSERT_TRUE(ReadContainer(c.conType, h.h, &got, &why)) << why;
    EXPECT_EQ(got.items, c.items);
    EXPECT_EQ(got.itemType, c.itemType);
    if (c.conType == TWON_ENUMERATION) {
        EXPECT_EQ(got.currentIndex, 1u);
        EXPECT_EQ(got.defaultIndex, 0u);
    }
}

// Enumeration sizes are 20 plus the items (3 * 2 = 26 in total, 3 * 4 = 32, 2 * 2 = 24) and array
// sizes 12 plus the items (18 and 16). Test names may hold letters, digits and underscores, which
// limits the case names.
INSTANTIATE_TEST_SUITE_P(
    Lists, ContainerLayouts,
    ::testing::Values(
        ListCase{"EnumerationOfThreeUint16", TWON_ENUMERATION, TWTY_UINT16, {0, 1, 2}, 26, 16},
        ListCase{"EnumerationOfFix32",
                 TWON_ENUMERATION,
                 TWTY_FIX32,
                 {Fix32Bits(200), Fix32Bits(300), Fix32Bits(600)},
                 32,
                 16},
        ListCase{"EnumerationOfNegativeInt16", TWON_ENUMERATION, TWTY_INT16, {-5, 7}, 24, 16},
        ListCase{"ArrayOfUint16", TWON_ARRAY, TWTY_UINT16, {0x1005, 0x0103, 0x111f}, 18, 8},
        ListCase{"ArrayOfBool", TWON_ARRAY, TWTY_BOOL, {1, 0}, 16, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// A malformed container given by its leading bytes; head must not be longer than size, since it is
// copied into a handle of that size.
struct FaultCase
{
    const char* name;
    TW_UINT16 conType;
    Size size;
    std::vector<std::uint8_t> head; // the first bytes
    const char* reason;             // part of the error
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ContainerFaults : public ::testing::TestWithParam<FaultCase>
{};

TEST_P(ContainerFaults, AreRefusedWithTheirReason)
{
    const FaultCase& c = GetParam();
    // The cleared handle makes the bytes that head leaves out zero, so a case spells out no more
    // than it needs.
    HandleOwner h{NewHandleClear(c.size)};
    std::memcpy(*h.h, c.head.data(), c.head.size());
    Container got;
    std::string why;
    EXPECT_FALSE(ReadContainer(c.conType, h.h, &got, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
}

// NumItems starts at byte 4 and CurrentIndex at byte 8. Three claimed items need 3 * 2 + 20 = 26
// bytes but have 24; two items fit 24 bytes exactly, yet index 2 is outside them. The huge count
// is 0x01000000, which the item limit stops before the size is compared.
INSTANTIATE_TEST_SUITE_P(
    Malformed, ContainerFaults,
    ::testing::Values(
        FaultCase{"OneValueOfSixteenBytes", TWON_ONEVALUE, 16, {TWTY_UINT16, 0}, "layout makes 8"},
        FaultCase{"EnumerationOneItemShort",
                  TWON_ENUMERATION,
                  24,
                  {TWTY_UINT16, 0, 0, 0, 3},
                  "layout makes 26"},
        FaultCase{"EnumerationIndexOutside",
                  TWON_ENUMERATION,
                  24,
                  {TWTY_UINT16, 0, 0, 0, 2, 0, 0, 0, 2},
                  "index outside"},
        FaultCase{
            "ArrayWithHugeCount", TWON_ARRAY, 12, {TWTY_UINT16, 0, 0, 0, 0, 0, 0, 1}, "items"},
        FaultCase{"StringItems", TWON_ONEVALUE, 8, {TWTY_STR32, 0}, "not a number type"},
        FaultCase{"Range", TWON_RANGE, 24, {TWTY_UINT16, 0}, "container type 6"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first call passes a pointer that did not come from the Memory Manager, so the refusal
// depends on GetHandleSize and MemError; the null handle is turned away before either is called.
TEST(Containers, ANonHandleIsRefused)
{
    char* block = nullptr;
    Container got;
    std::string why;
    EXPECT_FALSE(ReadContainer(TWON_ONEVALUE, &block, &got, &why));
    EXPECT_FALSE(ReadContainer(TWON_ONEVALUE, nullptr, &got, &why));
}

// Covers a fraction that must be rounded, a whole number that survives the raw form exactly, and a
// negative value, whose Whole is rounded down to -1 with a positive Frac of one half.
TEST(Fix32, RoundsToTheNearestSixtyFourThousandth)
{
    const TW_FIX32 a = ToFix32(11.69);
    EXPECT_EQ(a.Whole, 11);
    EXPECT_EQ(a.Frac, 45220); // 0.69 * 65536 = 45219.84
    EXPECT_NEAR(FromFix32(a), 11.69, 1.0 / 65536);
    EXPECT_EQ(Fix32FromBits(Fix32Bits(300)), 300.0);
    const TW_FIX32 half = ToFix32(-0.5);
    EXPECT_EQ(half.Whole, -1);
    EXPECT_EQ(half.Frac, 32768);
}

} // namespace
} // namespace twainhost
