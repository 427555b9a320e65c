// The test host against the test data source through the source manager:
// whole pages by memory transfers of every buffer size and both memory
// kinds, capability round trips, the notifications and the faults a host
// must notice.
#include "tests/twainhost/session.h"

#include <gtest/gtest.h>

#include "platform/twain/dsm.h"
#include "platform/twain/testsource/testsource.h"

namespace twainhost {
namespace {

// A width of 45 is no multiple of 8, so a bilevel row ends inside its sixth byte, and every pixel
// type has padding at the end of its rows.
constexpr int kWidth = 45, kHeight = 23; // the test source's page
// An upper limit: a wait returns as soon as a notification arrives, so only a failing run takes
// this long.
constexpr int kWaitMs = 10000;

SessionOptions TestOptions()
{
    SessionOptions options;
    options.sourceFolder = VX_TWAIN_TEST_SOURCES;
    return options;
}

// Every pixel of the page as the test source made it.
void ExpectPage(const Page& page, int pixelType, int pageNumber)
{
    // A failed ASSERT leaves this function only, and the calling test goes on. The size check must
    // come before the loops, which index rows without further checks.
    ASSERT_EQ(page.info.ImageWidth, kWidth);
    ASSERT_EQ(page.info.ImageLength, kHeight);
    ASSERT_EQ(page.rows.size(), std::size_t(page.bytesPerRow) * kHeight);
    // Mismatches are counted so that a bad page gives one failure instead of up to 1035, or 3105
    // in colour.
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* row = page.rows.data() + std::size_t(y) * page.bytesPerRow;
        for (int x = 0; x < kWidth; ++x) {
            if (pixelType == TWPT_BW) {
                // The leftmost pixel is the highest bit: x = 10 reads row[1] shifted right by 5. A
                // set bit is white.
                const bool white = (row[x / 8] >> (7 - x % 8)) & 1;
                wrong += white != vxtestsource::White(pageNumber, x, y);
            } else if (pixelType == TWPT_GRAY) {
                wrong += row[x] != vxtestsource::Sample(1, pageNumber, x, y, 0);
            } else {
                // The samples of a pixel lie side by side: x = 44 reads bytes 132 to 134. Byte 135
                // of the row is padding and is not compared.
                for (int c = 0; c < 3; ++c)
                    wrong += row[x * 3 + c] != vxtestsource::Sample(2, pageNumber, x, y, c);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "page " << pageNumber;
}

struct TransferCase
{
    const char* name;
    int pixelType;
    std::size_t bufferSize;
    bool useHandle;
    // The page's 23 rows divided by the whole rows that fit the buffer, rounded up. 1000 bytes
    // hold 7 colour rows of 136, which makes 4 transfers; 143 bytes hold 2 gray rows of 48, which
    // makes 12.
    int transfersPerPage;
};

// GoogleTest finds this by the argument's namespace and prints the case's name instead of its raw
// bytes.
void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class MemoryTransfers : public ::testing::TestWithParam<TransferCase>
{};

TEST_P(MemoryTransfers, DeliverEveryPageWhole)
{
    const TransferCase& c = GetParam();
    Session session(TestOptions());
    ASSERT_TRUE(session.OpenDsm()) << session.error();
    ASSERT_TRUE(session.OpenSource("VX Test Source")) << session.error();
    // The pixel type has to be settled before Enable, because TWAIN negotiates capabilities while
    // the source is open but not yet enabled.
    ASSERT_EQ(session.SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, c.pixelType), TWRC_SUCCESS)
        << session.error();
    ASSERT_EQ(session.Enable(false), TWRC_SUCCESS) << session.error();
    // One MSG_XFERREADY covers both pages: a count above 0 from EndXfer means that the next page
    // can be transferred without another wait.
    ASSERT_EQ(session.WaitForMessage(kWaitMs), std::optional<TW_UINT16>(MSG_XFERREADY));
    for (int pageNumber = 1; pageNumber <= 2; ++pageNumber) {
        Page page;
        ASSERT_EQ(session.TransferPage(c.bufferSize, c.useHandle, &page), TWRC_XFERDONE)
            << session.error();
        ExpectPage(page, c.pixelType, pageNumber);
        EXPECT_EQ(page.transfers, c.transfersPerPage);
        // 99 is neither expected count, so an EndXfer that leaves the variable unwritten fails the
        // check below.
        TW_UINT16 count = 99;
        ASSERT_EQ(session.EndXfer(&count), TWRC_SUCCESS) << session.error();
        EXPECT_EQ(count, pageNumber == 2 ? 0 : 1);
    }
    // After the last page the source asks to be closed.
    EXPECT_EQ(session.WaitForMessage(kWaitMs), std::optional<TW_UINT16>(MSG_CLOSEDSREQ));
    // The destructor would close all this too, but explicit calls, in the reverse order of
    // opening, let the results be checked.
    EXPECT_EQ(session.Disable(), TWRC_SUCCESS);
    EXPECT_TRUE(session.CloseSource());
    EXPECT_TRUE(session.CloseDsm());
}

// Rows of the test source: colour 136 bytes, gray 48, black and white 8.
INSTANTIATE_TEST_SUITE_P(
    Buffers, MemoryTransfers,
    ::testing::Values(TransferCase{"OneRowAtATime", TWPT_RGB, 136, false, kHeight},
                      TransferCase{"ARowAndABit", TWPT_RGB, 137, false, kHeight},
                      TransferCase{"ThreeRowsLessOneByte", TWPT_GRAY, 3 * 48 - 1, false, 12},
                      TransferCase{"TheWholePageExactly", TWPT_GRAY, 48 * kHeight, false, 1},
                      TransferCase{"MoreThanThePage", TWPT_BW, 1 << 20, false, 1},
                      TransferCase{"InAHandle", TWPT_RGB, 1000, true, 4},
                      TransferCase{"BilevelRowByRowInAHandle", TWPT_BW, 8, true, kHeight}),
    [](const auto& info) { return std::string(info.param.name); });

// No pixel type is set, so the source's default, colour, decides: 100 bytes would hold a gray row
// of 48 but not a colour row of 136. The transfer must then give up with an error instead of
// asking forever.
TEST(TestHost, ABufferSmallerThanARowIsNoticed)
{
    Session session(TestOptions());
    ASSERT_TRUE(session.OpenDsm());
    ASSERT_TRUE(session.OpenSource());
    ASSERT_EQ(session.Enable(false), TWRC_SUCCESS);
    ASSERT_TRUE(session.WaitForMessage(kWaitMs));
    Page page;
    EXPECT_EQ(session.TransferPage(100, false, &page), TWRC_FAILURE);
    EXPECT_NE(session.error().find("no rows moved with a buffer of 100 bytes"), std::string::npos)
        << session.error();
}

TEST(TestHost, CapabilitiesRoundTrip)
{
    Session session(TestOptions());
    ASSERT_TRUE(session.OpenDsm());
    ASSERT_TRUE(session.OpenSource());
    Container c;
    ASSERT_EQ(session.GetCapability(ICAP_PIXELTYPE, MSG_GET, &c), TWRC_SUCCESS) << session.error();
    EXPECT_EQ(c.conType, TWON_ENUMERATION);
    // The values are TWPT_BW, TWPT_GRAY and TWPT_RGB. defaultIndex is a position in this list, not
    // a value, though both are 2 here.
    EXPECT_EQ(c.items, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(c.defaultIndex, 2u);
    // Fix32Bits packs the fixed-point number into the integer that SetOneValue takes. 150 has no
    // fraction to round, so the exact comparison below holds.
    ASSERT_EQ(session.SetOneValue(ICAP_XRESOLUTION, TWTY_FIX32, Fix32Bits(150)), TWRC_SUCCESS);
    ASSERT_EQ(session.GetCapability(ICAP_XRESOLUTION, MSG_GETCURRENT, &c), TWRC_SUCCESS);
    ASSERT_EQ(c.conType, TWON_ONEVALUE);
    EXPECT_EQ(Fix32FromBits(c.items[0]), 150.0);
    ASSERT_EQ(session.GetCapability(CAP_SUPPORTEDCAPS, MSG_GET, &c), TWRC_SUCCESS);
    EXPECT_EQ(c.conType, TWON_ARRAY);
    EXPECT_EQ(c.items.size(), 6u);
    // A capability the source lacks: the return code says only that the call failed, and the
    // reason, TWCC_BADCAP (6), is in the condition code.
    EXPECT_EQ(session.GetCapability(CAP_AUTHOR, MSG_GET, &c), TWRC_FAILURE);
    EXPECT_EQ(session.lastCondition(), TWCC_BADCAP);
    EXPECT_NE(session.error().find("condition code 6"), std::string::npos) << session.error();
}

// No page is ever offered, so the first notification is already the request to close. The session
// is left enabled, and its destructor has to disable and close it.
TEST(TestHost, ASourceThatAsksToCloseEndsTheWait)
{
    Session session(TestOptions());
    ASSERT_TRUE(session.OpenDsm());
    ASSERT_TRUE(session.OpenSource("Closing Test Source"));
    ASSERT_EQ(session.Enable(true), TWRC_SUCCESS);
    EXPECT_EQ(session.WaitForMessage(kWaitMs), std::optional<TW_UINT16>(MSG_CLOSEDSREQ));
}

// The source is open but not enabled, so no notification is due. The wait runs its full time,
// hence the short 20 ms.
TEST(TestHost, WaitingEndsWhenNothingComes)
{
    Session session(TestOptions());
    ASSERT_TRUE(session.OpenDsm());
    ASSERT_TRUE(session.OpenSource());
    EXPECT_FALSE(session.WaitForMessage(20));
}

TEST(TestHost, OpeningAMissingSourceSaysWhy)
{
    Session session(TestOptions());
    ASSERT_TRUE(session.OpenDsm());
    EXPECT_FALSE(session.OpenSource("Nothing Like It"));
    // Condition code 3 is TWCC_NODS: the source manager found no such data source.
    EXPECT_NE(session.error().find("condition code 3"), std::string::npos) << session.error();
}

} // namespace
} // namespace twainhost
