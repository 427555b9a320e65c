/*
 * Posts distributed notes to a real observer in a temporary folder and checks what arrives. The
 * handler, on the observer's thread, appends to a list under a mutex, and the test thread waits on
 * a condition variable until enough notes are there. One case starts the test program again as a
 * different user to show that its notes stay out of our folder.
 */
#include "platform/notify/distributed.h"
#include "platform/notify/notify.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

using vx::notify::DistributedNote;
using vx::notify::DistributedObserver;
using vx::notify::PostDistributed;

class Distributed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of one another's folder.
        dir = std::filesystem::temp_directory_path() / ("distnotify-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("VX_NOTIFY_DIR", dir.c_str(), 1);
        std::string error;
        observer = DistributedObserver::Start(
            [this](const DistributedNote& n) {
                std::lock_guard<std::mutex> lock(mutex);
                notes.push_back(n);
                cv.notify_all();
            },
            &error);
        ASSERT_TRUE(observer) << error;
    }
    void TearDown() override
    {
        // Goes first: it joins the thread that writes to notes, and the socket is removed while
        // its folder still exists.
        observer.reset();
        ::unsetenv("VX_NOTIFY_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also covers notes that came before the wait began. After five seconds
        // without enough of them the result is false, so a lost note fails the test instead of
        // hanging it.
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return notes.size() >= count; });
    }

    std::filesystem::path dir;
    std::unique_ptr<DistributedObserver> observer;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<DistributedNote> notes;
};

TEST_F(Distributed, NameObjectAndSender)
{
    ASSERT_EQ(PostDistributed("com.example.a", std::string("{\"k\":1}")), vx::notify::kStatusOk);
    ASSERT_EQ(PostDistributed("com.example.b", std::nullopt), vx::notify::kStatusOk);
    // An empty object, against no object in the post before: the two must arrive as different
    // things.
    ASSERT_EQ(PostDistributed("com.example.c", std::string()), vx::notify::kStatusOk);
    ASSERT_TRUE(WaitFor(3));
    // WaitFor() gave up its lock on return, and the observer's thread is still running.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(notes[0].name, "com.example.a");
    EXPECT_EQ(notes[0].object, std::optional<std::string>("{\"k\":1}"));
    EXPECT_EQ(notes[0].senderUid, ::getuid());
    EXPECT_EQ(notes[0].senderPid, ::getpid());
    EXPECT_FALSE(notes[1].object) << "no object is not an empty one";
    EXPECT_EQ(notes[2].object, std::optional<std::string>(""));
}

TEST_F(Distributed, RejectsBadNotes)
{
    EXPECT_EQ(PostDistributed("", std::nullopt), vx::notify::kStatusInvalidName);
    // One byte over the largest object is enough to be refused.
    EXPECT_EQ(PostDistributed("x", std::string(vx::notify::kMaxDistributedObject + 1, 'a')),
              vx::notify::kStatusInvalidName);
}

// The other user's side of AnotherUsersNoteNeverReachesUs: run only in the
// child that test starts (a fresh process, since a fork of this threaded one
// may only exec).
TEST(DistributedOtherUser, PostsAsItself)
{
    if (std::getenv("VX_DIST_OTHER_USER") == nullptr)
        GTEST_SKIP() << "runs only as the other user's process";
    std::string error;
    // Starting an observer makes this user's own folder, so the post below has a socket to go to.
    auto own = DistributedObserver::Start([](const DistributedNote&) {}, &error);
    ASSERT_TRUE(own) << error;
    EXPECT_EQ(PostDistributed("com.example.other", std::string("x")), 0);
}

TEST_F(Distributed, AnotherUsersNoteNeverReachesUs)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to post as another user";
    // Every user may keep a folder here; each posts into its own only.
    ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
    // Everything the child needs is made before the fork: between fork and
    // exec the child of a threaded process may only make async-signal-safe
    // calls.
    const std::string notifyDir = "VX_NOTIFY_DIR=" + dir.string();
    // /proc/self/exe names the running program, so the child runs this same test binary with a
    // filter for one test.
    char* const argv[] = {const_cast<char*>("/proc/self/exe"),
                          const_cast<char*>("--gtest_filter=DistributedOtherUser.PostsAsItself"),
                          nullptr};
    // Replaces the whole environment: the child gets the same parent folder and the variable that
    // lets its test run.
    char* const envp[] = {const_cast<char*>(notifyDir.c_str()),
                          const_cast<char*>("VX_DIST_OTHER_USER=1"),
                          const_cast<char*>("ASAN_OPTIONS=detect_leaks=0"), nullptr};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after setuid() the process has no right left to change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::execve(argv[0], argv, envp);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit code 2 means that changing the user failed, 3 that exec did.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Ours comes after theirs would have: the first note to arrive is ours.
    ASSERT_EQ(PostDistributed("com.example.own", std::nullopt), vx::notify::kStatusOk);
    ASSERT_TRUE(WaitFor(1));
    std::lock_guard<std::mutex> lock(mutex);
    // Had the other user's note reached this observer, it would have been queued first and stand
    // here.
    EXPECT_EQ(notes[0].name, "com.example.own");
    EXPECT_EQ(notes[0].senderUid, 0u);
}

} // namespace
