// Work inside one page spread over a few threads: the page is cut into parts
// (bands of rows, tiles) that write disjoint bytes, so the result does not
// depend on how many threads run or in which order the parts finish.
// Header only: the render, colour, rotation and band-coding code all use it
// without linking each other.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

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

// Calls part(i) once for each i in [0, parts) on up to `threads` threads (0:
// PageThreadCount()); the calling thread works too. Parts are taken in
// ascending order. An exception from a part stops the parts not yet started
// and the first one is rethrown here, after every thread has ended. A thread
// that cannot be started leaves its share to the others.
template <class Part> void ForEachPart(std::size_t parts, unsigned threads, Part&& part)
{
    if (threads == 0)
        threads = PageThreadCount();
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, parts));
    if (threads <= 1) {
        for (std::size_t i = 0; i < parts; ++i)
            part(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto worker = [&]() noexcept {
        try {
            for (std::size_t i; (i = next.fetch_add(1)) < parts;)
                part(i);
        } catch (...) {
            next.store(parts);
            // The first failure wins; the flag orders the hand-over of `failure`.
            if (!failed.exchange(true))
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (const std::exception&) {
            break; // fewer helpers; the calling thread still does every part left
        }
    }
    worker();
    for (std::thread& t : pool)
        t.join();
    if (failure)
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
