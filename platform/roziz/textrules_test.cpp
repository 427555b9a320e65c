/*
 * Checks the text rules with literal inputs and expected results, without a fixture or shared
 * state. The URI test feeds MakeUsbUri's output back to ParseUsbUri, so the encoder and decoder
 * are checked against each other as well as against a fixed string.
 */
#include "platform/roziz/textrules.h"

#include <gtest/gtest.h>

namespace vx::roziz {
namespace {

TEST(TextRules, ExtractPrinterTypeTable)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Varnix KS785N Series", "KS785N"},
        {"Varnix QD7176 PLUS Series", "QD7176 PLUS"},
        {"Varnix QD7176 PLUS", "QD7176"}, // three words: PLUS is not kept
        {"  Varnix KS875-ADN Series\n", "KS875-ADN"},
        {"KS785N", "KS785N"},
        {"KS785N Series", "KS785N Series"}, // no maker word: unchanged
        {"Varnix", "Varnix"},
        {"VarnixKS785N Series", "VarnixKS785N Series"},
        {"Other KS785N Series", "Other KS785N Series"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractPrinterType(c.in), c.out) << c.in;
}

TEST(TextRules, DeletePrefixesSuffixes)
{
    EXPECT_EQ(
        DeletePrefixesSuffixes("dnssd://Varnix%20KS785N%20Series._pdl-datastream._tcp.local./",
                               {"dnssd://"}, {"._"}),
        "Varnix%20KS785N%20Series");
    EXPECT_EQ(DeletePrefixesSuffixes("ipp://host/x", {"dnssd://"}, {"._"}), "ipp://host/x");
    // The empty prefix must not stop "a" from being removed, and the empty marker must not cut
    // everything.
    EXPECT_EQ(DeletePrefixesSuffixes("abc", {"", "a"}, {""}), "bc");
}

TEST(TextRules, UsbUriRoundTrip)
{
    // The serial holds a space and three separators, which have to travel as "%20", "%2F", "%3F"
    // and "%26".
    const std::string uri = MakeUsbUri("Varnix", "KS785N Series", "SN 1/2?&");
    EXPECT_EQ(uri, "usb://Varnix/KS785N%20Series?serial=SN%201%2F2%3F%26");
    UsbUri parsed;
    ASSERT_TRUE(ParseUsbUri(uri, &parsed));
    EXPECT_EQ(parsed.maker, "Varnix");
    EXPECT_EQ(parsed.model, "KS785N Series");
    EXPECT_EQ(parsed.serial, "SN 1/2?&");
    // The CUPS backend may add an interface number.
    ASSERT_TRUE(ParseUsbUri("usb://Varnix/KS785N%20Series?serial=X1&interface=1", &parsed));
    EXPECT_EQ(parsed.serial, "X1");
    // parsed still holds "X1" here, so this also shows that a parse replaces the serial of an
    // earlier one.
    ASSERT_TRUE(ParseUsbUri("usb://Varnix/KS785N", &parsed));
    EXPECT_EQ(parsed.serial, "");
    // In turn: no scheme, nothing after it, no slash, an empty maker, another scheme, an empty
    // model.
    for (const char* bad : {"", "usb://", "usb://Varnix", "usb:///model", "ipp://a/b", "usb://a/"})
        EXPECT_FALSE(ParseUsbUri(bad, &parsed)) << bad;
    EXPECT_EQ(PercentDecode("%4"), "%4");
    EXPECT_EQ(PercentDecode("a%zz"), "a%zz");
}

TEST(TextRules, Ieee1284DeviceId)
{
    // The blank before CMD must be trimmed off the key, and the comma in its value is no
    // separator.
    auto f = Parse1284DeviceId(
        "MANUFACTURER:Varnix;MODEL:KS785N Series; CMD:ACL,PJL;SERIALNUMBER:AB12;MFG:Other;");
    EXPECT_EQ(f["MFG"], "Varnix"); // the first spelling wins
    EXPECT_EQ(f["MDL"], "KS785N Series");
    EXPECT_EQ(f["CMD"], "ACL,PJL");
    EXPECT_EQ(f["SN"], "AB12");
    EXPECT_TRUE(Parse1284DeviceId("garbage without colon").empty());
}

} // namespace
} // namespace vx::roziz
