#include "print/gdifilter/common/bufferpool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace gdi {
namespace {

TEST(BufferPool, AGivenBackBufferIsReusedForTheNextPageOfTheSameSize)
{
    auto pool = BufferPool::Make();
    std::uint8_t* first = nullptr;
    {
        PooledBuffer page = pool->Take(1000);
        ASSERT_TRUE(page);
        first = page.get();
        page[999] = 7;
    }
    EXPECT_EQ(pool->FreeCount(), 1u);
    PooledBuffer again = pool->Take(1000);
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(again[999], 7); // contents are left as they were
    EXPECT_EQ(pool->FreeCount(), 0u);
}

TEST(BufferPool, TheSmallestBufferThatFitsIsTakenAndTooSmallOnesAreLetGo)
{
    auto pool = BufferPool::Make();
    std::uint8_t* small = nullptr;
    std::uint8_t* large = nullptr;
    {
        PooledBuffer a = pool->Take(100);
        PooledBuffer b = pool->Take(5000);
        small = a.get();
        large = b.get();
    }
    {
        // Both fit: the smaller one is used, the larger stays for a larger need.
        PooledBuffer band = pool->Take(50);
        EXPECT_EQ(band.get(), small);
        PooledBuffer raster = pool->Take(4000);
        EXPECT_EQ(raster.get(), large);
        EXPECT_GE(raster.Capacity(), 4000u);
    }
    // A larger page: nothing held fits, so nothing is kept beside the new one.
    PooledBuffer grown = pool->Take(10000);
    ASSERT_TRUE(grown);
    EXPECT_EQ(pool->FreeCount(), 0u);
}

TEST(BufferPool, HoldsAtMostItsLimitKeepingTheLargest)
{
    auto pool = BufferPool::Make();
    {
        PooledBuffer out[BufferPool::kMaxFree + 2];
        for (std::size_t i = 0; i < BufferPool::kMaxFree + 2; ++i)
            out[i] = pool->Take(100 * (i + 1));
    }
    EXPECT_EQ(pool->FreeCount(), BufferPool::kMaxFree);
    // The two smallest were dropped: a 150-byte need takes the 300-byte one.
    PooledBuffer b = pool->Take(150);
    EXPECT_EQ(b.Capacity(), 300u);
}

TEST(BufferPool, BuffersMovedOrOutlivingTheirPoolHolderAreSafe)
{
    PooledBuffer kept;
    {
        auto pool = BufferPool::Make();
        PooledBuffer a = pool->Take(64);
        kept = std::move(a);
        EXPECT_FALSE(a); // NOLINT(bugprone-use-after-move): the moved-from state
    }
    // The buffer keeps its pool alive; giving it back after the last other
    // holder went is fine.
    ASSERT_TRUE(kept);
    kept[0] = 1;
    kept.Release();
    EXPECT_FALSE(kept);

    PooledBuffer plain =
        PooledBuffer::Unpooled(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[8]), 8);
    EXPECT_EQ(plain.Capacity(), 8u);
}

} // namespace
} // namespace gdi
