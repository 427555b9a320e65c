// The records cross the interface by byte offset: fill them as raw bytes the
// way the other side does and read them back through the fields.
#include "mac_Scanner/swlld/core/lldtypes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies instead of casting the pointer, because a byte array need not be aligned for T and
// reading it through a T pointer would break the aliasing rules. The array must hold at least
// sizeof(T) bytes; nothing here checks that.
template <typename T> T FromBytes(const unsigned char* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

// These sizes equal the lengths of the raw arrays in the tests below, which FromBytes relies on to
// stay within them.
TEST(LldRecords, SizesAreFixed)
{
    EXPECT_EQ(sizeof(tagDevice), 608u);
    EXPECT_EQ(sizeof(tagScanParameter), 1108u);
    EXPECT_EQ(sizeof(TagPageInfo), 128u);
    EXPECT_EQ(sizeof(tagPanelScanButtonInfo), 8u);
    EXPECT_EQ(sizeof(tagDeviceTime), 7u);
}

TEST(LldRecords, DeviceFieldsSitAtTheirOffsets)
{
    unsigned char raw[608] = {};
    // The lengths of the text copies count the closing NUL: six characters and one here, 13 and
    // one for the address.
    std::memcpy(raw, "QD7176", 7);
    std::memcpy(raw + 64, "usb=336592896", 14);
    raw[320] = 0x34;
    raw[321] = 0x12; // vendor 0x1234, little-endian
    raw[322] = 0x01;
    raw[323] = 0x01;
    raw[324] = 1;
    raw[326] = 11;
    std::memcpy(raw + 329, "office", 7);
    std::memcpy(raw + 348, "00:11:22:33:44:55", 18);
    const auto d = FromBytes<tagDevice>(raw);
    EXPECT_STREQ(d.modelName, "QD7176");
    EXPECT_STREQ(d.address, "usb=336592896");
    EXPECT_EQ(d.vendorId, 0x1234);
    EXPECT_EQ(d.productId, 0x0101);
    EXPECT_EQ(d.connType, LLD_CONN_USB);
    EXPECT_EQ(d.platformType, 11);
    EXPECT_STREQ(d.networkName, "office");
    EXPECT_STREQ(d.macAddress, "00:11:22:33:44:55");
}

TEST(LldRecords, ScanParameterFieldsSitAtTheirOffsets)
{
    unsigned char raw[1108] = {};
    raw[0] = 2; // scanSrc
    raw[1] = 4; // colorMode
    // Low byte first: 0x2C + 0x01 * 256 = 44 + 256 = 300.
    raw[4] = 0x2C;
    raw[5] = 0x01; // resX 300
    raw[8] = 18;   // PaperSize
    // Width has four bytes; the upper two stay zero from the initializer, so 0xB0 + 0x09 * 256 =
    // 176 + 2304 = 2480.
    raw[20] = 0xB0;
    raw[21] = 0x09; // Width 2480
    raw[24] = 0xB4;
    raw[25] = 0x0D;                             // Height 3508
    // Stored as 0x9C; only a signed field reads it back as -100, an unsigned one would give 156.
    raw[28] = static_cast<unsigned char>(-100); // Contrast all
    // Brightness follows the four Contrast bytes at 28, so it starts at 32 and its index 3 is byte
    // 35.
    raw[35] = 100;                              // Brightness blue
    raw[37] = 10;                               // Gamma
    raw[52] = 0x10;
    raw[53] = 0x27; // EdgeEraseLeft 10000
    raw[58] = 0x01; // EdgeEraseBottom 1
    raw[63] = 1;    // ImageMerge
    raw[69] = 0xAA;
    raw[71] = 0xCC; // background colour
    raw[74] = 150;  // ImageScaleRate
    raw[82] = 3;    // ColorFilter
    const auto p = FromBytes<tagScanParameter>(raw);
    EXPECT_EQ(p.scanSrc, SCANSRC_ADF_DUPLEX);
    EXPECT_EQ(p.colorMode, LLD_COLOR_RGB);
    EXPECT_EQ(p.resX, 300);
    EXPECT_EQ(p.PaperSize, 18u);
    EXPECT_EQ(p.Width, 2480u);
    EXPECT_EQ(p.Height, 3508u);
    EXPECT_EQ(p.Contrast[0], -100);
    EXPECT_EQ(p.Brightness[3], 100);
    EXPECT_EQ(p.Gamma, 10);
    EXPECT_EQ(p.EdgeEraseLeft, 10000);
    EXPECT_EQ(p.EdgeEraseBottom, 1);
    EXPECT_EQ(p.ImageMerge, 1);
    EXPECT_EQ(p.BackgroundColor[0], 0xAA);
    EXPECT_EQ(p.BackgroundColor[2], 0xCC);
    EXPECT_EQ(p.ImageScaleRate, 150);
    EXPECT_EQ(p.ColorFilter, 3);
}

TEST(LldRecords, PageInfoAndPanelAndTimeFieldsSitAtTheirOffsets)
{
    unsigned char raw[128] = {};
    raw[0] = 1;
    raw[1] = 4;
    raw[2] = 24;
    raw[18] = 0x58;
    raw[19] = 0x02; // 600 dpi
    // The values test placement only and need not agree: 4096 pixels of 24 bits would take 12288
    // bytes, not 10000.
    raw[20] = 0x10;
    raw[21] = 0x27; // 10000 line bytes
    raw[24] = 0x00;
    raw[25] = 0x10; // w 4096
    raw[28] = 0x03; // h 3
    raw[37] = 1;
    raw[38] = 1;
    raw[39] = 2;
    const auto info = FromBytes<TagPageInfo>(raw);
    EXPECT_EQ(info.datatype, 1);
    EXPECT_EQ(info.colorKind, 4);
    EXPECT_EQ(info.bpp, 24);
    EXPECT_EQ(info.res, 600);
    EXPECT_EQ(info.lineBytes, 10000u);
    EXPECT_EQ(info.w, 4096u);
    EXPECT_EQ(info.h, 3u);
    EXPECT_EQ(info.isBlankPage, 1);
    EXPECT_EQ(info.isDADFBackSide, 1);
    EXPECT_EQ(info.isAutoSrcADF, 2);

    // The six values after 'V' all differ, so a field that moved would read a neighbour's number.
    const unsigned char panel[8] = {1, 'V', 1, 2, 3, 4, 5, 6};
    const auto b = FromBytes<tagPanelScanButtonInfo>(panel);
    EXPECT_EQ(b.tag, 'V');
    EXPECT_EQ(b.resolution, 1);
    EXPECT_EQ(b.mergeScan, 6);

    // The year is 0xEA + 0x07 * 256 = 234 + 1792 = 2026. The record must stay packed: padded to 8
    // bytes, it would make FromBytes read past this array.
    const unsigned char t[7] = {0xEA, 0x07, 12, 17, 23, 59, 58};
    const auto time = FromBytes<tagDeviceTime>(t);
    EXPECT_EQ(time.year, 2026);
    EXPECT_EQ(time.month, 12);
    EXPECT_EQ(time.second, 58);
}
