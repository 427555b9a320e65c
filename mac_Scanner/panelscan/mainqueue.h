// The panel-scan program's main thread: a queue of tasks that other threads
// hand it (window work from the job thread, removal notices from the USB
// watch), run one at a time in the order given, and the termination signals.
// The job thread waits for the window tasks it sends; the main thread never
// waits for the job thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/io/uniquefd.h"

class MainQueue
{
public:
    using Task = std::function<void()>;

    MainQueue();
    ~MainQueue();
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // Blocks SIGTERM, SIGINT and SIGHUP in the calling thread, so that the
    // threads it starts afterwards inherit the mask and Run receives them.
    // Call it first thing in main.
    static void BlockTerminationSignals();

    // Any thread: the task runs later on the main thread. Dropped once the
    // loop has ended.
    void Post(Task task);
    // Another thread than the loop's: runs the task on the main thread and
    // returns when it has run. False, without running it, when the loop has
    // ended (or ends before the task's turn), so a late caller never hangs.
    bool PostAndWait(Task task);

    // Runs the tasks until Quit, then ends the queue; returns Quit's status.
    // A termination signal (when blocked as above) calls onSignal on this
    // thread, or quits with status 0 when there is none.
    int Run(std::function<void(int signal)> onSignal = {});
    // Ends Run after the task that runs now (any thread).
    void Quit(int status);
    // Runs the tasks waiting now (the loop's thread; for a loop of another
    // kind that waits on EventFd() itself, and for tests).
    void Drain();
    // Readable while tasks wait.
    int EventFd() const { return m_event.get(); }

    // A loop of another kind (a toolkit's) runs the queue in place of Run:
    // it calls Drain whenever EventFd() is readable and ReadSignals whenever
    // the descriptor of OpenTerminationSignalFd() is, stops when the quit
    // hook (called by Quit, on any thread) asks it to, and then calls
    // Finish, which ends the queue and answers Quit's status.
    void SetQuitHook(std::function<void()> hook);
    int Finish();
    // A descriptor for the termination signals blocked in the calling
    // thread (-1 when none is); the caller closes it.
    static int OpenTerminationSignalFd();
    // Takes the signals waiting on that descriptor: onSignal for each, or
    // Quit(0) when there is none.
    void ReadSignals(int fd, const std::function<void(int signal)>& onSignal);
    bool Ended() const;
    // Whether Quit was called.
    bool QuitAsked() const;
    bool OnLoopThread() const { return std::this_thread::get_id() == m_loopThread; }

private:
    void End();

    mutable std::mutex m_mutex; // guards everything below but the descriptor
    std::condition_variable m_ran;
    std::deque<Task> m_tasks;
    bool m_quit = false;
    bool m_ended = false;
    int m_status = 0;
    std::function<void()> m_quitHook;
    std::thread::id m_loopThread;
    vx::UniqueFd m_event; // eventfd: tasks wait
};
