#pragma once
// CContentDeflater: compresses the content streams of finished pages as jobs of the job system
// while the next pages are drawn. A page's bytes go in as the page ends; its compressed bytes are
// taken back, in page order, by the thread that writes the document.

#include "platform/system/JobSystem.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CContentDeflater {
public:
    CContentDeflater() = default;
    // Drops pages not yet begun and waits for those being compressed.
    ~CContentDeflater();
    CContentDeflater(const CContentDeflater&) = delete;
    CContentDeflater& operator=(const CContentDeflater&) = delete;

    // Queues a page's content.
    void Submit(std::vector<uint8_t> content);
    size_t Waiting() const { return m_pages.size(); }
    // Whether the oldest page waiting is compressed.
    bool IsOldestDone() const;
    // The oldest page's zlib stream, waited for (compressed on the calling thread when no worker
    // began it); false when zlib refused it. The page then leaves the queue.
    bool TakeOldest(std::vector<uint8_t>& deflated);
    // Pages at most waiting at once: memory stays that of a few pages however long the document.
    static size_t MostWaiting();

    // The zlib stream of the bytes, at the level every page uses; false when zlib refused.
    static bool Deflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

private:
    struct SPage {
        std::vector<uint8_t> bytes; // the content, then its zlib stream once done
        bool ok = false;
        kavro::CJobSystem::CHandle job;
    };
    std::deque<std::shared_ptr<SPage>> m_pages;
};
