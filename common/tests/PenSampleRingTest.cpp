/*
 * Checks what a late reader gets from a ring of pen samples. Write hands back a wParam and a
 * ticket, MessageLParam packs the ticket with a record value, and Read turns the pair into the
 * sample or nullopt. One test goes one slot past a full lap on a single thread; the other sets a
 * writer thread against the reader.
 */
#include "common/PenSampleRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// All four coordinates get the same tag, so a sample mixed from two writes shows as fields that
// disagree.
SPenSample Sample(double tag)
{
    SPenSample s;
    s.toolId = 1;
    s.x = tag;
    s.y = tag;
    s.screenX = tag;
    s.screenY = tag;
    return s;
}

} // namespace

TEST(PenSampleRing, AReaderAWholeRingBehindGetsNothingAndTheRecordLParamSurvives)
{
    CPenSampleRing ring;
    std::vector<std::pair<std::uint64_t, std::int64_t>> posted;
    // The bound is inclusive: kSize + 1 writes, so the last one reuses the slot of message 0 while
    // message 1 is still in place.
    for (int i = 0; i <= CPenSampleRing::kSize; ++i) {
        auto p = ring.Write(Sample(i));
        posted.emplace_back(p.wParam, CPenSampleRing::MessageLParam(0x80000020u, p.ticket));
    }
    EXPECT_EQ(CPenSampleRing::Read(posted[0].first, posted[0].second), std::nullopt);
    EXPECT_EQ(CPenSampleRing::Read(posted[1].first, posted[1].second)->x, 1.0);
    EXPECT_EQ(CPenSampleRing::Read(posted.back().first, posted.back().second)->x, CPenSampleRing::kSize);
    EXPECT_EQ(CPenSampleRing::RecordLParam(posted[0].second), 0x80000020u);
    // A message that carries no ticket is not a ring message.
    EXPECT_EQ(CPenSampleRing::Read(posted[1].first, 0x20), std::nullopt);
}

TEST(PenSampleRing, AReaderRacingTheWriterSeesWholeSamplesOrNone)
{
    // The writer laps the ring many times while the reader takes old messages:
    // every sample read must be the one its message was posted with.
    CPenSampleRing ring;
    constexpr int kWrites = 4 * CPenSampleRing::kSize;
    // Sized in advance, so the vector is not reallocated while the reader indexes it.
    std::vector<std::pair<std::uint64_t, std::int64_t>> posted(kWrites);
    std::atomic<int> written { 0 };
    std::thread writer([&] {
        for (int i = 0; i < kWrites; ++i) {
            auto p = ring.Write(Sample(i));
            posted[static_cast<size_t>(i)] = { p.wParam, CPenSampleRing::MessageLParam(0, p.ticket) };
            // Pairs with the acquire load in the reader: once written is i + 1, posted[i] is
            // complete and the writer no longer touches it.
            written.store(i + 1, std::memory_order_release);
        }
    });
    int read = 0;
    while (read < kWrites) {
        const int available = written.load(std::memory_order_acquire);
        for (; read < available; ++read) {
            auto [wParam, lParam] = posted[static_cast<size_t>(read)];
            if (auto sample = CPenSampleRing::Read(wParam, lParam)) {
                ASSERT_EQ(sample->x, read);
                ASSERT_EQ(sample->screenY, read);
            }
        }
    }
    writer.join();
}
