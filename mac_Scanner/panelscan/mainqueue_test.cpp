#include "mac_Scanner/panelscan/mainqueue.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(MainQueue, TasksRunInOrderOnTheLoopThreadAndWaitersGetTheirTurn)
{
    MainQueue main;
    std::thread::id loop;
    std::vector<std::string> seen; // written on the loop thread only
    std::thread worker([&] {
        main.Post([&] { seen.push_back("posted"); });
        EXPECT_TRUE(main.PostAndWait([&] {
            loop = std::this_thread::get_id();
            seen.push_back("waited");
        }));
        main.Post([&] {
            seen.push_back("last");
            main.Quit(7);
        });
        main.Post([&] { seen.push_back("after quit"); });
    });
    EXPECT_EQ(main.Run(), 7);
    worker.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"posted", "waited", "last"}));
    EXPECT_EQ(loop, std::this_thread::get_id());
    EXPECT_TRUE(main.Ended());
}

TEST(MainQueue, AWaiterNeverHangsOnALoopThatEnded)
{
    MainQueue main;
    std::atomic<bool> ran{false};
    // Waiting when the loop has ended already, and waiting for a task the
    // loop will not reach before it ends.
    std::thread late;
    std::thread worker([&] {
        main.Post([&] { main.Quit(0); });
        EXPECT_FALSE(main.PostAndWait([&] { ran = true; }));
    });
    main.Run();
    worker.join();
    late = std::thread([&] { EXPECT_FALSE(main.PostAndWait([&] { ran = true; })); });
    late.join();
    EXPECT_FALSE(ran.load());
}

TEST(MainQueue, ATerminationSignalReachesTheLoop)
{
    // Blocked here and in the thread below, as the program blocks them in
    // main before it starts any thread.
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &set, &old), 0);
    MainQueue main;
    int received = 0;
    std::thread sender([] { ::kill(::getpid(), SIGTERM); });
    const int status = main.Run([&](int signal) {
        received = signal;
        main.Quit(3);
    });
    sender.join();
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_EQ(received, SIGTERM);
    EXPECT_EQ(status, 3);
}

TEST(MainQueue, ALoopOfAnotherKindDrivesItThroughItsDescriptorAndHooks)
{
    MainQueue main;
    std::atomic<bool> hooked{false};
    main.SetQuitHook([&] { hooked = true; });
    int ran = 0;
    std::thread worker([&] {
        main.Post([&] { ++ran; });
        main.Quit(4);
    });
    // What a toolkit's loop does: wait on the descriptor, drain, stop when
    // the hook says so.
    while (!hooked.load()) {
        pollfd fd{main.EventFd(), POLLIN, 0};
        ::poll(&fd, 1, 100);
        main.Drain();
    }
    worker.join();
    EXPECT_TRUE(main.QuitAsked());
    EXPECT_EQ(main.Finish(), 4);
    EXPECT_TRUE(main.Ended());
    EXPECT_LE(ran, 1); // a task that came after the quit may go undone
}

} // namespace
