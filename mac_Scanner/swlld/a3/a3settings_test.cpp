// The job settings block and the resolution rules, alone.
#include "mac_Scanner/swlld/a3/a3settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "mac_Scanner/swlld/core/lldtypes.h"

namespace {

// Pins down the settings block and the resolution rules without a device or an engine. The first
// test encodes a filled block over a patterned base, checks single bytes, then decodes it again,
// so both positions and round trip are covered. The others check clamping, the dpi index mapping
// and the device resolution table. They share no state.
TEST(A3Settings, BlockKeepsItsFieldsAndTheBaseBytes)
{
    SCAN_JOB_SETTINGS_A3 s;
    s.DataType = 14;
    a3settings::SetWindow(s, 10, 20, 2490, 3528);
    s.BitsPerPixel = 24;
    s.Resolution = 3;
    s.ScanType = 2;
    s.Source = 6;
    s.CompressMode = 1;
    s.SideBySide = 1;
    std::array<unsigned char, 128> base;
    // The pattern wraps at 256, so base[31] is 191 and base[100] is 4. Both are nonzero, which
    // lets the later checks tell a kept byte from a cleared one.
    for (std::size_t i = 0; i < base.size(); ++i)
        base[i] = static_cast<unsigned char>(0xA0 + i);
    std::array<unsigned char, 128> out{};
    s.Encode(out.data(), base.data());
    // Little-endian: DataType at 0, the window (top, left, bottom, right) at
    // 4 and again at 12.
    EXPECT_EQ(out[0], 14);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[4], 20);
    EXPECT_EQ(out[6], 10);
    // 3528 is 13 * 256 + 200, so byte 8 holds 200 and byte 9 holds 13.
    EXPECT_EQ(out[8] | out[9] << 8, 3528);
    EXPECT_EQ(out[10] | out[11] << 8, 2490);
    EXPECT_EQ(0, std::memcmp(out.data() + 4, out.data() + 12, 8));
    EXPECT_EQ(out[28], 24);
    EXPECT_EQ(out[41], 6);
    // A byte no field names keeps the device's value.
    EXPECT_EQ(out[100], base[100]);
    EXPECT_EQ(out[31], base[31]);

    const SCAN_JOB_SETTINGS_A3 back = SCAN_JOB_SETTINGS_A3::Decode(out.data());
    EXPECT_EQ(back.DataType, 14u);
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.top, 20);
    EXPECT_EQ(back.right, 2490);
    EXPECT_EQ(back.bottom, 3528);
    EXPECT_EQ(back.Source, 6);
    EXPECT_EQ(back.CompressMode, 1);
    EXPECT_EQ(back.SideBySide, 1);

    // Without a base every unnamed byte is zero.
    s.Encode(out.data(), nullptr);
    EXPECT_EQ(out[100], 0);
}

TEST(A3Settings, WindowEdgesAreHeldToTheirFields)
{
    SCAN_JOB_SETTINGS_A3 s;
    // The arguments are left, top, right, bottom. 40000 would fit an unsigned 16-bit field, yet it
    // is held to 32767, the signed limit.
    a3settings::SetWindow(s, -5, 70000, 40000, 12);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.top, 32767);
    EXPECT_EQ(s.right, 32767);
    EXPECT_EQ(s.bottom, 12);
}

TEST(A3Settings, ResolutionsAndTheirIndexes)
{
    for (int dpi : {75, 150, 200, 300, 600, 1200}) {
        EXPECT_TRUE(a3settings::IsSupportedDpi(dpi)) << dpi;
        EXPECT_EQ(a3settings::IndexToDpi(a3settings::DpiToIndex(dpi)), dpi);
    }
    for (int dpi : {0, 100, 400, 2400})
        EXPECT_FALSE(a3settings::IsSupportedDpi(dpi)) << dpi;
    EXPECT_EQ(a3settings::DpiToIndex(100), 0);
    // An index outside the table gives 300 instead of an error, at either end.
    EXPECT_EQ(a3settings::IndexToDpi(6), 300);
    EXPECT_EQ(a3settings::IndexToDpi(-1), 300);
    EXPECT_EQ(a3settings::RoundUp4(201), 204u);
    EXPECT_EQ(a3settings::RoundUp4(200), 200u);
}

struct ResCase
{
    unsigned char type;
    int dpi, src, device;
};

TEST(A3Settings, TheDeviceScansAtItsOwnResolutions)
{
    // The source matters as well as the type: type 13 reaches 1200 on the flatbed but 600 from the
    // feeder.
    const ResCase cases[] = {
        {11, 75, SCANSRC_FLATBED, 300},  {11, 150, SCANSRC_FLATBED, 300},
        {11, 200, SCANSRC_FLATBED, 200}, {11, 300, SCANSRC_ADF, 300},
        {11, 600, SCANSRC_FLATBED, 600}, {11, 1200, SCANSRC_FLATBED, 600},
        {13, 75, SCANSRC_FLATBED, 150},  {13, 1200, SCANSRC_FLATBED, 1200},
        {13, 1200, SCANSRC_ADF, 600},    {14, 200, SCANSRC_FLATBED, 300},
        {15, 150, SCANSRC_FLATBED, 150}, {15, 1200, SCANSRC_ADF_DUPLEX, 600},
    };
    for (const ResCase& c : cases)
        EXPECT_EQ(a3settings::DeviceResolution(c.type, c.dpi, c.src), c.device)
            << "type " << int(c.type) << ", " << c.dpi << " dpi, source " << c.src;
}

} // namespace
