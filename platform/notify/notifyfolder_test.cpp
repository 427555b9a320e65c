// The notification folders against another local user: a socket swapped for
// a symbolic link between its bind and anything done to it by path, folders
// that belong to somebody else, and notes that must stay with their user.
// Where the test runs as root (as CI does), the other user is "nobody"
// (65534), taken on by a forked child; otherwise the rival is a process of
// the same user, which can still swap sockets in a folder it may write.
#include "platform/notify/distributed.h"
#include "platform/notify/notify.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using vx::notify::DistributedNote;
using vx::notify::DistributedObserver;

constexpr uid_t kNobody = 65534;

bool Root() { return ::geteuid() == 0; }

mode_t ModeOf(const std::string& path)
{
    struct stat st
    {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Runs body in a child process as `uid` (when root) and returns its exit
// status, or -1 when it did not exit.
template <class Body> int AsUser(uid_t uid, Body body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (Root() && uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The rival: watches dir (and every folder made in it) and, as soon as a
// socket appears, renames it away and puts a link to target in its place.
// Runs until killed.
pid_t StartSwapper(const std::string& dir, const std::string& target, uid_t uid)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child != 0) {
        ::close(ready[1]);
        char byte = 0;
        const bool ok = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return ok ? child : -1;
    }
    if (Root() && uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
        ::_exit(100);
    const int in = ::inotify_init1(0);
    std::map<int, std::string> watched;
    watched[::inotify_add_watch(in, dir.c_str(), IN_CREATE)] = dir;
    (void)!::write(ready[1], "x", 1);
    alignas(inotify_event) char buf[8192];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        for (ssize_t off = 0; off < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
            off += ssize_t(sizeof(inotify_event) + e->len);
            if (!e->len || std::strncmp(e->name, "moved.", 6) == 0)
                continue;
            const std::string folder = watched[e->wd];
            const std::string path = folder + "/" + e->name;
            if (e->mask & IN_ISDIR) {
                watched[::inotify_add_watch(in, path.c_str(), IN_CREATE)] = path;
                continue;
            }
            struct stat st
            {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
                ::rename(path.c_str(), (folder + "/moved." + e->name).c_str()) == 0)
                (void)!::symlink(target.c_str(), path.c_str());
        }
    }
}

class NotifyFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/vxnf_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        ::chmod(m_root.c_str(), 0755); // "nobody" must reach the folders below
        m_secret = m_root + "/secret";
        std::ofstream(m_secret) << "a victim's private file";
        ASSERT_EQ(::chmod(m_secret.c_str(), 0600), 0);
    }
    void TearDown() override
    {
        if (m_swapper > 0) {
            ::kill(m_swapper, SIGKILL);
            ::waitpid(m_swapper, nullptr, 0);
        }
        ::unsetenv("VX_NOTIFY_DIR");
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // A notification folder of this mode, made by (and belonging to) uid.
    std::string Folder(const std::string& name, mode_t mode, uid_t uid)
    {
        const std::string dir = m_root + "/" + name;
        EXPECT_EQ(::mkdir(dir.c_str(), 0700), 0);
        EXPECT_EQ(::chmod(dir.c_str(), mode), 0);
        if (Root() && uid != ::geteuid()) {
            EXPECT_EQ(::chown(dir.c_str(), uid, uid), 0);
        }
        return dir;
    }
    // Starts and stops listeners of both kinds `rounds` times while the
    // rival swaps their sockets for links to the secret file; false as soon
    // as the file's mode has changed.
    bool ListenersKeepTheSecret(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            int token = 0;
            if (vx::notify::notify_register("race", &token, [](int) {}) == vx::notify::kStatusOk) {
                vx::notify::notify_cancel(token);
            }
            std::string error;
            DistributedObserver::Start([](const DistributedNote&) {}, &error).reset();
            if (ModeOf(m_secret) != 0600)
                return false;
        }
        return true;
    }

    std::string m_root, m_secret;
    pid_t m_swapper = -1;
};

TEST_F(NotifyFolder, ASocketSwappedForALinkNeverChangesTheLinkedFilesMode)
{
    // The rival may write the folder: here it is this user's own, so every
    // listener uses it, and only binding with the mode already on the socket
    // keeps the file safe.
    const std::string dir = Folder("notify", 0700, ::geteuid());
    ::setenv("VX_NOTIFY_DIR", dir.c_str(), 1);
    m_swapper = StartSwapper(dir, m_secret, ::geteuid());
    ASSERT_GT(m_swapper, 0);
    EXPECT_TRUE(ListenersKeepTheSecret(1000)) << "mode now " << std::oct << ModeOf(m_secret);
}

TEST_F(NotifyFolder, AFolderMadeByAnotherUserIsNotUsed)
{
    if (!Root())
        GTEST_SKIP() << "needs root to act as another user";
    // "nobody" made the folder first and swaps every socket that appears in it.
    const std::string dir = Folder("notify", 0777, kNobody);
    ::setenv("VX_NOTIFY_DIR", dir.c_str(), 1);
    m_swapper = StartSwapper(dir, m_secret, kNobody);
    ASSERT_GT(m_swapper, 0);
    EXPECT_TRUE(ListenersKeepTheSecret(1000)) << "mode now " << std::oct << ModeOf(m_secret);

    std::string why;
    EXPECT_EQ(vx::notify::RuntimeDir(&why), "");
    EXPECT_NE(why.find("belongs to user 65534"), std::string::npos) << why;
    int token = 0;
    EXPECT_EQ(vx::notify::notify_register("q", &token, [](int) {}), vx::notify::kStatusFailed);
    EXPECT_EQ(vx::notify::notify_post("q"), vx::notify::kStatusFailed);
}

TEST_F(NotifyFolder, JobStartNotesCrossUsersThroughARootFolder)
{
    // The system's folder: root's, sticky, open to all. The listener's socket
    // must take posts from the spooler's user whatever the listener's umask.
    // Without root, a folder of our own stands in.
    const std::string dir = Folder("notify", Root() ? 01777 : 0700, 0);
    ::setenv("VX_NOTIFY_DIR", dir.c_str(), 1);
    const mode_t oldMask = ::umask(077);
    std::mutex m;
    std::condition_variable cv;
    int hits = 0;
    int token = 0;
    const int rc = vx::notify::notify_register("Office", &token, [&](int) {
        std::lock_guard<std::mutex> lock(m);
        ++hits;
        cv.notify_all();
    });
    ::umask(oldMask);
    ASSERT_EQ(rc, vx::notify::kStatusOk);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(ModeOf(e.path()), 0666u) << e.path();
    EXPECT_EQ(AsUser(kNobody, [] { return vx::notify::notify_post("Office"); }), 0);
    {
        std::unique_lock<std::mutex> lock(m);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return hits == 1; }));
    }
    vx::notify::notify_cancel(token);
}

struct FolderCase
{
    const char* name;
    bool shared; // the job-start folder, else a user's own
    mode_t mode; // 0: a symbolic link to a good folder
    bool usable;
};

class FolderRule : public NotifyFolder, public ::testing::WithParamInterface<FolderCase>
{};

TEST_P(FolderRule, OnlyFoldersNobodyElseCanChangeAreUsed)
{
    const FolderCase& c = GetParam();
    std::string dir = m_root + "/notify";
    std::string path = c.shared ? dir : dir + "/user." + std::to_string(::geteuid());
    if (!c.shared) {
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    }
    if (c.mode == 0) {
        ASSERT_EQ(::mkdir((m_root + "/elsewhere").c_str(), c.shared ? 01777 : 0700), 0);
        ASSERT_EQ(::symlink((m_root + "/elsewhere").c_str(), path.c_str()), 0);
    } else {
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    }
    ::setenv("VX_NOTIFY_DIR", dir.c_str(), 1);
    std::string why;
    const std::string got =
        c.shared ? vx::notify::RuntimeDir(&why) : vx::notify::UserRuntimeDir(&why);
    EXPECT_EQ(got, c.usable ? path : "") << why;
    if (!c.usable) {
        EXPECT_NE(why.find(path), std::string::npos) << why;
    }
    std::string error;
    auto observer = DistributedObserver::Start([](const DistributedNote&) {}, &error);
    int token = 0;
    const int rc = vx::notify::notify_register("x", &token, [](int) {});
    if (c.shared) {
        EXPECT_EQ(rc == vx::notify::kStatusOk, c.usable);
        EXPECT_EQ(vx::notify::notify_post("x"),
                  c.usable ? vx::notify::kStatusOk : vx::notify::kStatusFailed);
    } else {
        EXPECT_EQ(observer != nullptr, c.usable) << error;
        EXPECT_EQ(vx::notify::PostDistributed("x", std::nullopt),
                  c.usable ? vx::notify::kStatusOk : vx::notify::kStatusFailed);
    }
    if (rc == vx::notify::kStatusOk)
        vx::notify::notify_cancel(token);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderRule,
    ::testing::Values(FolderCase{"SharedStickyOpenToAll", true, 01777, true},
                      FolderCase{"SharedOwnPrivate", true, 0700, true},
                      FolderCase{"SharedWritableByAllNotSticky", true, 0777, false},
                      FolderCase{"SharedWritableByGroupNotSticky", true, 0770, false},
                      FolderCase{"SharedLink", true, 0, false},
                      FolderCase{"UserPrivate", false, 0700, true},
                      FolderCase{"UserReadableByOthers", false, 0755, false},
                      FolderCase{"UserStickyOpenToAll", false, 01777, false},
                      FolderCase{"UserLink", false, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotifyFolder, AUsersFolderIsMadePrivate)
{
    const std::string dir = Folder("notify", 0755, ::geteuid());
    ::setenv("VX_NOTIFY_DIR", dir.c_str(), 1);
    const mode_t oldMask = ::umask(0);
    const std::string own = vx::notify::UserRuntimeDir();
    ::umask(oldMask);
    ASSERT_EQ(own, dir + "/user." + std::to_string(::geteuid()));
    EXPECT_EQ(ModeOf(own), 0700u);
    std::string error;
    auto observer = DistributedObserver::Start([](const DistributedNote&) {}, &error);
    ASSERT_TRUE(observer) << error;
    for (const auto& e : fs::directory_iterator(own))
        EXPECT_EQ(ModeOf(e.path()), 0600u) << e.path();
}

} // namespace
