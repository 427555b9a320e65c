#include "tools/infomodule/error_conv.h"

#include <gtest/gtest.h>

namespace infomodule {
namespace {

TEST(ErrorConvTable, LooksUpEveryCodeAndOnlyThose)
{
    // Given out of order, with one code listed twice.
    const ErrorConvTable table({{0x0301, 2003}, {0x0100, 2001}, {0x0200, 2002}, {0x0100, 2999}});
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.Lookup(0x0100), 2001); // the first entry for a code wins
    EXPECT_EQ(table.Lookup(0x0200), 2002);
    EXPECT_EQ(table.Lookup(0x0301), 2003);
    EXPECT_FALSE(table.Lookup(0x0000));
    EXPECT_FALSE(table.Lookup(0x0250));
    EXPECT_FALSE(table.Lookup(0xFFFFFFFF));
    EXPECT_FALSE(ErrorConvTable().Lookup(0));
}

TEST(ErrorConvTable, ModuleTablesAnswerNothingWithoutDeviceLists)
{
    for (std::size_t i = 0; i < kErrorTableCount; ++i) {
        EXPECT_EQ(ErrorTableSize(i), 0u) << i;
        EXPECT_FALSE(LookupErrorMessage(i, 1)) << i;
    }
    EXPECT_FALSE(LookupErrorMessage(kErrorTableCount, 1)); // no such table
}

} // namespace
} // namespace infomodule
