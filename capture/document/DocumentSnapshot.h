#pragma once
// CDocumentSnapshot: the bytes of the document file as the document is now, taken a few
// pages at a time on the user-interface thread, so that even a very large document never
// holds the thread (and the ink being drawn) for long. A change of the document between two
// steps spoils the snapshot: its pages would mix two states, so it gives up instead.

#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class CPage;
class CWBDoc;

class CDocumentSnapshot {
public:
    enum class EState { kWriting, kDone, kSpoiled };

    explicit CDocumentSnapshot(CWBDoc& document);
    ~CDocumentSnapshot();
    CDocumentSnapshot(const CDocumentSnapshot&) = delete;
    CDocumentSnapshot& operator=(const CDocumentSnapshot&) = delete;

    // Writes page records until the time budget is spent (at least one a step).
    EState Step(std::chrono::microseconds budget);
    EState State() const { return m_state; }
    // The whole file once done.
    std::vector<std::uint8_t> TakeBytes();

private:
    bool IsUnchanged() const;

    CWBDoc& m_document;
    std::unique_ptr<CMemFile> m_file;
    std::unique_ptr<CArchive> m_archive;
    std::vector<CPage*> m_pages;
    size_t m_next = 0;
    std::uint32_t m_changeCount = 0;
    int m_pageCount = 0;
    bool m_started = false;
    EState m_state = EState::kWriting;
};
