/*
 * Checks the driver code map, the log texts and the bounded copy against literal numbers and
 * strings instead of the enum names, so renumbering a result code listed here makes a test fail.
 */
#include "mac_Scanner/scannermanager/scanrecords.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ScanRecordsTest, LowLevelCodesMapAsTheTableSays)
{
    // Several driver codes may share one result, as 1 and 3 do; the last five entries have no case
    // in the map and must come back unchanged.
    const struct
    {
        int lld, library;
    } cases[] = {{0, 0},    {1, 508},  {3, 508}, {2, 509},  {5, 507},   {6, 520},   {22, 520},
                 {7, 506},  {8, 504},  {9, 505}, {16, 501}, {30, 513},  {33, 510},  {34, 511},
                 {35, 512}, {37, 519}, {4, 4},   {15, 15},  {243, 243}, {255, 255}, {14, 14}};
    for (const auto& c : cases)
        EXPECT_EQ(MapLldResult(c.lld), c.library) << "lld code " << c.lld;
}

TEST(ScanRecordsTest, ResultTextsAreTheLoggedOnes)
{
    EXPECT_EQ(ScanResultText(501), "abort");
    EXPECT_EQ(ScanResultText(502), "common error");
    EXPECT_EQ(ScanResultText(505), "adf empty");
    EXPECT_EQ(ScanResultText(507), "scan busy");
    EXPECT_EQ(ScanResultText(514), "scanner not enough disk space");
    EXPECT_EQ(ScanResultText(520), "adf miss pick");
    EXPECT_EQ(ScanResultText(508), "");
    EXPECT_EQ(ScanResultText(0), "");
}

TEST(ScanRecordsTest, CopyBoundedAlwaysTerminatesWithinTheField)
{
    char field[8];
    // With the field full of 'x', a zero byte found later can only come from the copy; 8 bytes
    // hold 7 characters and the terminator.
    std::memset(field, 'x', sizeof field);
    EXPECT_EQ(CopyBounded(field, sizeof field, "a much longer text"), 7u);
    EXPECT_EQ(std::string(field), "a much ");
    EXPECT_EQ(CopyBounded(field, sizeof field, ""), 0u);
    EXPECT_EQ(field[0], '\0');
    char one[1] = {'x'};
    CopyBounded(one, 1, "abc");
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(CopyBounded(nullptr, 4, "abc"), 0u);
}

} // namespace
