#include "print/gdifilter/render/tagworker.h"

namespace gdirender {

namespace {

fz_context* CloneShim(fz_context* ctx)
{
    fz_context* clone = nullptr;
    fz_var(clone);
    fz_try(ctx) {
        clone = fz_clone_context(ctx);
    }
    fz_catch(ctx) {
        clone = nullptr;
    }
    return clone;
}

// The worker's library messages are dropped: the log belongs to the page's
// thread, and the page draws the same objects and reports their trouble.
void Quiet(void*, const char*) {}

} // namespace

TagWorker::TagWorker(fz_context* ctx) : m_ctx(ctx)
{
    if (!ctx)
        return;
    m_clone = CloneShim(ctx);
    if (!m_clone)
        return;
    fz_set_error_callback(m_clone, Quiet, nullptr);
    fz_set_warning_callback(m_clone, Quiet, nullptr);
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        fz_drop_context(m_clone);
        m_clone = nullptr;
    }
}

TagWorker::~TagWorker()
{
    if (m_thread.joinable()) {
        HandOver();
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    if (m_clone)
        fz_drop_context(m_clone);
}

void TagWorker::Post(Step step)
{
    if (!m_thread.joinable()) {
        step(m_ctx);
        return;
    }
    // Steps go over in batches: one lock and one wake-up per batch rather
    // than per step.
    m_pending.push_back(std::move(step));
    if (m_pending.size() >= 256)
        HandOver();
}

void TagWorker::HandOver()
{
    if (m_pending.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        for (Step& s : m_pending)
            m_queue.push_back(std::move(s));
    }
    m_pending.clear();
    m_wake.notify_one();
}

void TagWorker::Flush()
{
    if (!m_thread.joinable())
        return;
    HandOver();
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void TagWorker::Run()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) {
            if (m_stop)
                return;
            continue;
        }
        Step step = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        try {
            step(m_clone);
        } catch (...) {
            // A step that fails leaves the plane as it was; the page goes on.
        }
        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

} // namespace gdirender
