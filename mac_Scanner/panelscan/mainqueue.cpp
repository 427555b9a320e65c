/*
 * Brings tasks and termination signals onto one thread through two descriptors, an eventfd and a
 * signalfd, which a single poll can wait on together. Post and PostAndWait append under m_mutex
 * and then write to the eventfd; Drain takes the tasks one by one and runs them unlocked. Quit
 * raises a flag and wakes the loop, while End, reached through Finish or the destructor, drops
 * what is left and releases the waiters. So m_quit stops further tasks from running, and m_ended
 * stops new ones from being accepted.
 */
#include "mac_Scanner/panelscan/mainqueue.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace {

sigset_t TerminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, s);
    return set;
}

} // namespace

MainQueue::MainQueue()
    : m_loopThread(std::this_thread::get_id()), m_event(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

MainQueue::~MainQueue() { End(); }

void MainQueue::BlockTerminationSignals()
{
    const sigset_t set = TerminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void MainQueue::Post(Task task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended)
            return;
        m_tasks.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    (void)!::write(m_event.get(), &one, sizeof one);
}

bool MainQueue::PostAndWait(Task task)
{
    // done is set on the loop's thread once the task has run.
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended)
            return false;
        m_tasks.push_back([this, done, task = std::move(task)] {
            task();
            // The lock is taken after the task has run, so the task itself may post or quit.
            // Setting done under it keeps the wake-up from falling between the waiter's check and
            // its sleep.
            std::lock_guard<std::mutex> lock(m_mutex);
            *done = true;
            m_ran.notify_all();
        });
    }
    const std::uint64_t one = 1;
    (void)!::write(m_event.get(), &one, sizeof one);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ran.wait(lock, [&] { return *done || m_ended; });
    return *done;
}

void MainQueue::Drain()
{
    // The read sets the counter back to zero before a task is taken, so a post that arrives during
    // the loop makes the descriptor readable again.
    std::uint64_t count = 0;
    (void)!::read(m_event.get(), &count, sizeof count);
    for (;;) {
        Task task;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // After Quit the tasks still queued stay where they are, for End to drop.
            if (m_tasks.empty() || m_quit)
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

int MainQueue::OpenTerminationSignalFd()
{
    // Only a blocked signal is queued for the descriptor; an unblocked one
    // keeps its usual effect.
    sigset_t blocked, ours;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    sigemptyset(&ours);
    bool any = false;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        if (sigismember(&blocked, s)) {
            sigaddset(&ours, s);
            any = true;
        }
    return any ? ::signalfd(-1, &ours, SFD_CLOEXEC | SFD_NONBLOCK) : -1;
}

void MainQueue::ReadSignals(int fd, const std::function<void(int signal)>& onSignal)
{
    signalfd_siginfo info{};
    // The descriptor is non-blocking: the read fails, and the loop ends, once no signal is left.
    while (::read(fd, &info, sizeof info) == sizeof info) {
        if (onSignal)
            onSignal(int(info.ssi_signo));
        else
            Quit(0);
    }
}

int MainQueue::Run(std::function<void(int signal)> onSignal)
{
    m_loopThread = std::this_thread::get_id();
    vx::UniqueFd signals(OpenTerminationSignalFd());
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_quit)
                break;
        }
        pollfd fds[2] = {{m_event.get(), POLLIN, 0}, {signals.get(), POLLIN, 0}};
        // Without a signal descriptor only the first entry is polled. After EINTR both revents are
        // still the zeros set above, so the loop just goes round again.
        if (::poll(fds, signals.valid() ? 2 : 1, -1) < 0 && errno != EINTR)
            break;
        if (signals.valid() && (fds[1].revents & POLLIN))
            ReadSignals(signals.get(), onSignal);
        if (fds[0].revents & POLLIN)
            Drain();
    }
    return Finish();
}

void MainQueue::SetQuitHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loopThread = std::this_thread::get_id();
    m_quitHook = std::move(hook);
}

int MainQueue::Finish()
{
    End();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

void MainQueue::Quit(int status)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first call decides the status: Quit(3) followed by Quit(0) ends with 3.
        if (m_quit)
            return;
        m_quit = true;
        m_status = status;
        // Copied so that it can be called after the lock is released; a hook that calls QuitAsked
        // would otherwise deadlock.
        hook = m_quitHook;
    }
    const std::uint64_t one = 1;
    (void)!::write(m_event.get(), &one, sizeof one);
    if (hook)
        hook();
}

bool MainQueue::QuitAsked() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_quit;
}

bool MainQueue::Ended() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ended;
}

void MainQueue::End()
{
    std::deque<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_ended = true;
        dropped.swap(m_tasks);
        // Waiters whose task was dropped wake, see m_ended and return false.
        m_ran.notify_all();
    }
    // The dropped tasks are destroyed outside the lock: what they hold may
    // take it.
}
