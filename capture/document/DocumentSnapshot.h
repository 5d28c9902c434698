#pragma once
// CDocumentSnapshot: the document file as the document is now, for a copy written off the
// user-interface thread. On that thread it only copies: strokes, which hold nearly all of a large
// document's bytes, are copied as objects that share their points with the originals until these
// change, the few other objects and the small page fields are written into bytes at once, a few
// pages a step so that ink keeps flowing. Then any one thread writes the file from the copies without touching the
// document. A change of the document between two steps spoils the snapshot: its pages would mix two states, so it gives
// up instead.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class CObject;
class CPage;
class CWBDoc;

class CDocumentSnapshot {
public:
    enum class EState { kCopying, kDone, kSpoiled };

    explicit CDocumentSnapshot(CWBDoc& document);
    ~CDocumentSnapshot();
    CDocumentSnapshot(const CDocumentSnapshot&) = delete;
    CDocumentSnapshot& operator=(const CDocumentSnapshot&) = delete;

    // User-interface thread: copies pages until the time budget is spent (at least one a step).
    EState Step(std::chrono::microseconds budget);
    EState State() const { return m_state; }
    // Once done, on any one thread, once: the whole file, written from the copies, which it
    // frees; empty when the snapshot is not done or the writing failed.
    std::vector<std::uint8_t> WriteFile();

    class CPageCopy;

private:
    bool IsUnchanged() const;
    std::unique_ptr<CPageCopy> CopyPage(CPage& page);

    CWBDoc& m_document;
    std::vector<std::uint8_t> m_header;
    std::vector<CPage*> m_pages; // the pages still to copy, the master page last
    size_t m_next = 0;
    std::vector<std::unique_ptr<CPageCopy>> m_copies;
    std::uint32_t m_changeCount = 0;
    int m_pageCount = 0;
    bool m_started = false;
    bool m_written = false;
    EState m_state = EState::kCopying;
};
