/*
 * Checks PendingFile and the move functions in a fresh folder under /tmp for each test. Names()
 * lists what the folder really holds, temporary files included, so a test can tell a published
 * file from a leftover one, and Read() compares contents. The stale file test forks children that
 * stop in the middle of a file, since only a process that has really ended leaves what RemoveStale
 * looks for.
 */
#include "platform/io/pendingfile.h"

#include "platform/io/fileio.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class PendingFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/vxpf_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code form does not throw, so a failed cleanup does not fail the test.
        fs::remove_all(m_dir, ec);
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> out;
        // directory_iterator leaves out "." and ".." but reports names with a leading dot, which
        // the temporary files have.
        for (const auto& e : fs::directory_iterator(m_dir))
            out.insert(e.path().filename().string());
        return out;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string m_dir;
};

TEST_F(PendingFileTest, AppearsUnderItsNameOnlyWhenPublished)
{
    const std::string path = m_dir + "/page-001.bmp";
    vx::PendingFile f;
    ASSERT_TRUE(f.Create(path));
    ASSERT_TRUE(vx::WriteAll(f.fd(), "BM..", 4));
    const std::set<std::string> pending = Names();
    ASSERT_EQ(pending.size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means that the name
    // begins with this text.
    EXPECT_EQ(pending.begin()->rfind(".page-001.bmp." + std::to_string(::getpid()) + ".", 0), 0u)
        << *pending.begin();
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(f.Publish());
    EXPECT_EQ(Names(), std::set<std::string>{"page-001.bmp"});
    EXPECT_EQ(Read(path), "BM..");
    EXPECT_EQ(f.fd(), -1);
}

TEST_F(PendingFileTest, AnUnfinishedFileIsRemoved)
{
    {
        // The inner scope ends without Publish, so the destructor has to remove the file; below,
        // Discard does the same by hand.
        vx::PendingFile f;
        ASSERT_TRUE(f.Create(m_dir + "/page-001.bmp"));
        ASSERT_TRUE(vx::WriteAll(f.fd(), "half", 4));
    }
    EXPECT_TRUE(Names().empty());
    vx::PendingFile g;
    ASSERT_TRUE(g.Create(m_dir + "/page-002.bmp"));
    g.Discard();
    EXPECT_TRUE(Names().empty());
}

TEST_F(PendingFileTest, NeverReplacesAFileOrWritesThroughALink)
{
    const std::string existing = m_dir + "/page-001.bmp";
    std::ofstream(existing) << "earlier scan";
    vx::PendingFile f;
    // Create refuses at once, before it makes a temporary file, and f stays usable for the next
    // Create.
    EXPECT_FALSE(f.Create(existing));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Read(existing), "earlier scan");

    // A link planted at the name while the page is being written.
    const std::string target = m_dir + "/target";
    std::ofstream(target) << "someone's file";
    const std::string path = m_dir + "/page-002.bmp";
    ASSERT_TRUE(f.Create(path));
    ASSERT_TRUE(vx::WriteAll(f.fd(), "page", 4));
    // The link comes after Create has found the name free, so only the rename in Publish can
    // notice it.
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_FALSE(f.Publish());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Read(target), "someone's file");
    // The temporary file is gone after the failed Publish, while the link that took the name is
    // still there.
    EXPECT_EQ(Names(), (std::set<std::string>{"page-001.bmp", "page-002.bmp", "target"}));
}

// A move on one file system and a copy across them: the name is given only
// when nothing has it, the source goes only once the copy is whole.
TEST_F(PendingFileTest, AMoveNeverReplacesAndKeepsTheSourceWhenItFails)
{
    const std::string existing = m_dir + "/img-001.pdf";
    std::ofstream(existing) << "earlier scan";
    const std::string page = m_dir + "/cache.pdf";
    std::ofstream(page) << "merged pages";
    const std::string link = m_dir + "/img-002.pdf";
    // The link points to nothing, so a check that followed it would take the name for free; a
    // write through it would create "elsewhere".
    ASSERT_EQ(::symlink((m_dir + "/elsewhere").c_str(), link.c_str()), 0);

    using Move = int (*)(const std::string&, const std::string&);
    // Both functions meet both taken names, four attempts in all. MoveFileNoReplace gets EEXIST
    // from the rename, CopyAndRemove already from Create.
    for (const Move move : {&vx::MoveFileNoReplace, &vx::CopyAndRemove}) {
        for (const std::string& taken : {existing, link}) {
            errno = 0;
            EXPECT_EQ(move(page, taken), -1);
            EXPECT_EQ(errno, EEXIST);
        }
        EXPECT_EQ(Read(existing), "earlier scan");
        EXPECT_FALSE(fs::exists(m_dir + "/elsewhere"));
        EXPECT_EQ(Read(page), "merged pages");
    }
    EXPECT_EQ(vx::CopyAndRemove(page, m_dir + "/img-003.pdf"), 0);
    EXPECT_EQ(Read(m_dir + "/img-003.pdf"), "merged pages");
    EXPECT_EQ(vx::MoveFileNoReplace(m_dir + "/img-003.pdf", m_dir + "/img-004.pdf"), 0);
    // cache.pdf went after the copy and img-003.pdf was renamed, so of the moved page only
    // img-004.pdf is left.
    EXPECT_EQ(Names(), (std::set<std::string>{"img-001.pdf", "img-002.pdf", "img-004.pdf"}));
    EXPECT_EQ(Read(m_dir + "/img-004.pdf"), "merged pages");
    // Only regular files move: a link is not followed.
    EXPECT_EQ(vx::MoveFileNoReplace(link, m_dir + "/img-005.pdf"), -1);
    EXPECT_EQ(vx::CopyAndRemove(link, m_dir + "/img-005.pdf"), -1);
    EXPECT_FALSE(fs::exists(m_dir + "/img-005.pdf"));
}

TEST_F(PendingFileTest, AMoveAcrossFileSystemsCopiesTheWholeFile)
{
    // /dev/shm is a memory file system on Linux: a move from there copies.
    char shm[] = "/dev/shm/vxpf_XXXXXX";
    if (!::mkdtemp(shm))
        GTEST_SKIP() << "no /dev/shm";
    const std::string from = std::string(shm) + "/page.jpeg";
    // Larger than the 65536 byte buffer of CopyAndRemove and not a multiple of it, so the loop
    // makes four full passes and a last one of 37856 bytes.
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    std::ofstream(from, std::ios::binary) << bytes;
    const std::string to = m_dir + "/img-001.jpeg";
    EXPECT_EQ(vx::MoveFileNoReplace(from, to), 0);
    EXPECT_EQ(Read(to), bytes);
    EXPECT_FALSE(fs::exists(from));
    // No temporary file of the copy may remain beside the finished one.
    EXPECT_EQ(Names(), std::set<std::string>{"img-001.jpeg"});
    ::rmdir(shm);
}

TEST_F(PendingFileTest, WhatAKilledProcessLeftGoesWhatALiveOneWritesStays)
{
    // Two children begin a page each; one is killed, one lives on.
    auto begin = [&](const std::string& name) {
        // The pipe tells the parent when the child's file exists and has data, so the kill cannot
        // come too early.
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The endless pause keeps f in scope: its destructor does not run, and the lock lasts
            // until the process is killed.
            vx::PendingFile f;
            const bool ok = f.Create(m_dir + "/" + name) && vx::WriteAll(f.fd(), "half", 4);
            (void)!::write(fds[1], ok ? "y" : "n", 1);
            for (;;)
                ::pause();
        }
        ::close(fds[1]);
        char c = 0;
        EXPECT_EQ(::read(fds[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        ::close(fds[0]);
        return pid;
    };
    // The killed child is also waited for, because a zombie still answers kill(pid, 0) and its
    // file would count as in use.
    const pid_t killed = begin("page-001.bmp");
    const pid_t alive = begin("page-002.bmp");
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    // Created after both forks, so neither child has a copy of this descriptor and its lock.
    vx::PendingFile mine;
    ASSERT_TRUE(mine.Create(m_dir + "/page-003.bmp"));
    // Names that only look alike are somebody's own files.
    std::ofstream(m_dir + "/.notes." + std::to_string(killed)) << "mine";
    // PidOfTemporary returns 0 for both names: ".notes.4321" is too short, and this one lacks the
    // leading dot.
    std::ofstream(m_dir + "/page-004.bmp." + std::to_string(killed) + ".0123456789abcdef") << "x";
    // Two files of the children, our own and the two that look alike.
    ASSERT_EQ(Names().size(), 5u);

    // Only the killed child's file goes. The other child's pid still runs, and our own pid is
    // skipped.
    EXPECT_EQ(vx::PendingFile::RemoveStale(m_dir), 1);
    const std::set<std::string> left = Names();
    EXPECT_EQ(left.size(), 4u);
    for (const std::string& n : left)
        EXPECT_EQ(n.find(".page-001.bmp."), std::string::npos) << n;
    ::kill(alive, SIGKILL);
    ::waitpid(alive, nullptr, 0);
    EXPECT_EQ(vx::PendingFile::RemoveStale(m_dir), 1);
    // Our unfinished file came through both cleanups and can still be given its name.
    EXPECT_TRUE(mine.Publish());
}

} // namespace
