// The resolution and paper tables and their index rules.
#include "mac_Scanner/twain/commonutilities.h"

#include <gtest/gtest.h>

#include "mac_Scanner/twain/varnixscannermanager.h"

namespace {

TEST(Resolutions, BothDirectionsOfTheTable)
{
    const int dpi[] = {75, 100, 150, 200, 300, 600, 1200, 2400, 4800, 9600, 19200};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(getResolution(i), dpi[i]) << i;
        EXPECT_EQ(getResolutionIndex(dpi[i]), i) << dpi[i];
    }
    EXPECT_EQ(getResolution(-1), 300);
    EXPECT_EQ(getResolution(11), 300); // past the table: never read beyond it
    EXPECT_EQ(getResolutionIndex(450), 4);
    EXPECT_EQ(getResolutionIndex(0), 4);
}

// Device records: the series' own (A3 and A6), and two made up for the
// branches no model of the table takes (papers 3: A6 without A3, 4: neither).
Struct_DeviceInfo Record(int papers)
{
    Struct_DeviceInfo info = *get_deviceInfo("KS785ADN Series");
    info.papers = papers;
    return info;
}

struct PaperCase
{
    const char* name;
    int papers;   // the record's paper list: 2 A3 and A6, 3 A6 only, 4 neither
    bool feeder;  // the sheet comes from the feeder
    int rows[28]; // the table row of each paper type 0 .. 27
};

void PrintTo(const PaperCase& c, std::ostream* os) { *os << c.name; }

class PaperIndex : public ::testing::TestWithParam<PaperCase>
{};

TEST_P(PaperIndex, EveryTypeFindsItsRow)
{
    const PaperCase& c = GetParam();
    const Struct_DeviceInfo device = Record(c.papers);
    ASSERT_EQ(vendor_support_a3(&device), c.papers == 2);
    ASSERT_EQ(vendor_support_a6(&device), c.papers < 4);
    for (int type = 0; type < 28; ++type)
        EXPECT_EQ(getPaperIndex(c.feeder, type, &device), c.rows[type]) << "type " << type;
}

// Rows: 0 A4 (id 1), 2 A3 (11), 5 A6 (10), 10 legal (8), 11 folio (9),
// 13 11x17 (13), 26 216 x 297 mm (5), 27 11.69 x 17 in (30).
INSTANTIATE_TEST_SUITE_P(
    Devices, PaperIndex,
    ::testing::Values(
        PaperCase{"A3Flatbed", 2, false, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                          14, 15, 16, 17, 18, 19, 20, 23, 24, 25, 27, 27, 27, 0}},
        PaperCase{"A3Feeder", 2, true, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                        14, 15, 16, 17, 18, 19, 20, 23, 24, 25, 27, 0,  0,  0}},
        PaperCase{"A6OnlyFlatbed", 3, false, {0,  1,  0,  3,  4,  5,  6,  7,  8,  9,
                                              0,  0,  12, 0,  14, 15, 16, 17, 18, 19,
                                              20, 23, 24, 25, 26, 26, 26, 0}},
        PaperCase{"A6OnlyFeeder", 3, true, {0,  1,  0,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 0,
                                            14, 15, 16, 17, 18, 19, 20, 23, 24, 25, 26, 0,  0,  0}},
        PaperCase{"NeitherFlatbed", 4, false, {0,  1,  0,  3,  4,  0,  6,  7,  8,  9,
                                               0,  0,  12, 0,  14, 15, 16, 17, 18, 19,
                                               20, 23, 24, 25, 26, 26, 26, 0}},
        PaperCase{"NeitherFeeder", 4, true, {0,  1,  0,  3,  4,  0,  6,  7,  8,  9,
                                             10, 11, 12, 0,  14, 15, 16, 17, 18, 19,
                                             20, 23, 24, 25, 26, 0,  0,  0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaperInfo, RowsCarryIdUnitAndSize)
{
    const Struct_DeviceInfo a3 = Record(2);
    const PaperInfo big = getPaperInfo(false, 2, &a3);
    EXPECT_EQ(big.id, 11);
    EXPECT_EQ(big.unit, kUnitMillimetre);
    EXPECT_FLOAT_EQ(big.width, 297);
    EXPECT_FLOAT_EQ(big.height, 420);
    const PaperInfo tabloid = getPaperInfo(false, 24, &a3);
    EXPECT_EQ(tabloid.id, 30);
    EXPECT_EQ(tabloid.unit, kUnitInch);
    EXPECT_FLOAT_EQ(tabloid.width, 11.69f);
    EXPECT_FLOAT_EQ(tabloid.height, 17);
    const PaperInfo executive = getPaperInfo(false, 21, &a3);
    EXPECT_FLOAT_EQ(executive.width, 184.2f);
    EXPECT_EQ(getPaperDisplayIndex(true, 17), 17);
}

TEST(PaperInfo, TheFacadesDeviceDecides)
{
    // Every record of the table scans A3, the unknown device's included.
    ASSERT_EQ(g_PSM.currentDeviceInfo(), defaultDeviceInfo());
    EXPECT_EQ(getPaperIndex(false, 2), 2);
    EXPECT_EQ(getPaperInfo(true, 25).id, 1);
}

} // namespace
