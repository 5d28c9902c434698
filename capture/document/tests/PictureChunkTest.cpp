/*
 * Feeds hand-built picture messages to SReceivedRecords::ApplyPictureChunk and checks what becomes
 * of them on a page. Chunk() builds one message, the page gathers the pieces in
 * PictureTransfers(), and the last piece turns them into one object with an undo step. The fake
 * document records the assembled bytes and the progress. Pieces of one transfer must arrive in
 * index order from 0; a gap drops the transfer. The transfers pending on a document's pages share
 * one budget.
 */
#include "capture/document/MeetingInboxRecords.h"
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"
#include "common/meetingrecords/NetDocumentMessages.h"

#include "capture/document/tests/ReceivingTestFakes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace page_test;
namespace net = kavro::meetings;

namespace {

constexpr uint32_t kPicture = 0x00070009;

// Message 60 (or 61) for one chunk; layer is appended after the data when given.
std::vector<uint8_t> Chunk(uint16_t index, uint16_t count, uint32_t offset, std::vector<uint8_t> data,
    uint32_t total = 6, int layer = -1, bool metafile = false, uint16_t announced = 0xFFFF, int pageId = 1)
{
    net::SNetMsg60 m;
    m.type = metafile ? 61 : 60;
    m.part.objectId = kPicture;
    m.part.pageId = static_cast<uint32_t>(pageId);
    // The fields run left, right, top, bottom, so this is the rectangle from (10, 20) to (110,
    // 220) that the finished picture must have.
    m.part.rect = { 10, 110, 20, 220 };
    m.totalSize = total;
    m.chunkCount = count;
    m.chunkIndex = index;
    m.offset = offset;
    // 0xFFFF stands for the real data size. Any other value is sent as it is, so that a message
    // can announce more bytes than it holds.
    m.chunkLength = announced == 0xFFFF ? static_cast<uint16_t>(data.size()) : announced;
    std::vector<uint8_t> bytes = m.Build();
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The layer goes out as four bytes, highest first. A negative layer leaves them off, while
    // layer 0 is sent as four zero bytes.
    if (layer >= 0)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(layer) >> shift));
    return bytes;
}

class PictureChunks : public ::testing::Test {
protected:
    PictureChunks()
        : page(1, &document, true)
    {
    }
    bool Apply(const std::vector<uint8_t>& message)
    {
        return SReceivedRecords::ApplyPictureChunk(page, message, document);
    }

    // Declared before the page, which is built with its address and so must go first at the end.
    CReceivingPageDocument document;
    CPage page;
};

TEST_F(PictureChunks, ChunksInOrderMakeThePictureWithItsPlacementAndAnUndoStep)
{
    Apply(Chunk(0, 3, 0, { 'P', 'i' }));
    Apply(Chunk(1, 3, 2, { 'c', 't' }));
    EXPECT_EQ(page.GetObjectCount(), 0);
    Apply(Chunk(2, 3, 4, { 'u', 'r' }, 6, 0));
    ASSERT_EQ(document.receivedPictures.size(), 1u);
    EXPECT_EQ(document.receivedPictures[0], (std::vector<uint8_t> { 'P', 'i', 'c', 't', 'u', 'r' }));
    ASSERT_EQ(page.GetObjectCount(), 1);
    EXPECT_EQ(page.GetObjects().GetAt(0)->GetRect(), CRect(10, 20, 110, 220));
    // Two of six bytes give 33, four of six round up to 67, and the end is reported as -1 instead
    // of 100.
    EXPECT_EQ(document.progress, (std::vector<int> { 33, 67, -1 }));
    EXPECT_EQ(page.PictureTransfers().GetCount(), 0);
    EXPECT_TRUE(page.Undo());
    EXPECT_EQ(page.GetObjectCount(), 0);
}

TEST_F(PictureChunks, ALostChunkAbandonsTheTransferAndChunkZeroStartsAgain)
{
    Apply(Chunk(0, 3, 0, { 'P', 'i' }));
    // Chunk 1 is left out. The transfer is dropped at once instead of waiting for it.
    Apply(Chunk(2, 3, 4, { 'u', 'r' }, 6, 0));
    EXPECT_EQ(page.PictureTransfers().GetCount(), 0);
    EXPECT_TRUE(document.receivedPictures.empty());
    // The same object id starts over with another split, two chunks of three bytes, so anything
    // left of the first attempt would spoil the result.
    Apply(Chunk(0, 2, 0, { 'P', 'i', 'c' }));
    Apply(Chunk(1, 2, 3, { 't', 'u', 'r' }, 6, 0));
    EXPECT_EQ(page.GetObjectCount(), 1);
}

TEST_F(PictureChunks, HostileChunksAreRefusedWithoutAllocatingOrReadingPastTheMessage)
{
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> messages;
    };
    // In "past the total", offset 5 plus 2 bytes makes 7 of 6. In "offset wraps", 0xFFFFFFFF plus
    // 2 is 1 in 32 bits, which would look as if it fitted. The message announcing 500 bytes
    // carries one. The last case is complete in length, but its first byte is not the expected
    // 'P'.
    const Case cases[] = {
        { "too large", { Chunk(0, 1, 0, { 'P' }, CPictureTransfers::kMaxPictureBytes + 1) } },
        { "past the total", { Chunk(0, 2, 0, { 'P' }), Chunk(1, 2, 5, { 'x', 'y' }, 6, 0) } },
        { "offset wraps", { Chunk(0, 2, 0, { 'P' }), Chunk(1, 2, 0xFFFFFFFF, { 'x', 'y' }, 6, 0) } },
        { "length beyond the message", { Chunk(0, 1, 0, { 'P' }, 6, -1, false, 500) } },
        { "no chunks", { Chunk(0, 0, 0, { 'P' }) } },
        { "index past count", { Chunk(0, 2, 0, { 'P' }), Chunk(5, 2, 1, { 'x' }) } },
        { "does not decode", { Chunk(0, 1, 0, { 'x', 'i', 'c', 't', 'u', 'r' }, 6, 0) } },
    };
    for (const Case& c : cases) {
        // Each case gets its own document and page, so a transfer left pending by one cannot
        // influence the next.
        CReceivingPageDocument doc;
        CPage p(1, &doc, true);
        for (const auto& m : c.messages)
            SReceivedRecords::ApplyPictureChunk(p, m, doc);
        EXPECT_EQ(p.GetObjectCount(), 0) << c.name;
        EXPECT_FALSE(p.GetUndoManager().CanUndo()) << c.name;
    }
}

TEST(PictureChunkBudget, PendingTransfersTogetherStayBoundedForTheWholeDocument)
{
    // Six large transfers on one page, spread over pages, or over pages and the master page:
    // four fit in the document's budget, wherever they are.
    const int master = CPage::kMasterPageId;
    const std::vector<int> spreads[] = { { 1, 1, 1, 1, 1, 1 }, { 1, 2, 3, 4, 5, 6 }, { 1, 2, master, 1, 2, master } };
    for (const auto& onPages : spreads) {
        CReceivingPageDocument document;
        std::map<int, std::unique_ptr<CPage>> pages;
        for (int id : onPages)
            if (!pages.count(id)) {
                pages[id] = std::make_unique<CPage>(id, &document, true);
                document.pages[id] = pages[id].get();
            }
        for (size_t i = 0; i < onPages.size(); ++i) {
            // Only the first of two chunks is sent, so the transfer stays pending. It holds one
            // byte but announces the largest size, and it is the announced size that has to count
            // against the budget.
            auto message = Chunk(0, 2, 0, { 'P' }, CPictureTransfers::kMaxPictureBytes, -1, false, 0xFFFF, onPages[i]);
            // Bytes 1 to 4 hold the object id, lowest first, so this sets its top byte: 0x10070009
            // for the first transfer, 0x11070009 for the second.
            message[4] = static_cast<uint8_t>(0x10 + i); // another object id
            SReceivedRecords::ApplyPictureChunk(*pages[onPages[i]], message, document);
        }
        int pending = 0;
        for (const auto& [id, page] : pages)
            pending += page->PictureTransfers().GetCount();
        EXPECT_EQ(pending, 4) << pages.size() << " pages";
    }
}

TEST_F(PictureChunks, AChunkForAnObjectAlreadyHereIsIgnored)
{
    page.AddObject(new CTestObject(kPicture, CWBObject::kTypeImage, CRect()), false, 0, -1);
    // The message is a whole picture that would otherwise be accepted, so the id already on the
    // page is the one reason to refuse it.
    EXPECT_FALSE(Apply(Chunk(0, 1, 0, { 'P', 'i', 'c', 't', 'u', 'r' }, 6, 0)));
    EXPECT_EQ(page.GetObjectCount(), 1);
}

} // namespace
