/*
 * Runs the device URI and identity string parsers, and the two functions that write URIs, against
 * tables of input and expected output. Device::parseUrl reports through reference parameters and
 * an address buffer, so the table test loads these with marker values first and can tell a parsed
 * field from one left alone. Further cases feed very long or malformed text and check that fields
 * are cut or saturate at their limits. The tests share no state.
 */
#include "mac_Scanner/scannermanager/deviceuri.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mac_Scanner/scannermanager/device.h"

namespace {

struct UrlCase
{
    const char* url;
    // kind is the expected return value: 0 for a usb URI, 1 for a net URI, -1 for neither. An
    // expected -7 in a, b or c means the parser must not have written that output.
    int kind, a, b, c;
    const char* address;
};

TEST(DeviceUriTest, ParseUrlTable)
{
    // A net URI delivers its port in b. The text is split at the last colon, so "fe80::1%en0"
    // gives the address "fe80:" and port 1, the number ending at '%'; with brackets the IPv6
    // address stays whole.
    const UrlCase cases[] = {
        {"usb://232/1/14200000", 0, 0x232, 1, 0x14200000, ""},
        {"usb://bad/6301/14200000/scan_safe", 0, 0xbad, 0x6301, 0x14200000, ""},
        {"usb://bad/6301", 0, 0xbad, 0x6301, -7, ""}, // missing location left as it was
        {"usb://", 0, -7, -7, -7, ""},
        {"usb://0x1f/zz/ffffffffff", 0, 0x1f, 0, -1, ""}, // saturates at 32 bits
        {"net://192.168.0.7:9100", 1, -7, 9100, -7, "192.168.0.7"},
        {"net://10.0.0.5", 1, -7, 9200, -7, "10.0.0.5"},
        {"net://10.0.0.5:0", 1, -7, 0, -7, "10.0.0.5"},
        {"net://fe80::1%en0", 1, -7, 1, -7, "fe80:"},
        {"net://[fe80::1]:9200", 1, -7, 9200, -7, "[fe80::1]"},
        {"ipp://10.0.0.5", -1, -7, -7, -7, ""},
        {"", -1, -7, -7, -7, ""},
        {"USB://1/2/3", -1, -7, -7, -7, ""},
    };
    for (const UrlCase& c : cases) {
        // Set afresh for each row, because a value left by the row before could pass for an output
        // of this one.
        int a = -7, b = -7, cc = -7;
        char address[64] = "";
        EXPECT_EQ(Device::parseUrl(c.url, a, b, cc, address, sizeof address), c.kind) << c.url;
        EXPECT_EQ(a, c.a) << c.url;
        EXPECT_EQ(b, c.b) << c.url;
        EXPECT_EQ(cc, c.c) << c.url;
        EXPECT_STREQ(address, c.address) << c.url;
    }
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(Device::parseUrl(nullptr, a, b, c, nullptr, 0), -1);
}

TEST(DeviceUriTest, HostileUrlsStayInsideTheirBuffers)
{
    // A 100 KiB address, a URL without separators, bytes that are not UTF-8:
    // the address field is never overrun and the text never over-read
    // (AddressSanitizer watches both).
    std::string huge = "net://" + std::string(100000, 'a') + ":12";
    char address[16];
    // With no zero byte in the buffer beforehand, the length of 15 below proves that the parser
    // wrote the terminator itself.
    std::memset(address, 'x', sizeof address);
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(Device::parseUrl(huge.c_str(), a, b, c, address, sizeof address), 1);
    EXPECT_EQ(std::strlen(address), sizeof address - 1);
    EXPECT_EQ(b, 12);

    const std::string noSeparators = "usb://" + std::string(50000, 'f');
    EXPECT_EQ(Device::parseUrl(noSeparators.c_str(), a, b, c, address, sizeof address), 0);
    // Without a '/' all 50000 digits form the vendor part, which saturates; the cast is needed
    // because a is an int and holds -1.
    EXPECT_EQ(unsigned(a), 0xFFFFFFFFu);

    // Three bytes outside ASCII serve as the address, and eleven nines as a port far beyond the
    // int range.
    const char bytes[] = {'n',        'e', 't', ':', '/', '/', char(0xff), char(0xfe),
                          char(0xc3), ':', '9', '9', '9', '9', '9',        '9',
                          '9',        '9', '9', '9', '9', '\0'};
    EXPECT_EQ(Device::parseUrl(bytes, a, b, c, address, sizeof address), 1);
    EXPECT_EQ(std::strlen(address), 3u);
    EXPECT_EQ(b, 2147483647); // saturated, not wrapped
}

TEST(DeviceUriTest, IdentityStringTable)
{
    // An expected lid of 0 covers a missing key as well as an empty value. The last row has 40
    // digits and keeps the first 31.
    const struct
    {
        const char* identity;
        unsigned lid;
        const char* model;
    } cases[] = {
        {"LID:14200000;MDL:KS785ADN Series", 0x14200000, "KS785ADN Series"},
        {"MDL:KS785N Series;LID:1a;", 0x1a, "KS785N Series"},
        {"MDL:KS875ADW Series;", 0, "KS875ADW Series"},
        {"MDL:KS785ADN Series", 0, "KS785ADN Series"}, // no closing ';': to the end
        {"xxLID:ff;yy", 0xff, ""},                     // found anywhere in the text
        {"", 0, ""},
        {"LID:;MDL:;", 0, ""},
        {"MDL:0123456789012345678901234567890123456789", 0, "0123456789012345678901234567890"},
    };
    for (const auto& c : cases) {
        const DeviceIdentity id = ParseIdentity(c.identity);
        EXPECT_EQ(id.locationId, c.lid) << c.identity;
        EXPECT_EQ(id.model, c.model) << c.identity;
    }
    const std::string huge = "MDL:" + std::string(1 << 20, '\xff');
    EXPECT_EQ(ParseIdentity(huge).model.size(), kModelNameMax);
}

TEST(DeviceUriTest, UrisTheLibraryWrites)
{
    // The last argument picks the final path part, "scan_safe" or "scan". Numbers are written in
    // hexadecimal without prefix or padding, so 0x1 becomes "1".
    EXPECT_EQ(MakeUsbUri(0xbad, 0x6301, 0x14200000, true), "usb://bad/6301/14200000/scan_safe");
    EXPECT_EQ(MakeUsbUri(0xbad, 0x6300, 0x1, false), "usb://bad/6300/1/scan");
    EXPECT_EQ(MakeNetUri("10.0.0.5", 9200), "net://10.0.0.5:9200");
}

} // namespace
