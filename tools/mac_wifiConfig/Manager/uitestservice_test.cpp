// wifisetup's UI-test service: the switches by index and by name, the stand-in
// data from the environment, and a command that never carries the password.
#include "tools/mac_wifiConfig/Manager/uitestservice.h"

#include <gtest/gtest.h>

#include <map>

namespace vx::wifisetup {
namespace {

// Builds services whose arguments and environment come from the test, not from the real process.
struct WifiUITest : ::testing::Test
{
    std::map<std::string, std::string> env;
    VXUITestService Service(const QStringList& args)
    {
        foundation::UITestService::Sources s;
        s.arguments = args;
        // The lambda reads env through this at each query, so a service sees later changes to the
        // map and must not be used after the fixture is gone.
        s.environment = [this](const char* name) {
            const auto it = env.find(name);
            return it == env.end() ? QByteArray() : QByteArray::fromStdString(it->second);
        };
        // A path expected not to exist keeps settings on the test machine out of the results.
        s.settingsPath = "/nonexistent/uitest.conf";
        return VXUITestService(s);
    }
};

TEST_F(WifiUITest, SwitchesByIndexAndByName)
{
    // Same order as the switch table in the service, since the index i is used for both.
    const char* names[] = {"wifiConfig", "wifiConfigFailure", "wifiConfigSuccess",
                           "WiFiError",  "UpdatingError",     "NotInstallError",
                           "OtherError", "ManualInstall"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(names[i]);
        // Clearing first leaves one switch on per round, so any other answer that is true shows a
        // mixed-up index.
        env.clear();
        env[names[i]] = "YES";
        const VXUITestService s = Service({"wifisetup", "UITest"});
        // Runs one step past each end: -1 and 8 never equal i, so both must answer false.
        for (int j = -1; j <= 8; ++j)
            EXPECT_EQ(s.checkUITestValues(j), j == i) << j;
        const bool byName[] = {s.testWiFiConfig(),        s.testWiFiConfigFailure(),
                               s.testWiFiConfigSuccess(), s.testWiFiError(),
                               s.testUpdatingError(),     s.testNotInstallError(),
                               s.testOtherError(),        s.testManualInstall()};
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ(byName[j], j == i) << j;
    }
    EXPECT_TRUE(Service({"wifisetup", "UITest", "printing"}).testPrinting());
    EXPECT_FALSE(Service({"wifisetup", "printing"}).testPrinting()) << "not a UI-test run";
}

TEST_F(WifiUITest, StandInDataAndCommands)
{
    // Three pieces, of which the middle one is not JSON: two objects remain, and the KS875ADW one
    // moves up to index 1.
    env["USBPrinterInfo"] = R"({"name":"KS785N","pid":1};not json;{"name":"KS875ADW"})";
    const VXUITestService s = Service({"wifisetup", "UITest"});
    const auto printers = s.getDataWith("USBPrinterInfo");
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[1].value("name").toString(), "KS875ADW");
    // The variable is not set here, which gives an empty list, not an error.
    EXPECT_TRUE(s.getDataWith("NETPrinterInfo").empty());
    const auto wifi = VXUITestService::environmentDataForWiFiList();
    ASSERT_EQ(wifi.size(), 1u);
    EXPECT_EQ(wifi[0].value("name").toString(), "UItestWifi");
    // The command is never given the password: it goes through a pipe.
    EXPECT_EQ(s.addPassWord("open /x"), "open /x");
    EXPECT_EQ(s.addPassWord(" "), " ") << "a blank command comes back as it is";
    EXPECT_EQ(Service({"wifisetup"}).addPassWord("open /x"), "") << "outside UI tests";
}

} // namespace
} // namespace vx::wifisetup
