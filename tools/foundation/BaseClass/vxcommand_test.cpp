/*
 * Checks command frames byte by byte and the helper runner by its returned text. The frame tests
 * share one piece of arithmetic: 9 UEL bytes and a 25-byte PJL line put the encryption byte, or
 * the header when there is none, at offset 34. Expected frames are put together here from
 * literals, so a change to the layout shows up as a mismatch.
 */
#include "tools/foundation/BaseClass/vxcommand.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vx::foundation {
namespace {

const Bytes kUEL = {0x1B, 0x25, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58};

// Stops at the first NUL, so it suits text only; binary parts are given as Bytes.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(VXCommand, WakeUpFrameIsByteExact)
{
    Bytes header(16, 0);
    header[1] = 0xAC;
    header[2] = 0xFF;
    header[3] = 0x21;
    const Bytes expected = Cat({kUEL, Text("@PJL ENTER LANGUAGE=ACL\r\n"), header, kUEL});
    // 9 + 25 + 16 + 9: UEL, PJL line, short header, UEL.
    ASSERT_EQ(expected.size(), 59u);
    EXPECT_EQ(VXCommand::PJLWithCMD(0xFF21), expected);
    // An empty data object gives the same frame: the length field stays zero.
    EXPECT_EQ(VXCommand::PJLWithCMD(0xFF21, Bytes{}), expected);
}

TEST(VXCommand, DataLengthEncryptionByteAndLongData)
{
    const Bytes block(208, 0x5A);
    const Bytes frame = VXCommand::PJLWithCMD(0xFF80, block);
    ASSERT_EQ(frame.size(), 267u);
    EXPECT_EQ(frame[34 + 4], 0x00);
    // 208 is 0x00D0, stored high byte first at header offsets 4 and 5. The data follows the
    // 16-byte header, from 34 + 16 = 50 up to 258.
    EXPECT_EQ(frame[34 + 5], 0xD0);
    EXPECT_EQ(Bytes(frame.begin() + 50, frame.begin() + 258), block);

    const Bytes acl = VXCommand::ACLWithCMD(0xFF84);
    const Bytes enc = VXCommand::PJLWithACLData(acl, 254);
    ASSERT_EQ(enc.size(), 60u);
    EXPECT_EQ(enc[34], 0xFE);
    // The encryption byte pushes the command back by one, from offset 34 to 35.
    EXPECT_EQ(Bytes(enc.begin() + 35, enc.begin() + 51), acl);
    EXPECT_EQ(VXCommand::PJLWithACLData(acl, 255).size(), 59u);
    EXPECT_EQ(VXCommand::PJLWithACLData(std::nullopt).size(), 43u);

    // Only the low 16 bits of a longer length fit the short header.
    const Bytes big = VXCommand::ACLWithCMD(0x0001, Bytes(65536 + 3, 0));
    EXPECT_EQ(big[4], 0x00);
    EXPECT_EQ(big[5], 0x03);
}

TEST(VXCommand, ChecksummedForms)
{
    const Bytes expected = {0x00, 0xAC, 0xFF, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0xF2};
    EXPECT_EQ(VXCommand::ACLWithCMD(0xFF21, std::nullopt, true), expected);
    EXPECT_EQ(VXCommand::ACLWithCMD(0xFF21, std::nullopt, false).size(), 12u);

    const Bytes data = {1, 2, 3};
    const Bytes withData = VXCommand::ACLWithCMD(0x1234, data, true);
    ASSERT_EQ(withData.size(), 17u);
    EXPECT_EQ(withData[7], 3); // 32-bit big-endian length
    // The sum runs over the 12 header bytes and 3 data bytes, leaving out the two CRC bytes being
    // checked.
    const std::uint16_t crc = VXCommand::CRC16(withData.data(), 15);
    EXPECT_EQ(withData[15], crc & 0xFF);
    EXPECT_EQ(withData[16], crc >> 8);

    const Bytes header = {0x00, 0xAC, 0xFF, 0x84};
    EXPECT_EQ(VXCommand::ACLWithHeader(header, data), Cat({header, data}));
    // A value other than 255 adds the byte at offset 34 and also the 2 CRC bytes counted below.
    const Bytes framed = VXCommand::PJLWithHeader(header, data, 7);
    EXPECT_EQ(framed[34], 7);
    EXPECT_EQ(framed.size(), 9u + 25 + 1 + 4 + 3 + 2 + 9);
    // The PJL form with "no encryption" carries no CRC.
    EXPECT_EQ(VXCommand::PJLWithCMD(0xFF21, std::nullopt, 255).size(), 9u + 25 + 12 + 9);
}

TEST(VXCommand, CrcCheckValues)
{
    struct Case
    {
        const char* text;
        std::uint16_t crc;
    };
    const Case cases[] = {{"123456789", 0x4B37}, {"", 0xFFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(VXCommand::CRC16(Text(c.text)), c.crc) << c.text;
}

TEST(VXCommand, ExecuteShellScriptReturnsOutputAsText)
{
    EXPECT_EQ(VXCommand::executeShellScript({"printf", "hi\n"}).value_or("?"), "hi\n");
    // A failing exit status still gives a present, empty string; "?" would mean that no value came
    // back.
    EXPECT_EQ(VXCommand::executeShellScript({"sh", "-c", "exit 4"}).value_or("?"), "");
    // printf receives a backslash escape and turns it into the single byte 0xFF, which cannot
    // occur in UTF-8.
    EXPECT_FALSE(VXCommand::executeShellScript({"printf", "\\377"}).has_value());
}

} // namespace
} // namespace vx::foundation
