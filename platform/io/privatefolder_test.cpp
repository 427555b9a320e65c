/*
 * Checks which folders the cleanup removes and which it must leave, in a fresh folder under /tmp
 * for each test. FolderOfAChild forks a process that makes a real private folder and then sleeps,
 * so a test can end it with SIGKILL and see what the next MakePrivateFolder or RemoveStaleFolders
 * does. The other tests build folders and links by hand, under the pid of a child that has already
 * ended or in a plain tree.
 */
#include "platform/io/privatefolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class PrivateFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/vxpv_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // A child makes a folder with a page file in it, tells its path and waits
    // to be killed.
    std::string FolderOfAChild(pid_t* pid)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        *pid = ::fork();
        if (*pid == 0) {
            // f stays in scope during the endless pause, so the child holds the folder's lock
            // until it is killed.
            vx::PrivateFolder f = vx::MakePrivateFolder(m_dir, "vxscan");
            std::ofstream(f.path + "/page-1.raw") << "page data";
            // The newline marks the end of the path for the parent, which reads byte by byte; by
            // then the page file is written.
            const std::string line = f.path + "\n";
            (void)!::write(fds[1], line.data(), line.size());
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        // The parent has closed its write end, so if the child dies early the loop ends at the end
        // of file instead of hanging.
        std::string path;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            path += c;
        ::close(fds[0]);
        return path;
    }
    std::string m_dir;
};

TEST_F(PrivateFolderTest, AKilledProcessesFolderGoesAtTheNextStartALiveOnesStays)
{
    pid_t killed = 0, alive = 0;
    const std::string gone = FolderOfAChild(&killed);
    const std::string kept = FolderOfAChild(&alive);
    ASSERT_TRUE(fs::exists(gone + "/page-1.raw"));
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);

    // Making a folder cleans up first, so this one call has to remove the killed child's folder
    // and keep the living one's.
    vx::PrivateFolder mine = vx::MakePrivateFolder(m_dir, "vxscan");
    ASSERT_FALSE(mine.path.empty());
    EXPECT_EQ(fs::path(mine.path).filename().string().rfind(
                  "vxscan." + std::to_string(::getpid()) + ".", 0),
              0u);
    struct stat st
    {};
    ASSERT_EQ(::stat(mine.path.c_str(), &st), 0);
    // The mask keeps the permission bits only; mkdtemp gives 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(kept + "/page-1.raw"));
    // Another kind of folder is none of its business.
    ::kill(alive, SIGKILL);
    ::waitpid(alive, nullptr, 0);
    EXPECT_EQ(vx::RemoveStaleFolders(m_dir, "scanpool"), 0);
    EXPECT_TRUE(fs::exists(kept));
    // The second child is dead and reaped now, so its folder counts. Ours has the same prefix but
    // is skipped for its pid.
    EXPECT_EQ(vx::RemoveStaleFolders(m_dir, "vxscan"), 1);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(mine.path)) << "our own folder stays";
}

TEST_F(PrivateFolderTest, LinksHeldFoldersAndOtherUsersFoldersStay)
{
    // A pid that has ended.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for, so its pid no longer exists and the names below pass the pid
    // check. What keeps each entry must be a later check.
    const std::string dead = std::to_string(child);

    // A link with a stale folder's name: neither it nor what it points at goes.
    const std::string target = m_dir + "/precious";
    fs::create_directory(target);
    std::ofstream(target + "/file") << "keep";
    const std::string link = m_dir + "/vxscan." + dead + ".AAAAAA";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // A folder whose lock is held (its process lives in another pid namespace).
    const std::string held = m_dir + "/vxscan." + dead + ".BBBBBB";
    fs::create_directory(held);
    // flock belongs to the opened file, not to the process, so the cleanup's own open of this
    // folder is refused the lock even within one process.
    vx::UniqueFd lock(::open(held.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
    // Another user's stale folder.
    const std::string foreign = m_dir + "/vxscan." + dead + ".CCCCCC";
    fs::create_directory(foreign);
    // Only root can give a folder away. For other users it stays their own and the cleanup may
    // remove it, so the checks on it and on the count below run only as root.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }

    const int removed = vx::RemoveStaleFolders(m_dir, "vxscan");
    EXPECT_TRUE(fs::exists(target + "/file"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(held));
    if (::geteuid() == 0) {
        EXPECT_TRUE(fs::exists(foreign));
        EXPECT_EQ(removed, 0);
    }
}

TEST_F(PrivateFolderTest, RemoveTreeRemovesLinksNotTheirTargets)
{
    const std::string target = m_dir + "/precious";
    fs::create_directory(target);
    std::ofstream(target + "/file") << "keep";
    const std::string tree = m_dir + "/tree";
    fs::create_directories(tree + "/sub/deeper");
    std::ofstream(tree + "/sub/deeper/page") << "x";
    // The link lies two levels down, so RemoveTree meets it while calling itself for "sub" and
    // must unlink it without entering "precious".
    ASSERT_EQ(::symlink(target.c_str(), (tree + "/sub/link").c_str()), 0);
    EXPECT_TRUE(vx::RemoveTree(tree));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(target + "/file"));
}

} // namespace
