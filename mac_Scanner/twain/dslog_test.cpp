// The debug log: off unless asked for, private to the user, capped in size,
// never on the host's standard output; and the private folder it lives in.
#include "mac_Scanner/twain/dslog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "mac_Scanner/twain/dsprivate.h"
#include "mac_Scanner/twain/twaintest_util.h"
#include "platform/twain/twain.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// lstat looks at the name itself, so a link counts as existing even when its target does not.
bool Exists(const std::string& path)
{
    struct stat st
    {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The switch and the limit are process-wide, so each test puts them back to off and the default
// before the base class takes down its folder.
class DebugLog : public twaintest::PrivateRoot
{
protected:
    void TearDown() override
    {
        SetDebugLogForTesting(false);
        PrivateRoot::TearDown();
    }
};

TEST_F(DebugLog, OffUnlessAskedFor)
{
    // An explicit off also settles the decision, so a variable set in the environment of the test
    // run cannot turn the log on.
    SetDebugLogForTesting(false);
    DS_LogText("getDSToken prefsPath=%s, locationID=%d\n", "x", 7176);
    EXPECT_FALSE(Exists(DebugLogPath()));
}

TEST_F(DebugLog, WrittenToAPrivateFileAndNotToStandardOutput)
{
    SetDebugLogForTesting(true);
    // Standard output goes to a file for the duration of the call.
    const std::string captured = m_root + "/stdout.txt";
    // Text still buffered from earlier output would otherwise land in the captured file and fail
    // the comparison.
    std::fflush(stdout);
    // Descriptor 1 itself is redirected, so a direct write to it would be caught as well as one
    // through stdio.
    const int saved = ::dup(1);
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(::dup2(file, 1), 0);
    DS_LogText("getDSToken prefsPath=%s, locationID=%d\n", "/p", 7176);
    DS_LogText("second line\n");
    // Brings out whatever the calls may have left in the stdio buffer while descriptor 1 still
    // leads to the captured file.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(file);
    EXPECT_EQ(ReadAll(captured), "");

    const std::string path = DebugLogPath();
    EXPECT_EQ(path, m_root + "/tmp/vxtwain-" + std::to_string(::geteuid()) + "/Debug.log");
    EXPECT_EQ(ReadAll(path), "getDSToken prefsPath=/p, locationID=7176\nsecond line\n");
    struct stat st
    {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.substr(0, path.rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DebugLog, ALongTextIsCutTo1019Characters)
{
    SetDebugLogForTesting(true);
    DS_LogText("%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(ReadAll(DebugLogPath()).size(), 1019u);
}

TEST_F(DebugLog, PastItsLimitTheLogStartsAgainKeepingOneOlderFile)
{
    SetDebugLogForTesting(true, 100);
    const std::string line(40, 'a');
    for (int i = 0; i < 3; ++i)
        DS_LogText("%s\n", line.c_str()); // 41 bytes each: the third passes 100
    const std::string path = DebugLogPath();
    // Two lines make 82 bytes; the third would make 123, so the 82 are renamed and the new file
    // starts with 41.
    EXPECT_EQ(ReadAll(path + ".1").size(), 82u);
    EXPECT_EQ(ReadAll(path).size(), 41u);
    for (int i = 0; i < 3; ++i)
        DS_LogText("%s\n", line.c_str()); // 82, then a new file again: 41, 82
    // The same size as before but other lines: the second rename replaced the first older file.
    EXPECT_EQ(ReadAll(path + ".1").size(), 82u);
    EXPECT_EQ(ReadAll(path).size(), 82u);
}

TEST_F(DebugLog, ALinkInTheLogsPlaceIsNotFollowed)
{
    SetDebugLogForTesting(true);
    const std::string target = m_root + "/target.txt";
    twaintest::WriteFile(target, "keep");
    // DebugLogPath has made the folder by now, so the link can be placed in it. The exclusive open
    // then meets EEXIST and the second open refuses the link, which leaves the target untouched.
    ASSERT_EQ(::symlink(target.c_str(), DebugLogPath().c_str()), 0);
    DS_LogText("never here\n");
    EXPECT_EQ(ReadAll(target), "keep");
}

TEST_F(DebugLog, ThePrivateFolderIsRefusedWhenALinkHoldsItsName)
{
    const std::string name = m_root + "/tmp/vxtwain-" + std::to_string(::geteuid());
    ASSERT_TRUE(twaintest::MakeDirs(m_root + "/tmp"));
    // The link's target is an ordinary folder of the same user, so the link alone is the ground
    // for refusal.
    ASSERT_TRUE(twaintest::MakeDirs(m_root + "/open"));
    ASSERT_EQ(::symlink((m_root + "/open").c_str(), name.c_str()), 0);
    EXPECT_EQ(DataSourcePrivateFolder(), "");
    SetDebugLogForTesting(true);
    DS_LogText("nowhere\n");
    EXPECT_FALSE(Exists(m_root + "/open/Debug.log"));
}

TEST_F(DebugLog, AWiderPrivateFolderOfOursIsNarrowed)
{
    const std::string name = m_root + "/tmp/vxtwain-" + std::to_string(::geteuid());
    ASSERT_TRUE(twaintest::MakeDirs(name));
    // Set by chmod because the umask would take bits away from a mode given at creation.
    ASSERT_EQ(::chmod(name.c_str(), 0777), 0);
    EXPECT_EQ(DataSourcePrivateFolder(), name);
    struct stat st
    {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DebugLog, TripletsAndResultsWithTheDisplayNamesOfTheBundle)
{
    SetDebugLogForTesting(true);
    const std::string names = m_root + "/DSString.plist";
    // Messages and Condition have no table here, so message 0x0001 and condition 6 are expected
    // below without a name.
    twaintest::WriteFile(names, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>DataGroup</key><dict><key>1</key><string>DG_CONTROL</string></dict>
<key>Attribute</key><dict><key>0x0001</key><string>DAT_CAPABILITY</string></dict>
<key>Capabilities</key><dict><key>0x0101</key><string>ICAP_PIXELTYPE</string></dict>
<key>Result</key><dict><key>1</key><string>TWRC_FAILURE</string></dict>
</dict></plist>)");
    DS_DebugInitialize(names);
    const std::string banner = ReadAll(DebugLogPath());
    EXPECT_EQ(banner.find(std::string(65, '*') + "\nTWAIN mach-o DS Debug Log - "), 0u);
    // The last 66 bytes are 65 stars and the line end. The time of day in between changes from run
    // to run and is not compared.
    EXPECT_EQ(banner.substr(banner.size() - 66), std::string(65, '*') + "\n");
    // Removing the file leaves just the triplet and the result for the comparison below; the next
    // text makes a new file, as none is kept open.
    ASSERT_EQ(::unlink(DebugLogPath().c_str()), 0);

    TW_CAPABILITY cap{};
    cap.Cap = ICAP_PIXELTYPE;
    DS_LogTriplet(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap);
    DS_LogTriplet(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, nullptr); // too frequent to log
    DS_LogResult(TWRC_SUCCESS, 0);
    DS_LogResult(TWRC_NOTDSEVENT, 0);
    DS_LogResult(TWRC_FAILURE, TWCC_BADCAP);
    // The two spaces before each bracket are the one that ends the label and the one DS_LogValue
    // adds.
    EXPECT_EQ(ReadAll(DebugLogPath()), "     group :  [1] - DG_CONTROL\n"
                                       " attribute :  [0x0001] - DAT_CAPABILITY\n"
                                       "   message :  [0x0001]\n"
                                       "capability :  [0x0101] - ICAP_PIXELTYPE\n"
                                       "\n"
                                       "    result :  [1] - TWRC_FAILURE\n"
                                       " Condition :  [6]\n"
                                       "\n");
}

} // namespace
