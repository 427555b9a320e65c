/*
 * Tests the device records against small inputs whose results can be worked out by hand. The
 * fixture gives each configuration test its own folder and product.cfg, which VXPrinter reads in
 * its constructor, so the file has to be written before the record is made. The USB and Wi-Fi
 * record tests need no files: they set public fields and check the text derived from them.
 */
#include "tools/mac_wifiConfig/Manager/devicerecords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vx::wifisetup {
namespace {

// Holds a temporary folder for one test; cfg is just a path until WriteCfg creates the file.
class DeviceRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("devicerecords-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        cfg = (dir / "product.cfg").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // VXPrinter opens the file.
    void WriteCfg(const std::string& json) { std::ofstream(cfg) << json; }

    std::filesystem::path dir;
    std::string cfg;
};

TEST_F(DeviceRecords, ModelSettingsFromTheProductConfiguration)
{
    // KS785N is listed twice with different values, so the expected row shows which entry was
    // used: the first gives code -1 and has no isOldACL, while the second would give 0 and true.
    WriteCfg(R"({"printer_info":[
        {"device_name":"KS785N","supportWifi":-1},
        {"device_name":"KS785N","supportWifi":0,"isOldACL":1},
        {"device_name":"KR8555","supportWifi":1,"isOldACL":1},
        {"device_name":"KS875-ADN","supportWifi":0,"isOldACL":0},
        {"device_name":"  ","supportWifi":1}]})");
    // A row with false, 0, false can mean either no match or an entry that says so; KS875-ADN is
    // the second kind, the last three rows the first.
    const struct
    {
        const char* model;
        bool wifi;
        std::int64_t code;
        bool old;
    } cases[] = {
        {"Varnix KS785N Series", true, -1, false}, // reduced name; the first entry decides
        {"KR8555", true, 1, true},
        {"KS875-ADN", false, 0, false},
        {"ks785n", false, 0, false}, // case-sensitive
        {"", false, 0, false},
        {"   ", false, 0, false},
    };
    for (const auto& c : cases) {
        VXPrinter p(c.model, cfg);
        EXPECT_EQ(p.wifiPrinter, c.wifi) << c.model;
        EXPECT_EQ(p.wifiCode, c.code) << c.model;
        EXPECT_EQ(p.oldAcl, c.old) << c.model;
    }
    EXPECT_EQ(VXPrinter("Varnix KS785N Series", cfg).printerType(), "KS785N");
}

// An absent file and unparsable text both leave the record at its field defaults, without an
// exception.
TEST_F(DeviceRecords, MissingOrBrokenConfigurationLeavesDefaults)
{
    VXPrinter missing("KS785N", (dir / "absent.cfg").string());
    EXPECT_FALSE(missing.wifiPrinter);
    EXPECT_EQ(missing.wifiCode, 0);
    WriteCfg("{not json");
    VXPrinter broken("KS785N", cfg);
    EXPECT_FALSE(broken.wifiPrinter);
    EXPECT_FALSE(broken.oldAcl);
}

// Leading zeros are dropped but inner and trailing ones stay, as 0x3000 shows; 0 still gives one
// digit.
TEST(VXUSBRecord, ToHexTable)
{
    EXPECT_EQ(VXUSB::ToHex(0x41), "41");
    EXPECT_EQ(VXUSB::ToHex(0), "0");
    EXPECT_EQ(VXUSB::ToHex(0x3000), "3000");
    EXPECT_EQ(VXUSB::ToHex(0xabcd), "ABCD");
}

TEST(VXUSBRecord, UriMadeOnFirstReadOrAsGiven)
{
    VXUSB usb;
    EXPECT_EQ(usb.resetNum, 50);
    usb.manufacturer = "Varnix Inc";
    usb.printerName = "KS785N Series";
    usb.serialNumber = "AB 12#";
    // The URI is percent-encoded part by part: each space becomes %20 and the # in the serial %23,
    // which would otherwise begin a URI fragment.
    EXPECT_EQ(usb.URI(), "usb://Varnix%20Inc/KS785N%20Series?serial=AB%2012%23");
    usb.serialNumber = "other";
    // The first read fixed the URI, so a later change of the serial does not reach it.
    EXPECT_EQ(usb.URI(), "usb://Varnix%20Inc/KS785N%20Series?serial=AB%2012%23") << "kept";
    VXUSB given;
    given.SetURI("usb://Varnix/KS785N%20Series?serial=X");
    EXPECT_EQ(given.URI(), "usb://Varnix/KS785N%20Series?serial=X");
}

// Each case is a serial and the text made from it: AB12CD is the units 41 42, 31 32, 43 44, with
// dashes after the second and fourth. A serial of two spaces counts as blank.
TEST(VXUSBRecord, UuidFromSerial)
{
    const struct
    {
        const char* serial;
        const char* uuid;
    } cases[] = {
        {"AB12CD", "00000000-0000-4142-3132-4344"},
        {"A", "00000000-0000-41"},
        {"ABC", "00000000-0000-4142-43"},
        {"\xE3\x80\x80X", "00000000-0000-300058-"}, // U+3000 is one unit; dash after the 2nd
        {"", ""},
        {"  ", ""},
    };
    for (const auto& c : cases) {
        VXUSB usb;
        usb.serialNumber = c.serial;
        EXPECT_EQ(usb.UUID(), c.uuid) << c.serial;
    }
}

TEST(VXWiFiRecord, SecurityLabels)
{
    const Translate tr = [](const std::string& key) { return "[" + key + "]"; };
    // The position in this table is the security mode, so the order must follow the mode numbers 0
    // to 13.
    const char* expected[] = {"Other",
                              "Open",
                              "WEP",
                              "WPA-Personal",
                              "WPA-Enterprise",
                              "WPA/WPA2-Personal",
                              "WPA/WPA2-Enterprise",
                              "WPA2-Personal",
                              "WPA2-Enterprise",
                              "WPA2/WPA3-Personal",
                              "WPA2/WPA3-Enterprise",
                              "WPA3-Personal",
                              "WPA3-Enterprise",
                              "OWE"};
    VXWiFi w;
    for (int s = 0; s <= 13; ++s) {
        w.security = s;
        EXPECT_EQ(w.authModeLabel(tr), "[" + std::string(expected[s]) + "]");
    }
    // 14 and -1 are the values just outside the range on either side.
    w.security = 14;
    w.setAuthModeLabel("Custom");
    EXPECT_FALSE(w.authModeLabel(tr)) << "a label set by hand is never answered";
    w.security = -1;
    EXPECT_FALSE(w.authModeLabel(tr));
}

} // namespace
} // namespace vx::wifisetup
