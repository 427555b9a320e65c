/*
 * Checks that reading a settings file depends on its owner and permission bits as well as on its
 * text. The fixture gives a test its own temporary folder, and Write() puts a file with a chosen
 * mode at one fixed path there. The tests read it back with the running user's id, or a different
 * one, and compare the state and the values.
 */
#include "platform/io/settingsfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

struct SettingsFile : ::testing::Test
{
    std::string dir;
    void SetUp() override
    {
        char pattern[] = "/tmp/vxsettings.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { (void)std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string Write(const std::string& text, mode_t mode)
    {
        const std::string path = dir + "/s.conf";
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
};

TEST_F(SettingsFile, ReadsTrimmedValuesOfAnAdministratorsFile)
{
    const std::string path = Write("# comment\n\n  Name =  value one \nbare line\nOther=2\n", 0644);
    const vx::ProtectedSettings s = vx::ReadProtectedSettings(path, ::getuid());
    ASSERT_EQ(s.state, vx::ProtectedSettings::State::Ok);
    EXPECT_EQ(s.values,
              (std::map<std::string, std::string>{{"Name", "value one"}, {"Other", "2"}}));
}

TEST_F(SettingsFile, RefusesWhatAStrangerCouldHaveWritten)
{
    EXPECT_EQ(vx::ReadProtectedSettings(dir + "/none", ::getuid()).state,
              vx::ProtectedSettings::State::Missing);
    // Both modes add one write bit to the accepted 0644: 0664 for the group, 0646 for others.
    for (mode_t mode : {0664, 0646}) {
        const vx::ProtectedSettings s =
            vx::ReadProtectedSettings(Write("Name = x\n", mode), ::getuid());
        EXPECT_EQ(s.state, vx::ProtectedSettings::State::Unsafe) << std::oct << mode;
        EXPECT_TRUE(s.values.empty());
    }
    // Expecting uid + 1 makes our own file look like a stranger's, so the test needs no root
    // rights to change an owner.
    EXPECT_EQ(vx::ReadProtectedSettings(Write("Name = x\n", 0644), ::getuid() + 1).state,
              vx::ProtectedSettings::State::Unsafe)
        << "another owner";
    EXPECT_EQ(vx::ReadProtectedSettings(dir, ::getuid()).state,
              vx::ProtectedSettings::State::Unsafe)
        << "not a regular file";
}

} // namespace
