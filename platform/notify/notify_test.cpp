/*
 * Exercises registering, posting and cancelling against real sockets in a temporary folder. Most
 * deliveries are provoked by a spawned vx_notify_post, so the datagram crosses a process boundary,
 * and the handler reports back through a counter that the test thread waits on. Tests look at the
 * folder's contents to see which sockets exist. The last test leaves the folder variable unset and
 * checks the default location and its mode instead.
 */
#include "platform/notify/notify.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Counts deliveries and lets the test wait for the n-th.
struct Counter
{
    // Handlers run on a registration's own thread while the test thread reads, so both sides take
    // this lock.
    std::mutex mutex; // guards count
    std::condition_variable changed;
    int count = 0;
    void Hit()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        changed.notify_all();
    }
    // Returns at once when n deliveries have already happened, and false after ten seconds without
    // them. It means "at least n", so a test that cares about surplus calls also checks Get().
    bool WaitFor(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return count >= n; });
    }
    int Get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
};

// Gives each test an empty folder of its own. The folder is passed on through the environment,
// which is how a spawned poster finds the same sockets as the test.
class Notify : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name into this array, so it must be writable. The folder it
        // makes has mode 0700 and belongs to the caller.
        char tmpl[] = "/tmp/vxnt_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ::setenv("VX_NOTIFY_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        // rmdir removes only an empty folder, so sockets left by a test have to go first.
        for (const std::string& f : Files())
            ::unlink((dir_ + "/" + f).c_str());
        ::rmdir(dir_.c_str());
        ::unsetenv("VX_NOTIFY_DIR");
    }
    // Names come in directory order, unsorted. A folder that cannot be opened also gives an empty
    // list.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    out.push_back(e->d_name);
            ::closedir(d);
        }
        return out;
    }
    // Posts from another process, the way the print filter does.
    static int PostFromChild(const std::string& name)
    {
        // The tool is built beside this test program.
        char self[4096] = {};
        // readlink adds no terminator, and the result is cut to its length n. For "/b/notify_test"
        // the last slash is at 2, so the first 3 characters, "/b/", are kept and the tool's name
        // is appended.
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        std::string tool = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
        tool = tool.substr(0, tool.rfind('/') + 1) + "vx_notify_post";
        char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(name.c_str()), nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ) != 0)
            return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The tool's own exit status: 0 when posted, 1 when refused. -1 stands for a failed spawn
        // or a death by signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dir_;
};

TEST_F(Notify, PostFromAnotherProcessReachesTheRegistrant)
{
    Counter hits;
    int token = 0;
    // The handler holds hits by reference, so the registration must be cancelled before hits goes
    // out of scope.
    ASSERT_EQ(vx::notify::notify_register("Office Printer", &token, [&](int) { hits.Hit(); }),
              vx::notify::kStatusOk);
    ASSERT_EQ(PostFromChild("Office Printer"), 0);
    EXPECT_TRUE(hits.WaitFor(1));
    EXPECT_EQ(vx::notify::notify_cancel(token), vx::notify::kStatusOk);
}

TEST_F(Notify, OtherNamesAndForeignDatagramsAreNotDelivered)
{
    Counter a;
    int token = 0;
    ASSERT_EQ(vx::notify::notify_register("queue-a", &token, [&](int) { a.Hit(); }), 0);
    // A datagram with another text straight into our socket (a hash twin).
    const std::vector<std::string> files = Files();
    // With exactly one socket in the folder, files[0] must be the listener's.
    ASSERT_EQ(files.size(), 1u);
    const int s = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir_ + "/" + files[0];
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_GT(::sendto(s, "intruder", 8, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
    ASSERT_EQ(PostFromChild("queue-b"), 0);
    ASSERT_EQ(PostFromChild("queue-a"), 0); // datagrams to one socket stay in order
    ASSERT_TRUE(a.WaitFor(1));
    EXPECT_EQ(a.Get(), 1);
    vx::notify::notify_cancel(token);
}

TEST_F(Notify, EveryRegistrantOfANameIsWoken)
{
    Counter one, two;
    int t1 = 0, t2 = 0;
    ASSERT_EQ(vx::notify::notify_register("shared", &t1, [&](int) { one.Hit(); }), 0);
    ASSERT_EQ(vx::notify::notify_register("shared", &t2, [&](int) { two.Hit(); }), 0);
    // Two registrations of one name in one process stay separate, each cancelled by its own token.
    EXPECT_NE(t1, t2);
    ASSERT_EQ(PostFromChild("shared"), 0);
    EXPECT_TRUE(one.WaitFor(1));
    EXPECT_TRUE(two.WaitFor(1));
    vx::notify::notify_cancel(t1);
    vx::notify::notify_cancel(t2);
}

TEST_F(Notify, CancelRemovesTheSocketAndStopsDelivery)
{
    Counter hits;
    int token = 0;
    ASSERT_EQ(vx::notify::notify_register("gone", &token, [&](int) { hits.Hit(); }), 0);
    EXPECT_EQ(Files().size(), 1u);
    EXPECT_EQ(vx::notify::notify_cancel(token), 0);
    EXPECT_TRUE(Files().empty());
    // A token is good for one cancel; the second is refused.
    EXPECT_EQ(vx::notify::notify_cancel(token), vx::notify::kStatusBadToken);
    EXPECT_EQ(vx::notify::notify_post("gone"), vx::notify::kStatusOk);
    // No wait is needed: cancelling had ended delivery before the post was made.
    EXPECT_EQ(hits.Get(), 0);
}

TEST_F(Notify, SocketOfAnEndedProcessIsRemovedByThePoster)
{
    // A child registers and is killed without cancelling: its socket is left behind.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit runs no destructors or exit handlers, so nothing in the child removes the socket file.
    if (pid == 0) {
        int token = 0;
        vx::notify::notify_register("stale", &token, [](int) {});
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child has been reaped, so its descriptor is closed but the file remains. Sending to it
    // now fails with ECONNREFUSED, the case in which SendDatagram unlinks the socket.
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_EQ(vx::notify::notify_post("stale"), vx::notify::kStatusOk);
    EXPECT_TRUE(Files().empty());
}

TEST_F(Notify, InvalidNamesAreRefused)
{
    int token = 0;
    EXPECT_EQ(vx::notify::notify_post(nullptr), vx::notify::kStatusInvalidName);
    EXPECT_EQ(vx::notify::notify_post(""), vx::notify::kStatusInvalidName);
    EXPECT_EQ(vx::notify::notify_post(std::string(2000, 'x').c_str()),
              vx::notify::kStatusInvalidName);
    EXPECT_EQ(vx::notify::notify_register("", &token, [](int) {}), vx::notify::kStatusInvalidName);
    // A name with slashes stays a name: the file is named by its hash.
    Counter hits;
    ASSERT_EQ(vx::notify::notify_register("../../etc/x", &token, [&](int) { hits.Hit(); }), 0);
    for (const std::string& f : Files())
        EXPECT_EQ(f.find('/'), std::string::npos);
    ASSERT_EQ(PostFromChild("../../etc/x"), 0);
    EXPECT_TRUE(hits.WaitFor(1));
    vx::notify::notify_cancel(token);
}

// Uses no fixture, because Notify would set VX_NOTIFY_DIR and hide the default.
TEST(NotifyDir, FollowsTheRootWhenNotSetAndIsShared)
{
    char tmpl[] = "/tmp/vxnr_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    ::unsetenv("VX_NOTIFY_DIR");
    ::setenv("VX_ROOT", tmpl, 1);
    // The root is read once per process; this test sets it before anything reads it.
    const std::string dir = vx::notify::RuntimeDir();
    EXPECT_EQ(dir, std::string(tmpl) + "/tmp/.vx-notify");
    struct stat st
    {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The mask drops the file type and keeps the sticky bit. Under a umask of 022 a bare mkdir
    // would leave 01755, so this also shows that the mode is set regardless of the umask.
    EXPECT_EQ(st.st_mode & 07777, 01777u);
    ::rmdir(dir.c_str());
    ::rmdir((std::string(tmpl) + "/tmp").c_str());
    ::rmdir(tmpl);
}

} // namespace
