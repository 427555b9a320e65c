#include "platform/paths/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PathsUnderRoot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vxpaths.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        vx::paths::SetRoot(m_root + "/");
    }
    void TearDown() override
    {
        vx::paths::SetRoot("");
        std::system(("rm -rf '" + m_root + "'").c_str());
    }
    std::string m_root;
};

bool IsDir(const std::string& p)
{
    struct stat st
    {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(PathsUnderRoot, EveryPlaceLiesUnderTheRootAndExists)
{
    EXPECT_EQ(vx::paths::Root(), m_root); // trailing slash dropped
    EXPECT_EQ(vx::paths::InRoot("/tmp/x.locker"), m_root + "/tmp/x.locker");
    for (const std::string& dir : {vx::paths::TempDir(), vx::paths::UserTempDir(),
                                   vx::paths::PreferencesDir(), vx::paths::DocumentsDir()}) {
        EXPECT_EQ(dir.rfind(m_root + "/", 0), 0u) << dir;
        EXPECT_TRUE(IsDir(dir)) << dir;
    }
    EXPECT_EQ(vx::paths::PreferencesDir(), m_root + "/home/Library/Preferences");
}

TEST_F(PathsUnderRoot, MakeDirsRefusesAPathThroughAFile)
{
    const std::string file = m_root + "/plain";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(vx::paths::MakeDirs(file + "/sub"));
    EXPECT_TRUE(vx::paths::MakeDirs(m_root + "/a/b/c"));
}

TEST(PathsWithoutRoot, TheRealFoldersAreUsed)
{
    vx::paths::SetRoot("");
    EXPECT_EQ(vx::paths::TempDir(), "/tmp");
    EXPECT_EQ(vx::paths::InRoot("/tmp/a"), "/tmp/a");
}

} // namespace
