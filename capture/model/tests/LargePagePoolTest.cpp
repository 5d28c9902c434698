/*
 * Checks the memory pages behind point and object blocks, from the pool that keeps freed pages up
 * to a limit to the two kinds of block that draw on it. A page goes from the pool to a block,
 * comes back when the block or its last object is gone, and goes out again to the next taker. The
 * pool is static state shared by the tests, so each empties it before counting and again at its
 * end; otherwise the kept counts would include pages left by another test.
 */
#include "capture/model/LargePagePool.h"
#include "capture/model/ObjectBlock.h"
#include "capture/model/PointBlock.h"
#include "capture/model/WBMouseStroke.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

bool IsLargePageAligned(const void* page)
{
    return reinterpret_cast<uintptr_t>(page) % CLargePagePool::kPageBytes == 0;
}

} // namespace

TEST(CLargePagePool, PagesGivenBackOnAnyThreadAreTakenAgainUpToTheLimit)
{
    CLargePagePool::Release();
    // Three more than the pool may keep, so giving them all back must reach the limit with three
    // left over.
    const size_t count = CLargePagePool::kKeptPages + 3;
    std::vector<void*> pages;
    for (size_t i = 0; i < count; ++i) {
        void* page = CLargePagePool::Take();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(IsLargePageAligned(page));
        // Every byte is ours to write.
        std::memset(page, 0x5a, CLargePagePool::kPageBytes);
        pages.push_back(page);
    }
    // Given back on another thread, as the last object of a block may be freed anywhere.
    std::thread([&] {
        for (void* page : pages)
            CLargePagePool::Give(page);
    }).join();
    EXPECT_EQ(CLargePagePool::KeptCount(), CLargePagePool::kKeptPages) << "the rest went back to the system";

    const std::set<void*> given(pages.begin(), pages.end());
    std::vector<void*> again;
    for (size_t i = 0; i < CLargePagePool::kKeptPages; ++i) {
        void* page = CLargePagePool::Take();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(given.count(page)) << "a kept page is taken before a new one is made";
        std::memset(page, 0x33, CLargePagePool::kPageBytes);
        again.push_back(page);
    }
    EXPECT_EQ(CLargePagePool::KeptCount(), 0u);
    for (void* page : again)
        CLargePagePool::Give(page);
    CLargePagePool::Release();
    EXPECT_EQ(CLargePagePool::KeptCount(), 0u);
}

TEST(CPointBlock, TakesPagesAsListsNeedThemUpToItsSizeAndGivesThemBack)
{
    CLargePagePool::Release();
    constexpr size_t kPage = CLargePagePool::kPageBytes;
    {
        // Room for two pages' worth of points.
        std::shared_ptr<CPointBlock> block = CPointBlock::Create(kPage + 1);
        ASSERT_NE(block, nullptr);
        // kPage + 1 is one over a page, so the capacity is rounded up to two whole pages.
        EXPECT_EQ(block->GetCapacity(), 2 * kPage);
        // At 4 bytes a point this asks for kPage + 4 bytes. The refusal must use up no room, as
        // the next list still starts at the beginning of a page.
        EXPECT_EQ(block->Take(kPage / 4 + 1, 4, 4), nullptr) << "no list larger than a page";

        auto* first = static_cast<std::byte*>(block->Take(kPage / 4 - 1001, 4, 4));
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(IsLargePageAligned(first));
        // 4,004 bytes are left in the first page: a list of 1,000 points fits, then one byte,
        // and a list that would start aligned past what is left goes to the next page.
        auto* second = static_cast<std::byte*>(block->Take(1000, 4, 4));
        EXPECT_EQ(second, first + kPage - 4004);
        auto* third = static_cast<std::byte*>(block->Take(1, 1, 1));
        EXPECT_EQ(third, first + kPage - 4);
        // The single byte at kPage - 4 leaves three bytes in the first page, too few for these 40.
        auto* fourth = static_cast<std::byte*>(block->Take(10, 4, 4));
        ASSERT_NE(fourth, nullptr);
        EXPECT_TRUE(IsLargePageAligned(fourth)) << "a list that does not fit starts the next page";
        std::memset(first, 1, kPage - 3);
        std::memset(fourth, 2, 40);

        // The fourth list used 40 bytes, so these kPage - 40 bytes fill the second page exactly.
        EXPECT_NE(block->Take(kPage / 4 - 10, 4, 4), nullptr);
        EXPECT_EQ(block->Take(1, 4, 4), nullptr) << "a block takes no more pages than its size asks";
    }
    EXPECT_EQ(CLargePagePool::KeptCount(), 2u) << "the block's pages wait for the next reading";
    CLargePagePool::Release();
}

TEST(CObjectBlock, AReadingTakesTheBlocksAnEarlierReadingGaveBack)
{
    if (!CObjectBlock::kBlocksUsed)
        GTEST_SKIP() << "objects come from the heap under the address sanitizer";
    CLargePagePool::Release();
    const auto read = [](std::vector<std::unique_ptr<CWBMouseStroke>>& strokes) {
        // On a thread of its own, as each background reading may run on another worker.
        std::thread([&] {
            const CObjectBlock::CReadingScope scope;
            for (uint32_t i = 0; i < 1000; ++i)
                strokes.push_back(std::make_unique<CWBMouseStroke>(i + 1, 3, i, 0, 0));
        }).join();
    };
    std::vector<std::unique_ptr<CWBMouseStroke>> strokes;
    read(strokes);
    // Addresses within one page give the same quotient, so the number can be compared after the
    // strokes themselves are gone.
    const auto firstPage = reinterpret_cast<uintptr_t>(strokes.front().get()) / CLargePagePool::kPageBytes;
    // The strokes are freed here, not on the thread that made them, and their page returns to the
    // pool with the last of them.
    strokes.clear();
    EXPECT_EQ(CLargePagePool::KeptCount(), 1u);
    read(strokes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(strokes.front().get()) / CLargePagePool::kPageBytes, firstPage);
    EXPECT_EQ(strokes.back()->GetObjectId(), 1000u);
    strokes.clear();
    CLargePagePool::Release();
}
