// Work inside one page spread over a few threads: the page is cut into parts
// (bands of rows, tiles) that write disjoint bytes, so the result does not
// depend on how many threads run or in which order the parts finish.
// Header only: the render, colour, rotation and band-coding code all use it
// without linking each other.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <pthread.h>

namespace gdi {

// Largest defaults. The passes over page memory (clear, convert, turn,
// halftone) are bound by memory bandwidth: more threads than this only fight
// over it (and with other jobs). Band coding is bound by the processor, and
// a page's costly bands (a picture) are few and large, so it may use more.
constexpr unsigned kMaxPageThreads = 8;
constexpr unsigned kMaxCodingThreads = 16;

// GDIFILTER_THREADS (1..64) when set, so tests and benchmarks can pin every
// pass to one count; else the hardware's, at most `cap`.
inline unsigned ThreadCountCapped(unsigned cap)
{
    if (const char* env = std::getenv("GDIFILTER_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && n >= 1 && n <= 64)
            return static_cast<unsigned>(n);
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, cap);
}

// Threads for the memory-bound passes over a page.
inline unsigned PageThreadCount() { return ThreadCountCapped(kMaxPageThreads); }

// Threads for coding a page's bands.
inline unsigned CodingThreadCount() { return ThreadCountCapped(kMaxCodingThreads); }

// For a thread of the filter's own: the signals (the keep-alive timer, the
// cancel) go to the job's thread, which knows when the printer is written;
// those in `kept` (raised by the thread's own writes and faults) stay.
inline void TakeNoSignals(std::initializer_list<int> kept = {})
{
    sigset_t blocked;
    sigfillset(&blocked);
    for (const int own : kept)
        sigdelset(&blocked, own);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

namespace detail {

// Threads a ForEachPart call made from inside a part may use: the share of
// the page threads left to each thread of the call around it (0: not inside
// a part). A pass nested in a pass that already keeps every thread busy (a
// band's clear or image on bands drawn in parallel) then runs on its own
// thread, instead of asking the pool for helpers that only fight over the
// processors and the memory.
inline unsigned& NestedShare()
{
    static thread_local unsigned share = 0;
    return share;
}

// One call's parts, shared with the pool threads that help with it.
struct PartJob
{
    std::size_t parts = 0;
    std::atomic<std::size_t> next{0};
    void (*run)(void* arg, std::size_t i) = nullptr;
    void* arg = nullptr; // the caller's part; touched only while parts are left
    unsigned share = 1;  // NestedShare() inside its parts
    std::mutex m;
    std::condition_variable left; // a helper left the job
    unsigned inside = 0;          // helpers in the job, under m
    std::exception_ptr failure;   // the first, under m

    // Takes and runs parts until none is left; a failure stops the rest.
    void Work() noexcept
    {
        const unsigned outer = std::exchange(NestedShare(), share);
        for (std::size_t i; (i = next.fetch_add(1)) < parts;) {
            try {
                run(arg, i);
            } catch (...) {
                next.store(parts);
                std::lock_guard<std::mutex> lock(m);
                if (!failure)
                    failure = std::current_exception();
            }
        }
        NestedShare() = outer;
    }
};

// Threads kept for the whole process (started on first need, never ended)
// that help with the parts of ForEachPart calls, so that a pass over a page
// starts no thread of its own: a small pass (a nearly empty page) is done by
// the caller before a helper even wakes, and never waits for one that has
// not begun a part. They take no signals (those go to the threads that
// expect them).
class PartPool
{
public:
    static PartPool& Get()
    {
        static PartPool* pool = new PartPool; // lives until the process ends
        return *pool;
    }

    // Asks up to n helpers to join the job.
    void Ask(const std::shared_ptr<PartJob>& job, unsigned n)
    {
        std::lock_guard<std::mutex> lock(m_);
        for (unsigned i = 0; i < n; ++i)
            tickets_.push_back(job);
        while (threads_ - std::min(threads_, busy_) < n && threads_ < 64) {
            try {
                std::thread(&PartPool::Loop, this).detach();
            } catch (const std::exception&) {
                break; // fewer helpers: the caller still does every part left
            }
            ++threads_;
        }
        work_.notify_all();
    }

private:
    void Loop()
    {
        TakeNoSignals();
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            work_.wait(lock, [this] { return !tickets_.empty(); });
            std::shared_ptr<PartJob> job = std::move(tickets_.front());
            tickets_.pop_front();
            ++busy_;
            lock.unlock();
            {
                std::lock_guard<std::mutex> in(job->m);
                ++job->inside;
            }
            job->Work();
            {
                std::lock_guard<std::mutex> out(job->m);
                --job->inside;
            }
            job->left.notify_all();
            job.reset();
            lock.lock();
            --busy_;
        }
    }

    std::mutex m_;
    std::condition_variable work_;
    std::deque<std::shared_ptr<PartJob>> tickets_;
    unsigned threads_ = 0, busy_ = 0;
};

} // namespace detail

// Calls part(i) once for each i in [0, parts) on up to `threads` threads (0:
// PageThreadCount(); inside a part of another call, at most that call's
// share of them); the calling thread works too, with helpers from a pool
// kept for the process. Parts are taken in ascending order. An exception
// from a part stops the parts not yet started and the first one is rethrown
// here, once no helper runs a part any more.
template <class Part> void ForEachPart(std::size_t parts, unsigned threads, Part&& part)
{
    if (threads == 0)
        threads = PageThreadCount();
    if (const unsigned share = detail::NestedShare())
        threads = std::min(threads, share);
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, parts));
    if (threads <= 1) {
        for (std::size_t i = 0; i < parts; ++i)
            part(i);
        return;
    }
    auto job = std::make_shared<detail::PartJob>();
    job->parts = parts;
    job->share = std::max(1u, PageThreadCount() / threads);
    job->arg = &part;
    job->run = [](void* arg, std::size_t i) {
        (*static_cast<std::remove_reference_t<Part>*>(arg))(i);
    };
    detail::PartPool::Get().Ask(job, threads - 1);
    job->Work();
    std::unique_lock<std::mutex> lock(job->m);
    // Every part is taken (or stopped): a helper that joins from now on
    // finds none and leaves without touching the caller's part.
    job->left.wait(lock, [&] { return job->inside == 0; });
    // Taken out of the job: a helper may still hold the job and free it, and
    // the exception must then live on this thread alone.
    if (std::exception_ptr failure = std::move(job->failure))
        std::rethrow_exception(failure);
}

// Splits `rows` rows into bands of about `rows / (4 * threads)` rows (at least
// minRows) and calls band(first, end) for each; see ForEachPart.
template <class Band>
void ForEachRowBand(std::size_t rows, std::size_t minRows, unsigned threads, Band&& band)
{
    if (threads == 0)
        threads = PageThreadCount();
    const std::size_t want = std::max<std::size_t>(1, std::size_t(threads) * 4);
    const std::size_t size = std::max<std::size_t>({minRows, 1, (rows + want - 1) / want});
    const std::size_t bands = (rows + size - 1) / size;
    ForEachPart(bands, threads, [&](std::size_t b) {
        const std::size_t first = b * size;
        band(first, std::min(rows, first + size));
    });
}

} // namespace gdi
