/*
 * Checks where each folder lands with and without a root, and that a runtime folder is handed out
 * only while it is private. Tests on the fixture get a fresh folder as root and lose it
 * afterwards; the others clear the root and work in the real "/tmp". Root and environment
 * variables belong to the whole process, so a test that changes them also has to put them back.
 */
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
        // Left set, the root would carry over into whichever test runs next and point it at a
        // deleted folder.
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
        // A match at position 0 makes this a prefix test, and the added slash keeps a sibling such
        // as "<root>2/tmp" from passing.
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
    // A path component that is a regular file makes mkdir fail for every user, so this also holds
    // when the tests run as the superuser.
    EXPECT_FALSE(vx::paths::MakeDirs(file + "/sub"));
    EXPECT_TRUE(vx::paths::MakeDirs(m_root + "/a/b/c"));
}

TEST_F(PathsUnderRoot, StateAndRuntimeFoldersLieUnderTheRoot)
{
    ::setenv("XDG_STATE_HOME", "/elsewhere/state", 1);
    ::setenv("XDG_RUNTIME_DIR", "/elsewhere/run", 1);
    // Both variables name places outside the root, so a match shows that the root takes precedence
    // over them.
    EXPECT_EQ(vx::paths::StateDir(), m_root + "/home/.local/state");
    const std::string run = vx::paths::UserRuntimeDir();
    EXPECT_EQ(run, m_root + "/run/user/" + std::to_string(::getuid()));
    struct stat st
    {};
    ASSERT_EQ(::stat(run.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A runtime folder others may enter is never handed out.
    ASSERT_EQ(::chmod(run.c_str(), 0755), 0);
    EXPECT_EQ(vx::paths::UserRuntimeDir(), "");
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(PathsWithoutRoot, RuntimeFolderOfTheSessionOnlyWhenPrivate)
{
    vx::paths::SetRoot("");
    char pattern[] = "/tmp/vxrun.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string session = pattern;
    ASSERT_EQ(::chmod(session.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", (session + "/").c_str(), 1);
    // The variable was set with a trailing slash; the result must come back without it.
    EXPECT_EQ(vx::paths::UserRuntimeDir(), session);
    ::setenv("XDG_STATE_HOME", (session + "/state").c_str(), 1);
    EXPECT_EQ(vx::paths::StateDir(), session + "/state");
    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(vx::paths::StateDir(), vx::paths::HomeDir() + "/.local/state");
    // Open to others: the own folder below /tmp instead, private.
    ASSERT_EQ(::chmod(session.c_str(), 0755), 0);
    const std::string own = vx::paths::UserRuntimeDir();
    EXPECT_EQ(own, "/tmp/vx-runtime-" + std::to_string(::getuid()));
    struct stat st
    {};
    // lstat does not follow links, so a link at this name in the shared folder would fail the
    // S_ISDIR check.
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_STATE_HOME");
    ::rmdir(session.c_str());
}

TEST(PathsWithoutRoot, TheRealFoldersAreUsed)
{
    vx::paths::SetRoot("");
    EXPECT_EQ(vx::paths::TempDir(), "/tmp");
    EXPECT_EQ(vx::paths::InRoot("/tmp/a"), "/tmp/a");
}

} // namespace
