#include "capture/document/DocumentSnapshot.h"

#include "capture/document/WBDoc.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/Page.h"
#include "capture/model/PageRange.h"
#include "platform/base/Exceptions.h"

namespace {

// The pages serialize with the current file version set for the length of one step only.
struct SStoreVersionScope {
    SStoreVersionScope() { DocumentStoreVersion = kCurrentDocumentVersion; }
    ~SStoreVersionScope() { DocumentStoreVersion = -1; }
};

} // namespace

CDocumentSnapshot::CDocumentSnapshot(CWBDoc& document)
    : m_document(document)
    , m_file(std::make_unique<CMemFile>(1u << 20))
    , m_archive(std::make_unique<CArchive>(m_file.get(), CArchive::store, 1u << 16))
{
    // The pages of a file still being read join first: the snapshot is of the whole document.
    document.FinishReadingPages();
    m_changeCount = document.GetChangeCount();
    m_pageCount = document.GetPageCount();
}

CDocumentSnapshot::~CDocumentSnapshot()
{
    if (m_archive && m_state != EState::kDone)
        m_archive->Abort();
}

bool CDocumentSnapshot::IsUnchanged() const
{
    return m_document.GetChangeCount() == m_changeCount && m_document.GetPageCount() == m_pageCount;
}

CDocumentSnapshot::EState CDocumentSnapshot::Step(std::chrono::microseconds budget)
{
    if (m_state != EState::kWriting)
        return m_state;
    if (!IsUnchanged()) {
        m_state = EState::kSpoiled;
        return m_state;
    }
    const auto deadline = std::chrono::steady_clock::now() + budget;
    try {
        SStoreVersionScope version;
        if (!m_started) {
            m_pages = m_document.WriteFileHeader(*m_archive, CPageRange(1, m_pageCount));
            m_started = true;
        }
        do {
            if (m_next < m_pages.size()) {
                m_archive->WriteObject(m_pages[m_next++]);
                continue;
            }
            m_document.WriteFileEnd(*m_archive);
            m_archive->Close();
            m_state = EState::kDone;
            break;
        } while (std::chrono::steady_clock::now() < deadline);
    } catch (const CException&) {
        m_state = EState::kSpoiled;
    } catch (const std::bad_alloc&) {
        m_state = EState::kSpoiled;
    }
    return m_state;
}

std::vector<std::uint8_t> CDocumentSnapshot::TakeBytes()
{
    if (m_state != EState::kDone)
        return {};
    return m_file->Detach();
}
