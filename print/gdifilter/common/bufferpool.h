// Page-sized byte buffers kept from one page of a job to the next. A page
// takes a few buffers of tens of megabytes (band, raster, turned raster,
// output) and the next page usually needs the same sizes again: taken from
// the pool they are reused as they are, instead of new memory the kernel must
// clear page by page. Contents are not kept: a taken buffer holds whatever the
// last page left in it, so takers write every byte they read.
// Header only, like the rest of the filter's shared helpers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace gdi {

class BufferPool;

// One taken buffer; going out of scope gives it back to its pool (or frees
// it, without a pool). Movable like a unique_ptr<std::uint8_t[]>.
class PooledBuffer
{
public:
    PooledBuffer() = default;
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;
    PooledBuffer(PooledBuffer&& other) noexcept { *this = std::move(other); }
    PooledBuffer& operator=(PooledBuffer&& other) noexcept
    {
        if (this != &other) {
            Release();
            pool_ = std::move(other.pool_);
            data_ = std::move(other.data_);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    ~PooledBuffer() { Release(); }
    // A buffer of no pool, freed when it goes.
    static PooledBuffer Unpooled(std::unique_ptr<std::uint8_t[]> data, std::size_t capacity)
    {
        return PooledBuffer(nullptr, std::move(data), capacity);
    }

    std::uint8_t* get() const { return data_.get(); }
    std::uint8_t& operator[](std::size_t i) const { return data_[i]; }
    explicit operator bool() const { return data_ != nullptr; }
    std::size_t Capacity() const { return capacity_; } // bytes, at least those asked for

    // Gives the buffer back now (to its pool, or frees it).
    inline void Release() noexcept;

private:
    friend class BufferPool;
    PooledBuffer(std::shared_ptr<BufferPool> pool, std::unique_ptr<std::uint8_t[]> data,
                 std::size_t capacity)
        : pool_(std::move(pool)), data_(std::move(data)), capacity_(capacity)
    {
    }

    std::shared_ptr<BufferPool> pool_; // keeps the pool alive while the buffer is out
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
};

// The buffers one worker (one document's pages, one job's pages) gives back,
// for its next page: at most kMaxFree of them, the largest kept. Safe to use
// from several threads. Made with Make (buffers out keep it alive).
class BufferPool : public std::enable_shared_from_this<BufferPool>
{
public:
    static constexpr std::size_t kMaxFree = 4;

    BufferPool() { free_.reserve(kMaxFree); }

    static std::shared_ptr<BufferPool> Make() { return std::make_shared<BufferPool>(); }

    // A buffer of at least `bytes` bytes, uninitialised or left over from an
    // earlier page; empty when the memory cannot be had. The smallest free
    // buffer that is large enough is reused; when none is, the free buffers
    // too small for this page are let go before a new one is allocated, so a
    // job whose pages grow holds no buffer it cannot use.
    PooledBuffer Take(std::size_t bytes)
    {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t capacity = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto best = free_.end();
            for (auto it = free_.begin(); it != free_.end(); ++it)
                if (it->second >= bytes && (best == free_.end() || it->second < best->second))
                    best = it;
            if (best != free_.end()) {
                data = std::move(best->first);
                capacity = best->second;
                free_.erase(best);
            } else {
                free_.erase(std::remove_if(free_.begin(), free_.end(),
                                           [&](const Free& f) { return f.second < bytes; }),
                            free_.end());
            }
        }
        if (!data) {
            data.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(1, bytes)]);
            if (!data) {
                // Out of memory: what the pool still holds may make room.
                Trim();
                data.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(1, bytes)]);
                if (!data)
                    return {};
            }
            capacity = bytes;
        }
        return PooledBuffer(shared_from_this(), std::move(data), capacity);
    }

    // Frees every buffer the pool holds (those out stay out).
    void Trim()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.clear();
    }

    std::size_t FreeCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return free_.size();
    }

private:
    friend class PooledBuffer;
    using Free = std::pair<std::unique_ptr<std::uint8_t[]>, std::size_t>;

    void GiveBack(std::unique_ptr<std::uint8_t[]> data, std::size_t capacity) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.size() >= kMaxFree) {
            // Keep the largest: drop the smallest of those held and this one.
            auto smallest =
                std::min_element(free_.begin(), free_.end(),
                                 [](const Free& a, const Free& b) { return a.second < b.second; });
            if (smallest->second >= capacity)
                return;
            free_.erase(smallest);
        }
        free_.emplace_back(std::move(data), capacity);
    }

    mutable std::mutex mutex_;
    std::vector<Free> free_; // reserved, so giving back never allocates
};

inline void PooledBuffer::Release() noexcept
{
    if (pool_ && data_)
        pool_->GiveBack(std::move(data_), capacity_);
    data_.reset();
    pool_.reset();
    capacity_ = 0;
}

} // namespace gdi
