// CPage: pictures and page backgrounds that arrive from a meeting in chunks.

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/URAddDeleteObjectAction.h"
#include "capture/model/UndoRedoManager.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int ChunkMulDiv(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }

} // namespace

// Counts the announced size of each open transfer, since the buffer gets its full length with the
// first chunk, however few bytes have arrived.
uint64_t CPage::GetPendingPictureBytes() const
{
    uint64_t pending = 0;
    for (const SPictureTransfer& t : m_transfers)
        pending += t.data.size();
    return pending;
}

// This page is added first and skipped in the loop, so it counts once whether or not the document
// lists it. The master page is asked for separately and may be null.
uint64_t CPage::DocumentPendingPictureBytes() const
{
    uint64_t pending = GetPendingPictureBytes();
    if (!m_document)
        return pending;
    std::vector<CPage*> pages = m_document->GetAllPages();
    pages.push_back(m_document->GetPageById(kMasterPageId));
    for (const CPage* page : pages)
        if (page && page != this)
            pending += page->GetPendingPictureBytes();
    return pending;
}

// Returns true with the last chunk, when the bytes move to the caller; false means either that
// more chunks are due or that the transfer was dropped. Transfers are told apart by object id and
// kind, and their chunks must come in index order.
bool CPage::TakeChunk(const SReceivedChunk& chunk, std::vector<uint8_t>& complete)
{
    const uint8_t kind = chunk.metafile ? 1 : 0;
    auto entry = std::find_if(m_transfers.begin(), m_transfers.end(),
        [&](const SPictureTransfer& t) { return t.objectId == chunk.objectId && t.kind == kind; });
    if (entry == m_transfers.end()) {
        m_transfers.push_back({});
        entry = std::prev(m_transfers.end());
        entry->objectId = chunk.objectId;
        entry->kind = kind;
    }
    // Erasing makes entry invalid, so each use returns at once. Later chunks of a dropped transfer
    // find a new, inactive entry and are dropped as well, until index 0 starts it again.
    const auto abandon = [&] {
        m_transfers.erase(entry);
        return false;
    };
    // A chunk must bring the bytes it announces, and a transfer must have chunks.
    if (chunk.count == 0 || chunk.index >= chunk.count || chunk.length > chunk.bytes.size())
        return abandon();
    // Index 0 also restarts a transfer that is under way. Its old buffer is cleared first, so it
    // does not count against the document's bound, and both limits are tested before memory is
    // taken.
    if (chunk.index == 0) {
        entry->data.clear();
        entry->active = false;
        if (chunk.total > kMaxPictureBytes)
            return abandon();
        // Peers could open many transfers at once, on as many pages as the document has: what
        // all of them hold stays bounded for the whole document.
        if (DocumentPendingPictureBytes() + chunk.total > kMaxPendingPictureBytes)
            return abandon();
        entry->data.assign(chunk.total, 0);
        entry->size = chunk.total;
        entry->active = true;
    } else if (!entry->active || entry->data.empty() || chunk.index != entry->lastChunk + 1) {
        return abandon();
    }
    // Added in 64 bits so that a large offset cannot wrap past the test. With a size of 100,
    // offset 90 and length 20 reach 110 and end the transfer before anything is copied.
    if (static_cast<uint64_t>(chunk.offset) + chunk.length > entry->size)
        return abandon();
    std::copy_n(chunk.bytes.data(), chunk.length, entry->data.begin() + chunk.offset);
    entry->lastChunk = chunk.index;
    // Progress follows the chunk number, not the bytes: the first of three chunks shows 33, the
    // second 67.
    if (chunk.index + 1 < chunk.count) {
        if (m_document)
            m_document->ShowPictureProgress(ChunkMulDiv(chunk.index + 1, 100, chunk.count));
        return false;
    }
    if (m_document)
        m_document->ShowPictureProgress(-1);
    // Moved out before the erase, which destroys the entry and its buffer.
    complete = std::move(entry->data);
    m_transfers.erase(entry);
    return true;
}

// Returns false when the object is already on the page, and true in all other cases, also when the
// chunk was dropped or no picture came of it. The rectangle, angle and layer that count are those
// passed with the last chunk.
bool CPage::ApplyPictureChunk(const SReceivedChunk& chunk, const RECT& rect, int32_t angle, bool movie, int32_t layerId)
{
    if (FindObjectById(chunk.objectId))
        return false;
    std::vector<uint8_t> bytes;
    if (!TakeChunk(chunk, bytes))
        return true;
    // Tested after TakeChunk, so a transfer that cannot be placed is still gathered and removed
    // from the pending ones.
    if (layerId == CLayerList::kPrivateLayer || !m_document || rect.right < rect.left || rect.bottom < rect.top)
        return true;
    CWBObject* picture = m_document->CreateReceivedPicture(bytes, chunk.metafile, movie, chunk.objectId, m_pageId);
    if (!picture)
        return true;
    picture->SetPlacement(POINT { rect.left, rect.top }, rect, angle);
    picture->SetLayerId(layerId);
    AddReceivedPicture(picture);
    return true;
}

// A background that already has a picture turns away further picture chunks with false, while
// metafile chunks still go through. Without a document the finished bytes are discarded.
bool CPage::ApplyBackgroundChunk(const SReceivedChunk& chunk, bool fit)
{
    const CWBObject* background = GetBackground();
    if (!chunk.metafile && background && background->HasPicture())
        return false;
    std::vector<uint8_t> bytes;
    if (!TakeChunk(chunk, bytes))
        return true;
    if (m_document)
        m_document->SetReceivedBackground(*this, bytes, chunk.metafile, fit);
    return true;
}

void CPage::AddReceivedPicture(CWBObject* picture)
{
    if (!picture)
        return;
    if (m_document)
        m_document->EndReplayForEdit();
    m_objects.Add(picture);
    // Taken after the add, so the replay position includes the new picture: with four objects
    // before, it becomes 5.
    m_replayPosition = GetObjectCount();
    NotifyReplayRange();
    if (m_document)
        m_document->SetModifiedFlag(true);
    FlushRedraw(true, false);
    // An edit made while undo is replaying is not recorded, or it would enter the history a second
    // time.
    if (!IsUndoReplaying())
        RecordAddDelete(picture, -1, true);
}
