#pragma once
// CPictureTransfers: the pictures and the background of one page that arrive from a meeting in
// chunks, put together until the last chunk came. What the bytes become is for the receiving
// side to decide; the page only keeps them meanwhile, so they go with it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class CPictureTransfers {
public:
    // A transfer larger than kMaxPictureBytes is never allocated, nor one that would take the
    // transfers under way in the whole document past kMaxPendingPictureBytes; a chunk out of
    // order or outside the announced size abandons the transfer.
    static constexpr uint32_t kMaxPictureBytes = 20000000;
    static constexpr uint64_t kMaxPendingPictureBytes = 4ull * kMaxPictureBytes;

    // One chunk of a transfer as a peer sent it.
    struct SReceivedChunk {
        uint32_t objectId = 0; // all bits set for a background
        bool metafile = false;
        uint32_t total = 0;
        uint16_t count = 0;
        uint16_t index = 0;
        uint32_t offset = 0;
        uint16_t length = 0;
        std::span<const uint8_t> bytes; // what the message holds from the chunk's data on
    };

    // What a chunk did: the whole picture once its last chunk came, else how far the transfer
    // is (percent), or nothing when the chunk was refused and its transfer abandoned.
    struct STaken {
        std::optional<std::vector<uint8_t>> complete;
        int percent = -1;
    };
    // pendingInDocument: the bytes all transfers of the document hold now, this page's too.
    STaken Take(const SReceivedChunk& chunk, uint64_t pendingInDocument);

    int GetCount() const { return static_cast<int>(m_transfers.size()); }
    uint64_t GetPendingBytes() const;

private:
    struct STransfer {
        uint32_t objectId = 0;
        uint8_t kind = 0; // 1 metafile part, 0 bitmap part
        bool active = false;
        std::vector<uint8_t> data;
        uint32_t size = 0;
        uint16_t lastChunk = 0;
    };
    std::vector<STransfer> m_transfers;
};
