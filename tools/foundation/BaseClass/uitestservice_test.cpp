// The UI-test switches and the test configuration's administrator password:
// on only in UI-test mode with a configuration only its owner may write,
// the wrong one for the refused-password run, and handed to sudo only
// through a pipe.
#include "tools/foundation/BaseClass/uitestservice.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <fstream>
#include <map>

#include "platform/process/fakesudo_testutil.h"

namespace vx::foundation {
namespace {

// Builds services on a temporary settings file and an environment map, so neither the real
// configuration nor the real variables decide a result.
struct UITest : ::testing::Test
{
    QTemporaryDir dir;
    std::map<std::string, std::string> env;
    std::string Config(const std::string& text, mode_t mode = 0644)
    {
        // The name is fixed: a second call in one test overwrites the text and resets the mode, so
        // ask a service for its password before writing the next file.
        const std::string path = dir.path().toStdString() + "/uitest.conf";
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
    UITestService Service(const QStringList& args, const std::string& settings)
    {
        UITestService::Sources s;
        s.arguments = args;
        // Captures the fixture, so a service must not outlive it. The map is searched at each
        // call, and a missing name gives an empty value.
        s.environment = [this](const char* name) {
            const auto it = env.find(name);
            return it == env.end() ? QByteArray() : QByteArray::fromStdString(it->second);
        };
        s.settingsPath = settings;
        // The test's files belong to the user running it; with the default owner 0 they would be
        // accepted for root alone.
        s.settingsOwner = ::getuid();
        return UITestService(s);
    }
};

TEST_F(UITest, SwitchesAndThePasswordOfTheRun)
{
    const std::string good = Config("AdminPassword = 1234567\nWrongAdminPassword = 87654321\n");
    env["printing"] = "YES";
    // The comparison is exact, so lower-case "yes" leaves the switch off.
    env["singleDelete"] = "yes";
    struct Case
    {
        const char* name;
        QStringList args;
        std::optional<std::string> password;
    } cases[] = {
        {"not a UI-test run", {"tool"}, std::nullopt},
        {"UI-test run", {"tool", "UITest"}, "1234567"},
        {"refused-password run", {"tool", "UITest", "passwordError"}, "87654321"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UITestService s = Service(c.args, good);
        EXPECT_EQ(s.startUITest(), c.password.has_value());
        EXPECT_EQ(s.adminPassword(), c.password);
        EXPECT_EQ(s.adminRunner() != nullptr, c.password.has_value());
    }
    const UITestService s = Service({"tool", "UITest"}, good);
    EXPECT_TRUE(s.uiTestConfig("printing"));
    EXPECT_FALSE(s.uiTestConfig("singleDelete")) << "only YES turns a switch on";
    EXPECT_FALSE(s.uiTestConfig("absent"));
}

TEST_F(UITest, NoPasswordFromAConfigurationOthersCouldWriteOrOfTheWrongForm)
{
    const QStringList args{"tool", "UITest"};
    EXPECT_FALSE(Service(args, dir.path().toStdString() + "/none").adminPassword());
    // Same text as an accepted file, but writable by group and others: the mode alone causes the
    // refusal.
    EXPECT_FALSE(Service(args, Config("AdminPassword = 1234567\n", 0666)).adminPassword());
    EXPECT_FALSE(Service(args, Config("AdminPassword = 123456\n")).adminPassword()) << "6 digits";
    EXPECT_FALSE(Service(args, Config("AdminPassword = 12345a7\n")).adminPassword());
    // The refused-password run must not fall back to AdminPassword, which is present here.
    EXPECT_FALSE(Service({"tool", "UITest", "passwordError"}, Config("AdminPassword = 1234567\n"))
                     .adminPassword())
        << "no wrong password configured";
}

TEST_F(UITest, TheRunnerPipesThePasswordToSudo)
{
    const std::string bin = dir.path().toStdString();
    ASSERT_TRUE(vx::process::testing::WriteFakeSudo(bin, "1234567"));
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (bin + ":" + path).c_str(), 1);
    const UITestService s = Service({"tool", "UITest"}, Config("AdminPassword = 1234567\n"));
    const auto runner = s.adminRunner();
    ASSERT_TRUE(runner);
    // Runs while the fake sudo's folder stands first in PATH; the old PATH comes back right after.
    const vx::process::PrivilegedResult r = runner->Run({"/bin/echo", "uninstalled"});
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(r.run.output, "uninstalled\n");
    // The fake's records show the route taken: the password is in its standard input, and in
    // neither its arguments nor its environment.
    EXPECT_EQ(vx::process::testing::ReadBack(bin, "stdin"), "1234567");
    EXPECT_EQ(vx::process::testing::ReadBack(bin, "argv").find("1234567"), std::string::npos);
    EXPECT_EQ(vx::process::testing::ReadBack(bin, "env").find("1234567"), std::string::npos);
}

} // namespace
} // namespace vx::foundation
