#include "capture/model/ObjectBlock.h"
#include "capture/model/LargePagePool.h"
#include "capture/model/LayerList.h"
#include "capture/model/WBMouseStroke.h"
#include "platform/base/ObArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

TEST(CObjectBlock, ObjectsMadeInAReadingScopeOutliveItAndAreFreedOnAnyThread)
{
    // More strokes than one block holds, made in a scope on a worker: each keeps what it was
    // given while other threads free their neighbours, before and after the scope ends.
    constexpr int kStrokes = 20000;
    std::vector<std::unique_ptr<CWBMouseStroke>> strokes(kStrokes);
    std::vector<std::unique_ptr<CWBMouseStroke>> early;
    std::thread reader([&] {
        const CObjectBlock::CReadingScope scope;
        for (int i = 0; i < kStrokes; ++i) {
            strokes[static_cast<size_t>(i)]
                = std::make_unique<CWBMouseStroke>(static_cast<uint32_t>(i + 1), 3, static_cast<uint32_t>(i), i, -i);
            strokes[static_cast<size_t>(i)]->AddPoint(static_cast<float>(i), 1.5f);
        }
        // Freed on this thread while the scope still takes from its block.
        for (int i = 0; i < kStrokes; i += 3)
            strokes[static_cast<size_t>(i)].reset();
        auto last = std::make_unique<CWBMouseStroke>(uint32_t { 99999 }, 3, 7u, 1, 1);
        early.push_back(std::move(last));
    });
    reader.join();
    std::thread freer([&] {
        for (int i = 1; i < kStrokes; i += 3)
            strokes[static_cast<size_t>(i)].reset();
    });
    for (int i = 2; i < kStrokes; i += 3) {
        const CWBMouseStroke& s = *strokes[static_cast<size_t>(i)];
        ASSERT_EQ(s.GetObjectId(), static_cast<uint32_t>(i + 1));
        ASSERT_EQ(s.GetColour(), static_cast<uint32_t>(i));
        ASSERT_EQ(s.GetSourcePoints().GetSize(), 2);
        ASSERT_EQ(s.GetSourcePoints()[1].x, static_cast<float>(i));
    }
    freer.join();
    EXPECT_EQ(early.front()->GetObjectId(), 99999u);
    strokes.clear();
    early.clear();

    // Outside a scope objects come from the heap as before.
    auto plain = std::make_unique<CWBMouseStroke>(uint32_t { 5 }, 3, 1u, 0, 0);
    EXPECT_EQ(plain->GetObjectId(), 5u);
}

TEST(CObjectBlock, ArraysMadeInAReadingScopeTakeTheirStorageFromItsBlocksUntilTheyGo)
{
    EXPECT_EQ(kavro::ThreadArrayMemory(), nullptr);
    {
        const CObjectBlock::CReadingScope outer;
        const kavro::SArrayMemory* blocks = kavro::ThreadArrayMemory();
        EXPECT_EQ(blocks != nullptr, CObjectBlock::kBlocksUsed);
        {
            const CObjectBlock::CReadingScope inner;
        }
        EXPECT_EQ(kavro::ThreadArrayMemory(), blocks);
    }
    EXPECT_EQ(kavro::ThreadArrayMemory(), nullptr);
    if (!CObjectBlock::kBlocksUsed)
        GTEST_SKIP() << "objects and arrays come from the heap under the address sanitizer";

    // An array made on a worker in a scope, as a page's list of objects is, keeps the block alive
    // after the scope; grown on another thread, it moves to the heap and the block goes back.
    CLargePagePool::Release();
    std::unique_ptr<CObArray> array;
    std::thread reader([&] {
        const CObjectBlock::CReadingScope scope;
        array = std::make_unique<CObArray>();
        array->Reserve(100);
        for (int i = 0; i < 100; ++i)
            array->Add(reinterpret_cast<CObject*>(static_cast<uintptr_t>(i + 1) * 16));
    });
    reader.join();
    EXPECT_EQ(CLargePagePool::KeptCount(), 0u);
    for (int i = 100; i < 5000; ++i)
        array->Add(reinterpret_cast<CObject*>(static_cast<uintptr_t>(i + 1) * 16));
    EXPECT_EQ(CLargePagePool::KeptCount(), 1u);
    ASSERT_EQ(array->GetSize(), 5000);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(array->GetAt(i), reinterpret_cast<CObject*>(static_cast<uintptr_t>(i + 1) * 16));
    array.reset();
    EXPECT_EQ(CLargePagePool::KeptCount(), 1u);
    CLargePagePool::Release();
}

TEST(CObjectBlock, ALayerListMadeInAReadingScopeKeepsItsBlockUntilItGrowsElsewhere)
{
    if (!CObjectBlock::kBlocksUsed)
        GTEST_SKIP() << "objects and arrays come from the heap under the address sanitizer";
    // As a page read on a worker makes its layers: the list outlives the scope, and grown on
    // another thread it moves to the heap there and the block goes back.
    CLargePagePool::Release();
    std::unique_ptr<CLayerList> layers;
    std::thread reader([&] {
        const CObjectBlock::CReadingScope scope;
        layers = std::make_unique<CLayerList>();
        layers->EnsureDefaultLayers();
        layers->CreateLayer(u"Notes", 3);
    });
    reader.join();
    EXPECT_EQ(CLargePagePool::KeptCount(), 0u);
    for (int i = 0; i < 40; ++i)
        layers->CreateLayer(u"Added on another thread", 4);
    EXPECT_EQ(CLargePagePool::KeptCount(), 1u);
    ASSERT_EQ(layers->GetCount(), 43);
    EXPECT_EQ(layers->GetAt(0).id, CLayerList::kDefaultLayer);
    EXPECT_EQ(layers->GetAt(1).name, CString(u"Notes"));
    EXPECT_EQ(layers->GetAt(1).owner, 3);
    EXPECT_EQ(layers->GetAt(42).id, CLayerList::kPrivateLayer);
    layers.reset();
    EXPECT_EQ(CLargePagePool::KeptCount(), 1u);
    CLargePagePool::Release();
}
