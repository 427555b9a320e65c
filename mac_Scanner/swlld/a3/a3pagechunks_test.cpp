// The page bookkeeping over chunk records, alone.
#include "mac_Scanner/swlld/a3/a3pagechunks.h"

#include <gtest/gtest.h>

namespace {

// Fields that are not passed stay zero through the r{} initialisation.
A3ChunkRecord Chunk(std::uint32_t type, std::uint32_t rows, std::uint32_t width,
                    std::uint32_t bytes)
{
    A3ChunkRecord r{};
    r.DataType = type;
    r.NumberOfRows = rows;
    r.PixelsPerRow = width;
    r.bytes = bytes;
    return r;
}

TEST(A3PageChunks, RawPageCountsLinesOfItsSpooledChunks)
{
    a3pages::PageChunks c;
    EXPECT_FALSE(c.Known());
    // The two chunks must add up to 64 + 12 = 76 lines, while the width is replaced by each chunk,
    // not summed.
    const A3ChunkRecord first = Chunk(2, 64, 828, 64 * 828);
    c.NoteRecord(first);
    c.NoteSpooled(first);
    const A3ChunkRecord last = Chunk(2, 12, 828, 12 * 828);
    c.NoteRecord(last);
    c.NoteSpooled(last);
    EXPECT_TRUE(c.Raw());
    EXPECT_EQ(c.Lines(), 76u);
    EXPECT_EQ(c.Width(), 828u);
    EXPECT_EQ(c.Depth(), 1u);
    // Whole lines only, and never more lines than the records announced.
    EXPECT_EQ(c.RawPageBytes(76u * 828), 76u * 828);
    EXPECT_EQ(c.RawPageBytes(76u * 828 + 500), 76u * 828);
    EXPECT_EQ(c.RawPageBytes(80u * 828), 76u * 828);
    // One byte is missing from the eleventh row, so ten rows count.
    EXPECT_EQ(c.RawPageBytes(10u * 828 + 827), 10u * 828);
    c.Reset();
    EXPECT_FALSE(c.Known());
    EXPECT_EQ(c.Lines(), 0u);
}

TEST(A3PageChunks, ColourTypesAreThreeBytesAPixel)
{
    for (std::uint32_t t : {0u, 1u, 10u, 11u, 12u}) {
        a3pages::PageChunks c;
        c.NoteRecord(Chunk(t, 4, 100, 1200));
        c.NoteSpooled(Chunk(t, 4, 100, 1200));
        EXPECT_EQ(c.Depth(), 3u) << t;
        EXPECT_TRUE(a3pages::IsColourRawType(t));
    }
    // 2 and 3 lie between the colour types and 13 just above them, so a plain range test in
    // IsColourRawType would fail here.
    for (std::uint32_t t : {2u, 3u, 13u})
        EXPECT_FALSE(a3pages::IsColourRawType(t)) << t;
}

TEST(A3PageChunks, TheFirstChunkDecidesTheKindAndJpegCountsNoLines)
{
    a3pages::PageChunks c;
    c.NoteRecord(Chunk(14, 0, 0, 32768));
    c.NoteSpooled(Chunk(14, 0, 0, 32768));
    c.NoteRecord(Chunk(2, 64, 828, 100)); // a later chunk does not change it
    // The rows of this chunk are ignored because the page is already JPEG; width and depth stay 0,
    // which makes RawPageBytes return 0.
    c.NoteSpooled(Chunk(14, 1164, 828, 100));
    EXPECT_TRUE(c.Jpeg());
    EXPECT_FALSE(c.Raw());
    EXPECT_EQ(c.Lines(), 0u);
    EXPECT_EQ(c.RawPageBytes(1 << 20), 0u);
}

TEST(A3PageChunks, AnEmptyChunkWithRowsReportsTheHeight)
{
    a3pages::PageChunks c;
    // Image bytes rule out a height report, and so does a row count of zero in the next call.
    EXPECT_FALSE(c.NoteReportedHeight(Chunk(2, 64, 828, 64 * 828)));
    EXPECT_FALSE(c.NoteReportedHeight(Chunk(2, 0, 828, 0)));
    EXPECT_EQ(c.ReportedHeight(), 0u);
    // The data type plays no part in a height report: 17 is accepted like any other.
    EXPECT_TRUE(c.NoteReportedHeight(Chunk(17, 1500, 828, 0)));
    EXPECT_EQ(c.ReportedHeight(), 1500u);
}

TEST(A3PageChunks, ZeroWidthGivesNoPage)
{
    a3pages::PageChunks c;
    // A zero width makes the row size 0, and RawPageBytes has to return before it divides by it.
    c.NoteRecord(Chunk(2, 10, 0, 0));
    c.NoteSpooled(Chunk(2, 10, 0, 0));
    EXPECT_EQ(c.RawPageBytes(1000), 0u);
}

} // namespace
