// One worker thread that runs a renderer's drawing steps in the order they
// were posted, on its own clone of the library context, so that the page and
// the renderer's plane are drawn at the same time. When the context cannot be
// cloned (a context without locks) the steps run at once on the caller's.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

extern "C"
{
#include <mupdf/fitz.h>
}

namespace gdirender {

class TagWorker
{
public:
    using Step = std::function<void(fz_context*)>; // must not throw out
    explicit TagWorker(fz_context* ctx);
    ~TagWorker(); // runs what is posted, then ends the thread
    TagWorker(const TagWorker&) = delete;
    TagWorker& operator=(const TagWorker&) = delete;

    void Post(Step step);
    // Returns when every step posted so far has run.
    void Flush();

private:
    void Run();

    void HandOver(); // moves m_pending into the queue and wakes the worker

    fz_context* m_ctx;             // the caller's (not owned)
    std::deque<Step> m_pending;    // caller's thread only: steps not yet handed over
    fz_context* m_clone = nullptr; // owned; null: steps run inline
    std::mutex m_queueMutex;       // guards m_queue, m_busy, m_stop
    std::condition_variable m_wake, m_idle;
    std::deque<Step> m_queue;
    bool m_busy = false, m_stop = false;
    std::thread m_thread;
};

} // namespace gdirender
