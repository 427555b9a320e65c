// The framework's threads: a serial task queue (one thread, tasks in order;
// a device's I/O) and a small pool (callbacks). Both run every task posted
// before their destruction, then join.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vx::roziz {

class TaskThreads
{
public:
    explicit TaskThreads(int threads)
    {
        for (int i = 0; i < (threads < 1 ? 1 : threads); ++i)
            m_threads.emplace_back([this] { Run(); });
    }
    ~TaskThreads()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    TaskThreads(const TaskThreads&) = delete;
    TaskThreads& operator=(const TaskThreads&) = delete;

    void Post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

    // True on one of this object's threads.
    bool OnThread() const
    {
        for (const std::thread& t : m_threads)
            if (t.get_id() == std::this_thread::get_id())
                return true;
        return false;
    }

private:
    void Run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
                if (m_tasks.empty())
                    return; // stopping and drained
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task(); // tasks are wrapped by their poster: nothing escapes
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace vx::roziz
