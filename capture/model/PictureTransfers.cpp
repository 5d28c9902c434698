// CPictureTransfers: chunks of received pictures put together, bounded.

#include "capture/model/PictureTransfers.h"

#include "platform/base/RoundToInt.h"

#include <algorithm>

uint64_t CPictureTransfers::GetPendingBytes() const
{
    uint64_t pending = 0;
    for (const STransfer& t : m_transfers)
        pending += t.data.size();
    return pending;
}

CPictureTransfers::STaken CPictureTransfers::Take(const SReceivedChunk& chunk, uint64_t pendingInDocument)
{
    const uint8_t kind = chunk.metafile ? 1 : 0;
    auto entry = std::find_if(m_transfers.begin(), m_transfers.end(),
        [&](const STransfer& t) { return t.objectId == chunk.objectId && t.kind == kind; });
    if (entry == m_transfers.end()) {
        m_transfers.push_back({});
        entry = std::prev(m_transfers.end());
        entry->objectId = chunk.objectId;
        entry->kind = kind;
    }
    const auto abandon = [&] {
        m_transfers.erase(entry);
        return STaken {};
    };
    // A chunk must bring the bytes it announces, and a transfer must have chunks.
    if (chunk.count == 0 || chunk.index >= chunk.count || chunk.length > chunk.bytes.size())
        return abandon();
    if (chunk.index == 0) {
        // What a transfer starting again held no longer counts.
        pendingInDocument -= std::min<uint64_t>(pendingInDocument, entry->data.size());
        entry->data.clear();
        entry->active = false;
        if (chunk.total > kMaxPictureBytes)
            return abandon();
        // Peers could open many transfers at once, on as many pages as the document has: what
        // all of them hold stays bounded for the whole document.
        if (pendingInDocument + chunk.total > kMaxPendingPictureBytes)
            return abandon();
        entry->data.assign(chunk.total, 0);
        entry->size = chunk.total;
        entry->active = true;
    } else if (!entry->active || entry->data.empty() || chunk.index != entry->lastChunk + 1) {
        return abandon();
    }
    if (static_cast<uint64_t>(chunk.offset) + chunk.length > entry->size)
        return abandon();
    std::copy_n(chunk.bytes.data(), chunk.length, entry->data.begin() + chunk.offset);
    entry->lastChunk = chunk.index;
    STaken taken;
    if (chunk.index + 1 < chunk.count) {
        taken.percent = RoundedMulDiv(chunk.index + 1, 100, chunk.count);
        return taken;
    }
    taken.complete = std::move(entry->data);
    m_transfers.erase(entry);
    return taken;
}
