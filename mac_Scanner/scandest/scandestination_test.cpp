/*
 * Tests the settings reader and the path helpers against real files in a throwaway home folder.
 * SetUp points vx::paths at a fresh temporary root, so that HomeDir and the paths built on it land
 * there and not in the home folder of whoever runs the tests. The table tests go through their
 * rows in one loop and name the row in the failure text.
 */
#include "mac_Scanner/scandest/scandestination.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/paths/paths.h"

namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends and the reader
// sees the full file. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string XmlPlist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

class ScanDestination : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/scandest_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        // The root has to be set before HomeDir and ScanDestinationFile are asked, as both answers
        // are kept in members for the whole test.
        vx::paths::SetRoot(m_root);
        m_home = vx::paths::HomeDir();
        m_file = ScanDestinationFile();
        ASSERT_TRUE(vx::paths::MakeDirs(m_home + "/Library/Preferences"));
    }
    void TearDown() override
    {
        vx::paths::SetRoot("");
        std::system(("rm -rf '" + m_root + "'").c_str());
    }

    std::string m_root, m_home, m_file;
};

TEST_F(ScanDestination, TheFileLiesInTheUsersPreferences)
{
    EXPECT_EQ(m_file, m_home + "/Library/Preferences/com.varnix.ScanDesk.qd7176.plist");
    EXPECT_EQ(ScanDestinationFile("Library/Preferences/x.plist"),
              m_home + "/Library/Preferences/x.plist");
}

TEST_F(ScanDestination, KeysReadWithTheirDefaults)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string dest;
        bool openImage, openFolder;
    };
    // In FlagsAsNumbersAndTexts the integer 3 is no text, so DestPath keeps its default, while "
    // YES" is on after its blank and 0 is off. In OtherTypesKeepTheDefaults the flags cannot be
    // read at all, so OpenImageFolder stays on. CutShort ends after 150 bytes, inside the opening
    // plist tag and before any key.
    const Case cases[] = {
        {"NoFile", "", "~/Desktop", false, true},
        {"AllKeys",
         XmlPlist("<dict><key>DestPath</key><string>/srv/scans</string>"
                  "<key>OpenImage</key><true/><key>OpenImageFolder</key><false/></dict>"),
         "/srv/scans", true, false},
        {"OnlyTheFolder", XmlPlist("<dict><key>DestPath</key><string>~/Scans</string></dict>"),
         "~/Scans", false, true},
        {"FlagsAsNumbersAndTexts",
         XmlPlist("<dict><key>DestPath</key><integer>3</integer>"
                  "<key>OpenImage</key><string> YES</string>"
                  "<key>OpenImageFolder</key><integer>0</integer></dict>"),
         "~/Desktop", true, false},
        {"TextsThatAreNotOn",
         XmlPlist("<dict><key>OpenImage</key><string>no</string>"
                  "<key>OpenImageFolder</key><string>000</string></dict>"),
         "~/Desktop", false, false},
        {"OtherTypesKeepTheDefaults",
         XmlPlist("<dict><key>OpenImage</key><array/>"
                  "<key>OpenImageFolder</key><dict/></dict>"),
         "~/Desktop", false, true},
        {"RealNumbers", XmlPlist("<dict><key>OpenImage</key><real>0.5</real></dict>"), "~/Desktop",
         true, true},
        {"NotADictionary", XmlPlist("<array><string>/srv</string></array>"), "~/Desktop", false,
         true},
        {"NotAPlist", "DestPath=/srv/scans\n", "~/Desktop", false, true},
        {"CutShort",
         XmlPlist("<dict><key>DestPath</key><string>/srv</string></dict>").substr(0, 150),
         "~/Desktop", false, true},
    };
    for (const Case& c : cases) {
        ::unlink(m_file.c_str());
        // The previous row's file has just been unlinked, so a row with empty bytes meets a
        // missing file and not old contents.
        if (!c.bytes.empty())
            WriteFile(m_file, c.bytes);
        const ScanDestinationSettings s = ReadScanDestinationSettings(m_file);
        EXPECT_EQ(s.destPath, c.dest) << c.name;
        EXPECT_EQ(s.openImage, c.openImage) << c.name;
        EXPECT_EQ(s.openImageFolder, c.openFolder) << c.name;
    }
}

TEST_F(ScanDestination, BinaryPlistIsReadToo)
{
    plist_t dict = plist_new_dict();
    // The dictionary takes over the nodes put into it; the one plist_free below releases them all.
    plist_dict_set_item(dict, "DestPath", plist_new_string("/srv/ünïcode scans"));
    plist_dict_set_item(dict, "OpenImage", plist_new_bool(1));
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(dict, &bin, &length);
    plist_free(dict);
    ASSERT_NE(bin, nullptr);
    // The length is passed because a binary property list may hold zero bytes, at which a plain C
    // string would end.
    WriteFile(m_file, std::string(bin, length));
    std::free(bin);
    const ScanDestinationSettings s = ReadScanDestinationSettings(m_file);
    EXPECT_EQ(s.destPath, "/srv/ünïcode scans");
    EXPECT_TRUE(s.openImage);
    EXPECT_TRUE(s.openImageFolder);
}

TEST_F(ScanDestination, AFifoOrFolderAtThePathGivesTheDefaultsWithoutWaiting)
{
    // Nobody opens the FIFO for writing, so a blocking open in the reader would hang the test here
    // rather than fail it.
    ASSERT_EQ(::mkfifo(m_file.c_str(), 0600), 0);
    EXPECT_EQ(ReadScanDestinationSettings(m_file).destPath, "~/Desktop");
    ::unlink(m_file.c_str());
    // A folder can be opened for reading; it is the regular-file test that rejects it.
    ASSERT_TRUE(vx::paths::MakeDirs(m_file));
    EXPECT_EQ(ReadScanDestinationSettings(m_file).destPath, "~/Desktop");
}

TEST_F(ScanDestination, TildeAndTheDesktopExpand)
{
    // The session's desktop folder has another name here.
    ASSERT_TRUE(vx::paths::MakeDirs(m_home + "/.config"));
    WriteFile(m_home + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    struct Case
    {
        const char* dest;
        std::string folder;
    };
    // "~/Desktops" only shares its first letters with the desktop and must not go to Bureau. "/"
    // must survive the removal of trailing slashes, and "" must stay empty rather than become the
    // home folder.
    const Case cases[] = {
        {"~/Desktop", m_home + "/Bureau"},
        {"~/Desktop/", m_home + "/Bureau"},
        {"~/Desktop/scans", m_home + "/Bureau/scans"},
        {"~/Desktops", m_home + "/Desktops"},
        {"~", m_home},
        {"~/Scans", m_home + "/Scans"},
        {"/srv/scans/", "/srv/scans"},
        {"/", "/"},
        {"Scans", m_home + "/Scans"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandDestination(c.dest), c.folder) << c.dest;
}

TEST_F(ScanDestination, OnlyAWritableFolderIsUsable)
{
    const std::string folder = m_root + "/scans";
    ASSERT_TRUE(vx::paths::MakeDirs(folder));
    EXPECT_TRUE(IsUsableDestination(folder));
    ASSERT_EQ(::symlink(folder.c_str(), (m_root + "/link").c_str()), 0);
    EXPECT_TRUE(IsUsableDestination(m_root + "/link"));
    WriteFile(m_root + "/file", "x");
    EXPECT_FALSE(IsUsableDestination(m_root + "/file"));
    EXPECT_FALSE(IsUsableDestination(m_root + "/absent"));
    EXPECT_FALSE(IsUsableDestination(""));
    if (::geteuid() != 0) { // root writes anywhere
        ::chmod(folder.c_str(), 0555);
        // Mode 0555 still lets the folder be entered, so the refusal comes from the write
        // permission alone.
        EXPECT_FALSE(IsUsableDestination(folder));
        ::chmod(folder.c_str(), 0755);
    }
}

} // namespace
