// Capability negotiation and the image layout as a host meets them: every
// answer's container read back with the host's layout checks, the SET rules
// and their codes, the resolution lists, the frame limits and the fixed-point
// conversions.
#include "mac_Scanner/twain/capability.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mac_Scanner/twain/dsentry_testutil.h"

namespace {

using twainhost::Fix32Bits;
using Items = std::vector<std::int64_t>;

// These short names keep the case tables narrow. In CapCase the container code 0 stands for an
// expected failure, so it must not match one of these three.
constexpr TW_UINT16 OV = TWON_ONEVALUE, EN = TWON_ENUMERATION, AR = TWON_ARRAY;

// ---- fixed point ----

struct Fix32Case
{
    // The value equals whole + frac / 65536, with whole signed and frac unsigned. A negative value
    // therefore has a whole part below it and a positive fraction on top.
    float value;
    TW_INT16 whole;
    TW_UINT16 frac;
};

// 8.27 * 65536 is about 541982.7; adding 0.5 and truncating gives 541983, which is 8 * 65536 +
// 17695. For -0.5 the sum is -32767.5, truncated to -32767, which splits into -1 * 65536 + 32769.
TEST(Fix32, RoundsToTheNearest65536thAndBack)
{
    const Fix32Case cases[] = {
        {300.0f, 300, 0},   {8.27f, 8, 17695}, {11.69f, 11, 45220}, {8.5f, 8, 32768},
        {1.0f, 1, 0},       {0.0f, 0, 0},      {2.0e-6f, 0, 0}, // below half a step: 0
        {1.0e-5f, 0, 1},                                        // above half a step: 1
        {-0.5f, -1, 32769}, // trunc(x * 65536 + 0.5) truncates towards 0
    };
    for (const Fix32Case& c : cases) {
        const TW_FIX32 fix = FloatToFIX32(c.value);
        EXPECT_EQ(fix.Whole, c.whole) << c.value;
        EXPECT_EQ(fix.Frac, c.frac) << c.value;
        // The tolerance is one full step, not half: -0.5 comes back as -32767 / 65536, which is
        // exactly one step off.
        EXPECT_NEAR(FIX32ToFloat(fix), c.value, 1.0 / 65536) << c.value;
    }
    // 16384 is a quarter of 65536, so the result is 2 + 0.25.
    EXPECT_FLOAT_EQ(FIX32ToFloat(TW_FIX32{2, 16384}), 2.25f);
}

// ---- containers ----

TEST(Containers, LaidOutAsTheStandardSaysInHandlesOfTheExactSize)
{
    TW_CAPABILITY cap{};
    ASSERT_EQ(SetupOneValue(&cap, TWTY_UINT16, 7), 0);
    EXPECT_EQ(cap.ConType, TWON_ONEVALUE);
    // The 16-bit type and the 32-bit value make 6 bytes; the other two are padding that puts the
    // value on a 4-byte boundary.
    EXPECT_EQ(GetHandleSize(cap.hContainer), 8);
    TW_UINT16 type = 0;
    TW_UINT32 value = 0;
    EXPECT_TRUE(GetOneValue(&cap, &type, &value));
    EXPECT_EQ(type, TWTY_UINT16);
    EXPECT_EQ(value, 7u);
    // The next Setup call puts a new handle into the same cap, so the old one has to be disposed
    // of first or it is lost.
    DisposeHandle(cap.hContainer);

    const TW_UINT16 three[] = {4, 5, 6};
    ASSERT_EQ(SetupEnumeration(&cap, TWTY_UINT16, 3, 2, -1, three), 0);
    EXPECT_EQ(cap.ConType, TWON_ENUMERATION);
    // The size is 20 bytes plus the items, although the items start at byte 16. Three 16-bit items
    // give 26 bytes, of which the last four lie past the final item.
    ASSERT_EQ(GetHandleSize(cap.hContainer), 3 * 2 + 20);
    // A Handle points to a pointer, so one dereference gives the block itself. The fields are then
    // read at fixed byte offsets, which checks the layout without relying on GetEnumeration.
    const auto* e = reinterpret_cast<const std::uint8_t*>(*cap.hContainer);
    TW_UINT32 current = 0, fallback = 0, count = 0;
    std::memcpy(&count, e + 4, 4);
    std::memcpy(&current, e + 8, 4);
    std::memcpy(&fallback, e + 12, 4);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(current, 2u);
    EXPECT_EQ(fallback, 0xFFFFFFFFu); // 16-bit indexes widened with their sign
    EXPECT_EQ(e[16], 4);              // the items from byte 16
    EXPECT_EQ(e[20], 6);
    TW_UINT16 buffer[3] = {};
    EXPECT_TRUE(GetEnumeration(&cap, &type, &count, &current, &fallback, buffer, sizeof buffer));
    EXPECT_EQ(buffer[2], 6);
    // Three 16-bit items need 6 bytes. With room for 4 the call has to refuse rather than copy a
    // part of the list.
    EXPECT_FALSE(GetEnumeration(&cap, &type, &count, &current, &fallback, buffer, 4));
    EXPECT_FALSE(GetOneValue(&cap, &type, &value)); // not a one value
    DisposeHandle(cap.hContainer);

    // FIX32 items travel as their raw 32 bits, so the expected list further down is built from the
    // same bit patterns and compared as integers.
    const TW_UINT32 fixes[] = {TW_UINT32(Fix32Bits(1.5)), TW_UINT32(Fix32Bits(2.5))};
    ASSERT_EQ(SetupArray(&cap, TWTY_FIX32, 2, fixes), 0);
    EXPECT_EQ(cap.ConType, TWON_ARRAY);
    EXPECT_EQ(GetHandleSize(cap.hContainer), 2 * 4 + 12);
    twainhost::Container read;
    std::string why;
    // This must be an ASSERT: when the container cannot be read, the items compared below mean
    // nothing, and why holds the reason to print.
    ASSERT_TRUE(twainhost::ReadContainer(cap.ConType, cap.hContainer, &read, &why)) << why;
    EXPECT_EQ(read.items, (Items{Fix32Bits(1.5), Fix32Bits(2.5)}));
    DisposeHandle(cap.hContainer);
}

// The item count comes from the host and cannot be taken at its word. GetEnumeration has to hold
// it against the real handle size before it copies, or it would read past the block.
TEST(Containers, AHostEnumerationShorterThanItsCountIsRefused)
{
    TW_CAPABILITY cap{};
    cap.ConType = TWON_ENUMERATION;
    cap.hContainer = NewHandleClear(20); // room for one 16-bit item
    TW_ENUMERATION head{};
    head.ItemType = TWTY_UINT16;
    head.NumItems = 9; // but says nine
    // Copies just the fixed fields, which end at byte 16 where the items begin. The item bytes
    // stay zero from NewHandleClear.
    std::memcpy(*cap.hContainer, &head, 16);
    // Nine 16-bit items take 18 bytes and would fit here, so the refusal must come from the size
    // of the handle and not from the size of this buffer.
    std::uint8_t buffer[32];
    TW_UINT16 type = 0;
    TW_UINT32 count = 0, current = 0, fallback = 0;
    EXPECT_FALSE(GetEnumeration(&cap, &type, &count, &current, &fallback, buffer, sizeof buffer));
    DisposeHandle(cap.hContainer);
}

TEST(Containers, ItemSizes)
{
    // The position in the list is the type code. Position 8 is TWTY_FRAME and position 13 the
    // first code past TWTY_STR255; both give 0, which a caller has to handle before it multiplies
    // or divides by an item size.
    const int want[] = {1, 2, 4, 1, 2, 4, 2, 4, 0, 32, 64, 128, 256, 0};
    for (TW_UINT16 type = 0; type < std::size(want); ++type)
        EXPECT_EQ(GetItemSize(type), want[type]) << type;
    EXPECT_EQ(GetItemSize(0x1234), 0);
}

// ---- resolutions ----

TEST(Resolutions, TheListsAndTheirIndexes)
{
    // Both lists have 300 dpi as their default, at index 1 of the A3 list and at index 2 of the
    // other.
    const ResolutionList a3 = getResolutionItemList(true, 600);
    EXPECT_EQ(a3.values, (std::vector<int>{200, 300, 600}));
    EXPECT_EQ(a3.defaultIndex, 1);
    EXPECT_EQ(a3.currentIndex, 2);
    EXPECT_EQ(getResolutionItemList(true, 1200).currentIndex, 1); // not listed: the default
    const ResolutionList other = getResolutionItemList(false, 75);
    EXPECT_EQ(other.values, (std::vector<int>{75, 150, 300, 600, 1200}));
    EXPECT_EQ(other.defaultIndex, 2);
    EXPECT_EQ(other.currentIndex, 0);
    EXPECT_EQ(getResolutionItemList(false, 1200).currentIndex, 4);
    // The list lookup wants an exact match and does not round: 450 gives the default index.
    // Finding a near value is left to SnapResolution.
    EXPECT_EQ(getResolutionItemList(false, 450).currentIndex, 2);

    EXPECT_EQ(SnapResolution(true, 450), 300); // as near to 300 as to 600: the lower
    // 451 is 151 away from 300 and 149 away from 600, so one dpi past the midpoint is enough to
    // change the result.
    EXPECT_EQ(SnapResolution(true, 451), 600);
    // Values below the first or above the last entry end at that entry, so a listed resolution
    // comes back for them too.
    EXPECT_EQ(SnapResolution(true, 75), 200);
    EXPECT_EQ(SnapResolution(true, 1200), 600);
    EXPECT_EQ(SnapResolution(false, 100), 75);
    EXPECT_EQ(SnapResolution(false, 1000), 1200);
    EXPECT_EQ(SnapResolution(false, 150), 150);
}

// ---- the frame ----

TW_FRAME Frame(double left, double top, double right, double bottom)
{
    // The frame is built with the host's conversion instead of FloatToFIX32, so a mistake in the
    // latter does not cancel itself out in these tests.
    return TW_FRAME{twainhost::ToFix32(left), twainhost::ToFix32(top), twainhost::ToFix32(right),
                    twainhost::ToFix32(bottom)};
}

void ExpectFrame(const TW_FRAME& f, double left, double top, double right, double bottom)
{
    // A FIX32 step is about 0.000015 inch, so 1e-4 allows for rounding on the way in and out but
    // still catches a wrong limit.
    EXPECT_NEAR(FIX32ToFloat(f.Left), left, 1e-4);
    EXPECT_NEAR(FIX32ToFloat(f.Top), top, 1e-4);
    EXPECT_NEAR(FIX32ToFloat(f.Right), right, 1e-4);
    EXPECT_NEAR(FIX32ToFloat(f.Bottom), bottom, 1e-4);
}

TEST(ImageFrame, KeptWithinTheDevicesLimits)
{
    // Each edge is limited by itself and the frame is not moved: Right goes from 13 to 11.69 while
    // Left stays 1, so the width shrinks from 12 to 10.69.
    ExpectFrame(LimitImageFrame(Frame(1, 2, 13, 18), true, 0), 1, 2, 11.69, 17);
    ExpectFrame(LimitImageFrame(Frame(-0.5, -0.2, 4, 5), true, 0), 0, 0, 4, 5);
    ExpectFrame(LimitImageFrame(Frame(0, 0, 9, 12), false, 0), 0, 0, 8.5, 11.69);
    ExpectFrame(LimitImageFrame(Frame(0, 0, 9, 15), false, 1), 0, 0, 8.5, 14); // the feeder
    // Source 2 gets the same 11.69 inch limit as source 0, which shows that the longer 14 inch
    // limit belongs to source 1 and not to any source other than 0.
    ExpectFrame(LimitImageFrame(Frame(0, 0, 9, 15), false, 2), 0, 0, 8.5, 11.69);
}

// ---- negotiation through the entry ----

class Capabilities : public twaintest::EntryTest
{
protected:
    // The tests start in state 4 because SET and RESET are refused in state 5, and questions are
    // refused in state 3.
    void SetUp() override
    {
        EntryTest::SetUp();
        Open(); // state 4
    }
};

// One question to the source and the answer expected. Tests run it through the entry point, so
// routing, state check and container building are covered together.
struct CapCase
{
    const char* name;
    TW_UINT16 cap;
    TW_UINT16 msg;
    TW_UINT16 conType; // 0: the answer is TWRC_FAILURE with condition
    TW_UINT16 itemType;
    // The items are 64-bit integers, so that 16-bit codes, booleans and FIX32 bit patterns can
    // share one table.
    Items items;
    // Compared for enumerations alone, since one values and arrays carry no indexes.
    TW_UINT32 current = 0, fallback = 0;
    TW_UINT16 condition = TWCC_SUCCESS;
};

// GoogleTest finds this function by the argument's type and prints the case name instead of a dump
// of the struct's bytes.
void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

// Leaves the container code at 0, which makes the test expect TWRC_FAILURE with this condition and
// skip the container checks.
CapCase Fails(const char* name, TW_UINT16 cap, TW_UINT16 msg, TW_UINT16 condition)
{
    return CapCase{name, cap, msg, 0, 0, {}, 0, 0, condition};
}

const Items kResolutions = {Fix32Bits(200), Fix32Bits(300), Fix32Bits(600)};
// The lists are compared element by element, so the order counts as well as the content. A
// capability added to the source has to go in here at the same place, and the 37 in the host table
// has to grow with it.
const Items kAllCaps = {0x1005, 0x0103, 0x111f, 0x1120, 0x0100, 0x1111, 0x1112, 0x1130,
                        0x1131, 0x0102, 0x100f, 0x1100, 0x1101, 0x1103, 0x110a, 0x1110,
                        0x1113, 0x1124, 0x1125, 0x0101, 0x112b, 0x112c, 0x111c, 0x1109,
                        0x1123, 0x1114, 0x111a, 0x1122, 0x1116, 0x1117, 0x1118, 0x1119,
                        0x0001, 0x110c, 0x112d, 0x100b, 0x100e};
// A subset of kAllCaps in an order of its own, so it cannot be had by cutting the long list short.
const Items kImageCaptureCaps = {0x1005, 0x0001, 0x0100, 0x1111, 0x1112, 0x0101, 0x1120,
                                 0x0102, 0x0103, 0x1116, 0x1117, 0x1118, 0x1119, 0x100b};

class CapabilityAnswers : public Capabilities, public ::testing::WithParamInterface<CapCase>
{};

// A freshly opened source on an A3 device: colour, 300 dpi, indicators on,
// memory transfers.
TEST_P(CapabilityAnswers, AnswersWithTheContainerTheStandardLaysOut)
{
    const CapCase& c = GetParam();
    TW_UINT16 rc = 0;
    const twainhost::Container got = GetCap(c.cap, c.msg, &rc);
    // A failed call has no container to compare, so the case ends after the return code and the
    // condition.
    if (c.conType == 0) {
        EXPECT_EQ(rc, TWRC_FAILURE);
        EXPECT_EQ(Condition(), c.condition);
        return;
    }
    ASSERT_EQ(rc, TWRC_SUCCESS);
    EXPECT_EQ(got.conType, c.conType);
    EXPECT_EQ(got.itemType, c.itemType);
    EXPECT_EQ(got.items, c.items);
    if (c.conType == EN) {
        EXPECT_EQ(got.currentIndex, c.current);
        EXPECT_EQ(got.defaultIndex, c.fallback);
    }
}

// Makes four cases of one row, for capabilities that answer GET, GETCURRENT, GETDEFAULT and RESET
// alike. The name is joined to a suffix, as in XferCountGet. The arguments are variadic because
// the preprocessor splits a braced list at its commas.
#define ALL_GETS(Name, cap, con, type, ...)                                                        \
    CapCase{#Name "Get", cap, MSG_GET, con, type, __VA_ARGS__},                                    \
        CapCase{#Name "GetCurrent", cap, MSG_GETCURRENT, con, type, __VA_ARGS__},                  \
        CapCase{#Name "GetDefault", cap, MSG_GETDEFAULT, con, type, __VA_ARGS__}, CapCase          \
    {                                                                                              \
#Name "Reset", cap, MSG_RESET, con, type, __VA_ARGS__                                      \
    }

// Indexes are positions, not values: XferMechGet lists {0, 2} with index 1, which means mechanism
// 2, and GETCURRENT answers that 2 directly. RESET answers differ too: pixel type and transfer
// mechanism give one value, a resolution gives its whole list. The last argument turns the case
// name into the test name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, CapabilityAnswers,
    ::testing::Values(
        ALL_GETS(XferCount, CAP_XFERCOUNT, OV, TWTY_UINT16, {0}),
        ALL_GETS(Compression, ICAP_COMPRESSION, OV, TWTY_UINT16, {TWCP_NONE}),
        CapCase{"PixelTypeGet", ICAP_PIXELTYPE, MSG_GET, EN, TWTY_UINT16, {0, 1, 2}, 2, 2},
        CapCase{"PixelTypeGetCurrent", ICAP_PIXELTYPE, MSG_GETCURRENT, OV, TWTY_UINT16, {2}},
        CapCase{"PixelTypeGetDefault", ICAP_PIXELTYPE, MSG_GETDEFAULT, OV, TWTY_UINT16, {2}},
        CapCase{"PixelTypeReset", ICAP_PIXELTYPE, MSG_RESET, OV, TWTY_UINT16, {2}},
        ALL_GETS(Units, ICAP_UNITS, OV, TWTY_UINT16, {TWUN_INCHES}),
        CapCase{"XferMechGet", ICAP_XFERMECH, MSG_GET, EN, TWTY_UINT16, {0, 2}, 1, 1},
        CapCase{"XferMechGetCurrent", ICAP_XFERMECH, MSG_GETCURRENT, OV, TWTY_UINT16, {2}},
        CapCase{"XferMechGetDefault", ICAP_XFERMECH, MSG_GETDEFAULT, OV, TWTY_UINT16, {2}},
        CapCase{"XferMechReset", ICAP_XFERMECH, MSG_RESET, OV, TWTY_UINT16, {2}},
        CapCase{"SupportedCapsGet", CAP_SUPPORTEDCAPS, MSG_GET, AR, TWTY_UINT16, kAllCaps},
        Fails("SupportedCapsGetCurrent", CAP_SUPPORTEDCAPS, MSG_GETCURRENT, TWCC_BADCAP),
        Fails("SupportedCapsGetDefault", CAP_SUPPORTEDCAPS, MSG_GETDEFAULT, TWCC_BADCAP),
        Fails("SupportedCapsReset", CAP_SUPPORTEDCAPS, MSG_RESET, TWCC_BADCAP),
        ALL_GETS(Indicators, CAP_INDICATORS, OV, TWTY_BOOL, {1}),
        CapCase{"UiControllableGet", CAP_UICONTROLLABLE, MSG_GET, OV, TWTY_BOOL, {1}},
        Fails("UiControllableGetCurrent", CAP_UICONTROLLABLE, MSG_GETCURRENT, TWCC_BADCAP),
        Fails("UiControllableReset", CAP_UICONTROLLABLE, MSG_RESET, TWCC_BADCAP),
        ALL_GETS(PhysicalWidth, ICAP_PHYSICALWIDTH, OV, TWTY_FIX32, {Fix32Bits(8.5)}),
        ALL_GETS(PhysicalHeight, ICAP_PHYSICALHEIGHT, OV, TWTY_FIX32, {Fix32Bits(11.69)}),
        CapCase{"XResolutionGet", ICAP_XRESOLUTION, MSG_GET, EN, TWTY_FIX32, kResolutions, 1, 1},
        CapCase{"YResolutionGet", ICAP_YRESOLUTION, MSG_GET, EN, TWTY_FIX32, kResolutions, 1, 1},
        CapCase{"XResolutionGetCurrent",
                ICAP_XRESOLUTION,
                MSG_GETCURRENT,
                OV,
                TWTY_FIX32,
                {Fix32Bits(300)}},
        CapCase{"YResolutionGetDefault",
                ICAP_YRESOLUTION,
                MSG_GETDEFAULT,
                OV,
                TWTY_FIX32,
                {Fix32Bits(300)}},
        CapCase{"XResolutionReset", ICAP_XRESOLUTION, MSG_RESET, EN, TWTY_FIX32, kResolutions, 1,
                1},
        ALL_GETS(BitOrder, ICAP_BITORDER, OV, TWTY_UINT16, {TWBO_MSBFIRST}),
        ALL_GETS(PixelFlavor, ICAP_PIXELFLAVOR, OV, TWTY_UINT16, {TWPF_CHOCOLATE}),
        CapCase{"PlanarChunkyGet", ICAP_PLANARCHUNKY, MSG_GET, OV, TWTY_UINT16, {TWPC_CHUNKY}},
        CapCase{"PlanarChunkyGetDefault",
                ICAP_PLANARCHUNKY,
                MSG_GETDEFAULT,
                OV,
                TWTY_UINT16,
                {TWPC_CHUNKY}},
        Fails("PlanarChunkyReset", ICAP_PLANARCHUNKY, MSG_RESET, TWCC_BADCAP),
        CapCase{"BitDepthGetOfColour", ICAP_BITDEPTH, MSG_GET, EN, TWTY_UINT16, {8}, 0, 0},
        Fails("BitDepthGetCurrent", ICAP_BITDEPTH, MSG_GETCURRENT, TWCC_BADCAP),
        ALL_GETS(MinimumHeight, ICAP_MINIMUMHEIGHT, OV, TWTY_FIX32, {Fix32Bits(1.0)}),
        ALL_GETS(MinimumWidth, ICAP_MINIMUMWIDTH, OV, TWTY_FIX32, {Fix32Bits(1.0)}),
        // Listed among the supported, answered by none.
        Fails("DeviceOnlineGet", CAP_DEVICEONLINE, MSG_GET, TWCC_BADCAP),
        Fails("BrightnessGet", ICAP_BRIGHTNESS, MSG_GET, TWCC_BADCAP),
        Fails("UnknownCapabilityGet", 0x8123, MSG_GET, TWCC_BADCAP),
        Fails("GetFirstIsNoMessageOfCapabilities", ICAP_PIXELTYPE, MSG_GETFIRST, TWCC_BADPROTOCOL),
        Fails("GetNext", ICAP_PIXELTYPE, MSG_GETNEXT, TWCC_BADPROTOCOL)),
    [](const auto& info) { return std::string(info.param.name); });

struct HostCase
{
    const char* name;
    const char* host;
    // The expected count also selects the expected list: 14 means kImageCaptureCaps, any other
    // number kAllCaps.
    std::size_t caps;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class SupportedCapsPerHost : public Capabilities, public ::testing::WithParamInterface<HostCase>
{};

TEST_P(SupportedCapsPerHost, ListsWhatTheHostExpects)
{
    // The identifier has to be set before the question, because the source picks its list by it.
    SetMainIdentifier(GetParam().host);
    const twainhost::Container got = GetCap(CAP_SUPPORTEDCAPS, MSG_GET);
    ASSERT_EQ(got.items.size(), GetParam().caps);
    EXPECT_EQ(got.items, GetParam().caps == 14 ? kImageCaptureCaps : kAllCaps);
}

// An empty identifier is treated like that of an unknown application and gets the full list.
INSTANTIATE_TEST_SUITE_P(Hosts, SupportedCapsPerHost,
                         ::testing::Values(HostCase{"AnyApplication", "com.example.scan", 37},
                                           HostCase{"NoBundleIdentifier", "", 37},
                                           HostCase{"ImageCaptureInLowerCase",
                                                    "com.apple.imagecaptureapp", 14}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Capabilities, PixelTypeSetStoresTheColourModeUpToRgb)
{
    EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), TWRC_SUCCESS);
    EXPECT_EQ(GetCap(ICAP_PIXELTYPE, MSG_GETCURRENT).items, Items{TWPT_BW});
    // The pixel types are listed as {0, 1, 2}, so here the index equals the value, and black and
    // white is at 0.
    EXPECT_EQ(GetCap(ICAP_PIXELTYPE, MSG_GET).currentIndex, 0u);
    EXPECT_EQ(GetCap(ICAP_BITDEPTH, MSG_GET).items, Items{1}); // black and white: one bit
    // A value above TWPT_RGB is not refused: 5 is stored as 2 and the host gets plain success. It
    // has to ask GETCURRENT to learn what was taken.
    EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, 5), TWRC_SUCCESS);
    EXPECT_EQ(GetCap(ICAP_PIXELTYPE, MSG_GETCURRENT).items, Items{TWPT_RGB});
    // Only a one value is read; anything else changes nothing.
    EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
    // The enumeration's current item is 0, so a source that read it would switch to black and
    // white. The call reports success, yet grey stays.
    EXPECT_EQ(SetCap(ICAP_PIXELTYPE, EN, twainhost::MakeEnumeration(TWTY_UINT16, {0, 2}, 0, 0)),
              TWRC_SUCCESS);
    EXPECT_EQ(GetCap(ICAP_PIXELTYPE, MSG_GETCURRENT).items, Items{TWPT_GRAY});
    // Checks the setting itself as well, so the answer to the host and the stored scan settings
    // cannot drift apart unnoticed.
    EXPECT_EQ(VXQD7176_ScanImgSetting::currentScanImgSetting().colorMode(), TWPT_GRAY);
    // A reset makes the default current again.
    EXPECT_EQ(GetCap(ICAP_PIXELTYPE, MSG_RESET).items, Items{TWPT_RGB});
    EXPECT_EQ(GetCap(ICAP_PIXELTYPE, MSG_GETCURRENT).items, Items{TWPT_RGB});
}

TEST_F(Capabilities, TransferCountAndCompressionTakeZeroOnly)
{
    // In TWAIN -1 asks for as many transfers as there are. This source refuses it and accepts 0,
    // the value it also reports as its default.
    EXPECT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, -1), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    EXPECT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, 0), TWRC_SUCCESS);
    EXPECT_EQ(SetOne(ICAP_COMPRESSION, TWTY_UINT16, 1), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    EXPECT_EQ(SetOne(ICAP_COMPRESSION, TWTY_UINT16, TWCP_NONE), TWRC_SUCCESS);
    // The array holds the permitted 0 and is refused all the same, so here the kind of container
    // matters. Pixel type, in contrast, ignores a wrong container and reports success.
    EXPECT_EQ(SetCap(CAP_XFERCOUNT, AR, twainhost::MakeArray(TWTY_INT16, {0})), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
}

// One container sent with MSG_SET for ICAP_XFERMECH, the return code and the mechanism stored
// afterwards. The two indexes are used by the enumeration cases alone.
struct XferMechCase
{
    const char* name;
    TW_UINT16 conType;
    TW_UINT16 itemType;
    Items items;
    TW_UINT32 current, fallback;
    TW_UINT16 rc;
    TW_INT16 stored; // xferMech afterwards (it starts as 2)
};

void PrintTo(const XferMechCase& c, std::ostream* os) { *os << c.name; }

class XferMechSet : public Capabilities, public ::testing::WithParamInterface<XferMechCase>
{};

TEST_P(XferMechSet, TakesNativeOrMemoryOnly)
{
    const XferMechCase& c = GetParam();
    Handle h = nullptr;
    if (c.conType == OV)
        h = twainhost::MakeOneValue(c.itemType, c.items[0]);
    else if (c.conType == EN)
        h = twainhost::MakeEnumeration(c.itemType, c.items, c.current, c.fallback);
    else
        h = twainhost::MakeArray(c.itemType, c.items);
    // The conversion to std::string makes this a comparison of text; two char pointers would be
    // compared by address.
    if (c.name == std::string("IndexOutsideTheList")) {
        // The host's own builder keeps indexes in the list; the source must not trust that.
        TW_UINT32 outside = 7;
        // Byte 8 of an enumeration is its current index. The default index stays 0 and names a
        // usable item, yet the set is expected to fail: a bad index refuses the container instead
        // of falling back to the default.
        std::memcpy(*h + 8, &outside, 4);
    }
    EXPECT_EQ(SetCap(ICAP_XFERMECH, c.conType, h), c.rc);
    if (c.rc == TWRC_FAILURE) {
        EXPECT_EQ(Condition(), TWCC_BADVALUE);
    }
    // In the refused cases this is still the 2 from the start, which shows that nothing is stored
    // before the whole container has been checked.
    EXPECT_EQ(xferMech.load(), c.stored);
    EXPECT_EQ(GetCap(ICAP_XFERMECH, MSG_GETCURRENT).items, Items{c.stored});
}

// The current item is tried first, then the default: {5, 0} with indexes 0 and 1 skips 5 and
// stores 0. With {1, 5} neither is usable and the set fails. Seventeen 16-bit items take 34 bytes,
// two more than the 32 accepted. An array is not read at all: it holds 2, but 0 is stored.
INSTANTIATE_TEST_SUITE_P(
    Containers, XferMechSet,
    ::testing::Values(
        XferMechCase{"OneValueNative", OV, TWTY_UINT16, {0}, 0, 0, TWRC_SUCCESS, 0},
        XferMechCase{"OneValueFile", OV, TWTY_UINT16, {1}, 0, 0, TWRC_FAILURE, 2},
        XferMechCase{"EnumerationCurrentMemory", EN, TWTY_UINT16, {0, 2}, 1, 0, TWRC_SUCCESS, 2},
        XferMechCase{"EnumerationCurrentNative", EN, TWTY_UINT16, {0, 2}, 0, 1, TWRC_SUCCESS, 0},
        XferMechCase{"BytesFallBackToTheDefault", EN, TWTY_UINT8, {5, 0}, 0, 1, TWRC_SUCCESS, 0},
        XferMechCase{"NeitherItemUsable", EN, TWTY_UINT16, {1, 5}, 0, 1, TWRC_FAILURE, 2},
        XferMechCase{"IndexOutsideTheList", EN, TWTY_UINT16, {0, 2}, 0, 0, TWRC_FAILURE, 2},
        XferMechCase{"ThirtyTwoBitItems", EN, TWTY_UINT32, {0, 2}, 0, 0, TWRC_FAILURE, 2},
        XferMechCase{"ListLongerThan32Bytes", EN, TWTY_UINT16, Items(17, 2), 0, 0, TWRC_FAILURE, 2},
        XferMechCase{"AnArrayCountsAsNative", AR, TWTY_UINT16, {2}, 0, 0, TWRC_SUCCESS, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The two directions share one resolution: a set or reset of either changes both, which is why the
// checks below set one and read the other.
TEST_F(Capabilities, AResolutionSetTakesTheNearestListedValueForBothDirections)
{
    EXPECT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, Fix32Bits(600)), TWRC_SUCCESS);
    twainhost::Container list = GetCap(ICAP_XRESOLUTION, MSG_GET);
    EXPECT_EQ(list.items, kResolutions);
    EXPECT_EQ(list.currentIndex, 2u);
    // The default index still points to 300, since a set moves the current index alone.
    EXPECT_EQ(list.defaultIndex, 1u);
    EXPECT_EQ(GetCap(ICAP_YRESOLUTION, MSG_GETCURRENT).items, Items{Fix32Bits(600)});
    EXPECT_EQ(g_yResolution.load(), 600.0f);

    // 450 dpi is not the device's: 300 is taken and the host told so. What
    // GETCURRENT answers is what the job scans at.
    EXPECT_EQ(SetOne(ICAP_YRESOLUTION, TWTY_FIX32, Fix32Bits(450)), TWRC_CHECKSTATUS);
    EXPECT_EQ(GetCap(ICAP_XRESOLUTION, MSG_GETCURRENT).items, Items{Fix32Bits(300)});
    EXPECT_EQ(g_xResolution.load(), 300.0f);
    // 1200 is above the A3 list, so the nearest entry is 600. TWRC_CHECKSTATUS reports success
    // with a changed value, so a host that checks for TWRC_SUCCESS alone would take this for an
    // error.
    EXPECT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, Fix32Bits(1200)), TWRC_CHECKSTATUS);
    EXPECT_EQ(g_xResolution.load(), 600.0f);
    // Without a one value 1200 is meant.
    EXPECT_EQ(SetCap(ICAP_XRESOLUTION, AR, twainhost::MakeArray(TWTY_FIX32, {Fix32Bits(75)})),
              TWRC_CHECKSTATUS);
    // The 75 in the array is not read; it would have given 200. The assumed 1200 becomes 600, and
    // because that is again a changed value the return code is TWRC_CHECKSTATUS.
    EXPECT_EQ(g_xResolution.load(), 600.0f);
    // A reset answers the list with the default current, and makes it current.
    EXPECT_EQ(GetCap(ICAP_YRESOLUTION, MSG_RESET).currentIndex, 1u);
    EXPECT_EQ(GetCap(ICAP_XRESOLUTION, MSG_GETCURRENT).items, Items{Fix32Bits(300)});
    EXPECT_EQ(g_xResolution.load(), 300.0f);
}

TEST_F(Capabilities, IndicatorsSwitchTheProgressWindow)
{
    EXPECT_EQ(SetOne(CAP_INDICATORS, TWTY_BOOL, 0), TWRC_SUCCESS);
    EXPECT_FALSE(g_bIndicator.load());
    EXPECT_EQ(GetCap(CAP_INDICATORS, MSG_GETCURRENT).items, Items{0});
    // The default stays 1 while the current value is 0, so the two are not answered from the same
    // variable.
    EXPECT_EQ(GetCap(CAP_INDICATORS, MSG_GETDEFAULT).items, Items{1});
    EXPECT_EQ(GetCap(CAP_INDICATORS, MSG_RESET).items, Items{1});
    EXPECT_TRUE(g_bIndicator.load());
}

TEST_F(Capabilities, SetOfACapabilityWithoutSetIsBadCap)
{
    // Several of these do answer MSG_GET, so TWCC_BADCAP here means that the capability does not
    // take this message, not that it is unknown.
    for (TW_UINT16 cap : {ICAP_UNITS, ICAP_PHYSICALWIDTH, ICAP_BITORDER, CAP_SUPPORTEDCAPS,
                          ICAP_BITDEPTH, CAP_UICONTROLLABLE}) {
        // The item is sent as TWTY_UINT16 even for a FIX32 capability; the refusal does not depend
        // on what the container holds.
        EXPECT_EQ(SetOne(cap, TWTY_UINT16, 0), TWRC_FAILURE) << cap;
        EXPECT_EQ(Condition(), TWCC_BADCAP) << cap;
    }
}

TEST_F(Capabilities, ChangesOnlyInState4AndQuestionsFromState4On)
{
    // The state is written directly, without the calls that would lead there, so the state check
    // is tested by itself.
    gCurrentState.store(STATE5);
    EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    TW_UINT16 rc = 0;
    // A reset stores the default and so counts as a change, although it answers with a container
    // as a question does.
    GetCap(ICAP_PIXELTYPE, MSG_RESET, &rc);
    EXPECT_EQ(rc, TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    // GETCURRENT still works in state 5, and its answer shows that the refused set left the colour
    // mode alone.
    EXPECT_EQ(GetCap(ICAP_PIXELTYPE, MSG_GETCURRENT).items, Items{TWPT_RGB});
    gCurrentState.store(STATE6);
    EXPECT_EQ(GetCap(CAP_XFERCOUNT, MSG_GET).items, Items{1}); // a transfer is ready
    // The count of 1 is tied to the state and is not a stored setting, so the default remains 0.
    EXPECT_EQ(GetCap(CAP_XFERCOUNT, MSG_GETDEFAULT).items, Items{0});
    gCurrentState.store(STATE3);
    GetCap(ICAP_PIXELTYPE, MSG_GET, &rc);
    EXPECT_EQ(rc, TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    GetCap(ICAP_PIXELTYPE, MSG_GETFIRST, &rc); // the state is checked first
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    // The state is a global shared with the fixture, so it goes back to the one SetUp left.
    gCurrentState.store(STATE4);
}

Handle FailingHandleMaker(Size) { return nullptr; }

TEST_F(Capabilities, NoMemoryForTheAnswerIsLowMemoryNeverAnEmptySuccess)
{
    SetHandleMakerForTesting(&FailingHandleMaker);
    TW_CAPABILITY request{};
    request.Cap = ICAP_PIXELTYPE;
    const TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &request);
    // The normal maker must be back before the checks: it is global, and the GetCap at the end
    // needs a real handle for its answer.
    SetHandleMakerForTesting(nullptr);
    EXPECT_EQ(rc, TWRC_FAILURE);
    // The host disposes of what it finds in hContainer, so after a failure the field has to be
    // null.
    EXPECT_EQ(request.hContainer, nullptr);
    EXPECT_EQ(Condition(), TWCC_LOWMEMORY);
    // The same source answers as usual afterwards, so running out of memory once leaves neither
    // the state nor the settings changed.
    EXPECT_EQ(GetCap(ICAP_PIXELTYPE, MSG_GETCURRENT).items, Items{TWPT_RGB});
}

// ---- the image layout through the entry ----

class ImageLayout : public Capabilities
{
protected:
    TW_UINT16 Layout(TW_UINT16 msg, TW_IMAGELAYOUT* layout)
    {
        return Call(DG_IMAGE, DAT_IMAGELAYOUT, msg, layout);
    }
};

TEST_F(ImageLayout, DefaultsToA4PortraitInInches)
{
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(Layout(MSG_GETDEFAULT, &layout), TWRC_SUCCESS);
    ExpectFrame(layout.Frame, 0, 0, 8.27, 11.69);
    EXPECT_EQ(layout.DocumentNumber, 0u);
    TW_IMAGELAYOUT current{};
    ASSERT_EQ(Layout(MSG_GET, &current), TWRC_SUCCESS);
    // A byte comparison works because the record is made of 32-bit fields without padding, and
    // both copies started zeroed.
    EXPECT_EQ(std::memcmp(&current, &layout, sizeof layout), 0);
}

TEST_F(ImageLayout, SetKeepsTheFrameOnTheA3DevicesGlass)
{
    TW_IMAGELAYOUT layout{};
    // All four edges lie outside the A3 limits, so each of them has to be corrected.
    layout.Frame = Frame(-0.5, -0.2, 13.0, 18.0);
    layout.DocumentNumber = 3;
    layout.PageNumber = 4;
    layout.FrameNumber = 5;
    const TW_IMAGELAYOUT sent = layout;
    // Unlike a resolution set, a limited frame is reported as plain TWRC_SUCCESS. A host learns
    // the frame really used by asking with MSG_GET, as done below.
    ASSERT_EQ(Layout(MSG_SET, &layout), TWRC_SUCCESS);
    EXPECT_EQ(std::memcmp(&layout, &sent, sizeof layout), 0); // the host's record stays
    TW_IMAGELAYOUT current{};
    ASSERT_EQ(Layout(MSG_GET, &current), TWRC_SUCCESS);
    ExpectFrame(current.Frame, 0, 0, 11.69, 17);
    EXPECT_EQ(current.DocumentNumber, 3u);
    EXPECT_EQ(current.PageNumber, 4u);
    EXPECT_EQ(current.FrameNumber, 5u);

    // A reset does two things: it writes the default frame into the host's record and makes it
    // current, which the following MSG_GET confirms.
    ASSERT_EQ(Layout(MSG_RESET, &layout), TWRC_SUCCESS);
    ExpectFrame(layout.Frame, 0, 0, 8.27, 11.69);
    ASSERT_EQ(Layout(MSG_GET, &current), TWRC_SUCCESS);
    ExpectFrame(current.Frame, 0, 0, 8.27, 11.69);
}

TEST_F(ImageLayout, StatesAndMessages)
{
    TW_IMAGELAYOUT layout{};
    // The state allows questions here, so the refusal is about the message: the layout answers
    // MSG_GET but not MSG_GETCURRENT.
    EXPECT_EQ(Layout(MSG_GETCURRENT, &layout), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
    gCurrentState.store(STATE5);
    EXPECT_EQ(Layout(MSG_SET, &layout), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    // The same state 5 that refuses the set allows the question, so reading and changing have
    // separate state limits.
    EXPECT_EQ(Layout(MSG_GET, &layout), TWRC_SUCCESS);
    gCurrentState.store(STATE6);
    EXPECT_EQ(Layout(MSG_GETDEFAULT, &layout), TWRC_SUCCESS);
    gCurrentState.store(STATE7);
    // Reading ends with state 6: in state 7, while a transfer is running, even MSG_GET is out of
    // sequence.
    EXPECT_EQ(Layout(MSG_GET, &layout), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    gCurrentState.store(STATE4);
}

} // namespace
