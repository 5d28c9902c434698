#include "capture/document/DocumentSnapshot.h"

#include "capture/document/DocFileHeader.h"
#include "capture/document/WBDoc.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/Page.h"
#include "capture/model/PageRange.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBHighlightStroke.h"
#include "capture/model/WBMouseStroke.h"
#include "platform/base/Archive.h"
#include "platform/base/Exceptions.h"
#include "platform/base/MemFile.h"

#include <array>
#include <utility>

namespace {

// The pages serialize with the current file version set for the length of one step only.
struct SStoreVersionScope {
    SStoreVersionScope() { DocumentStoreVersion = kCurrentDocumentVersion; }
    ~SStoreVersionScope() { DocumentStoreVersion = -1; }
};

// Runs write on an archive of its own and gives its bytes.
template <typename Write> std::vector<std::uint8_t> BytesOf(Write&& write, UINT growBy = 4096)
{
    CMemFile file(growBy);
    CArchive ar(&file, CArchive::store, 4096);
    try {
        write(ar);
        ar.Close();
    } catch (...) {
        ar.Abort();
        throw;
    }
    return file.Detach();
}

// An object record taken as bytes on the user-interface thread; it writes itself as the
// original's class.
class CRecordCopy : public CObject {
public:
    CRecordCopy(const CRuntimeClass* cls, std::vector<std::uint8_t> body)
        : m_class(cls)
        , m_body(std::move(body))
    {
    }
    const CRuntimeClass* GetRuntimeClass() const override { return m_class; }
    void Serialize(CArchive& ar) override { ar.Write(m_body.data(), static_cast<UINT>(m_body.size())); }

private:
    const CRuntimeClass* m_class;
    std::vector<std::uint8_t> m_body;
};

template <typename Stroke> CObject* CopyStroke(CObject& object)
{
    auto& stroke = static_cast<Stroke&>(object);
    stroke.SharePoints();
    return new Stroke(stroke);
}

// Strokes own nothing but values and their points, which the copy shares: a copy of one is
// faithful and costs next to nothing.
struct SStrokeCopier {
    const CRuntimeClass* cls;
    CObject* (*copy)(CObject&);
};
const std::array<SStrokeCopier, 5> kStrokeCopiers { {
    { RUNTIME_CLASS(CWBStroke), &CopyStroke<CWBStroke> },
    { RUNTIME_CLASS(CWBBoardStroke), &CopyStroke<CWBBoardStroke> },
    { RUNTIME_CLASS(CWBMouseStroke), &CopyStroke<CWBMouseStroke> },
    { RUNTIME_CLASS(CWBHighlightStroke), &CopyStroke<CWBHighlightStroke> },
    { RUNTIME_CLASS(CWBEraserStroke), &CopyStroke<CWBEraserStroke> },
} };

std::unique_ptr<CObject> CopyObject(CWBObject& object)
{
    const CRuntimeClass* cls = object.GetRuntimeClass();
    for (const SStrokeCopier& copier : kStrokeCopiers)
        if (copier.cls == cls)
            return std::unique_ptr<CObject>(copier.copy(object));
    return std::make_unique<CRecordCopy>(cls, BytesOf([&](CArchive& ar) { object.Serialize(ar); }));
}

} // namespace

// A page record made of copies: its object list, then the page's own fields as bytes.
class CDocumentSnapshot::CPageCopy : public CObject {
public:
    const CRuntimeClass* GetRuntimeClass() const override { return RUNTIME_CLASS(CPage); }
    void Serialize(CArchive& ar) override
    {
        ar.WriteCount(objects.size());
        for (const auto& object : objects)
            ar.WriteObject(object.get());
        ar.Write(tail.data(), static_cast<UINT>(tail.size()));
    }

    std::vector<std::unique_ptr<CObject>> objects;
    std::vector<std::uint8_t> tail;
};

CDocumentSnapshot::CDocumentSnapshot(CWBDoc& document)
    : m_document(document)
{
    // The pages of a file still being read join first: the snapshot is of the whole document.
    document.FinishReadingPages();
    // So is the text being typed: the copy holds what the person sees.
    document.CommitOpenEdits();
    m_changeCount = document.GetChangeCount();
    m_pageCount = document.GetPageCount();
}

CDocumentSnapshot::~CDocumentSnapshot() = default;

bool CDocumentSnapshot::IsUnchanged() const
{
    return m_document.GetChangeCount() == m_changeCount && m_document.GetPageCount() == m_pageCount;
}

std::unique_ptr<CDocumentSnapshot::CPageCopy> CDocumentSnapshot::CopyPage(CPage& page)
{
    auto copy = std::make_unique<CPageCopy>();
    for (CObject* object : page.GetObjects()) {
        auto& wbObject = *static_cast<CWBObject*>(object);
        if (wbObject.IsStorable(DocumentStoreVersion))
            copy->objects.push_back(CopyObject(wbObject));
    }
    copy->tail = BytesOf([&](CArchive& ar) { page.StoreRecordTail(ar); });
    return copy;
}

CDocumentSnapshot::EState CDocumentSnapshot::Step(std::chrono::microseconds budget)
{
    if (m_state != EState::kCopying)
        return m_state;
    if (!IsUnchanged()) {
        m_state = EState::kSpoiled;
        m_copies.clear();
        return m_state;
    }
    const auto deadline = std::chrono::steady_clock::now() + budget;
    try {
        SStoreVersionScope version;
        if (!m_started) {
            m_header
                = BytesOf([&](CArchive& ar) { m_pages = m_document.WriteFileHeader(ar, CPageRange(1, m_pageCount)); });
            if (CPage* master = m_document.GetMasterPage())
                m_pages.push_back(master);
            m_copies.reserve(m_pages.size());
            m_started = true;
        }
        do {
            if (m_next == m_pages.size()) {
                m_state = EState::kDone;
                break;
            }
            m_copies.push_back(CopyPage(*m_pages[m_next++]));
        } while (std::chrono::steady_clock::now() < deadline);
    } catch (const CException&) {
        m_state = EState::kSpoiled;
    } catch (const std::bad_alloc&) {
        m_state = EState::kSpoiled;
    }
    if (m_state == EState::kSpoiled)
        m_copies.clear();
    return m_state;
}

std::vector<std::uint8_t> CDocumentSnapshot::WriteFile()
{
    if (m_state != EState::kDone || m_written)
        return {};
    m_written = true;
    std::vector<std::uint8_t> bytes;
    try {
        SStoreVersionScope version;
        bytes = BytesOf(
            [&](CArchive& ar) {
                ar.Write(m_header.data(), static_cast<UINT>(m_header.size()));
                // Each page's copies go as soon as it is written: nothing the archive meets
                // later is made meanwhile, so a freed address is never taken for a written object.
                for (auto& page : m_copies) {
                    ar.WriteObject(page.get());
                    page.reset();
                }
                ar.Write(kDocumentTrailer, sizeof kDocumentTrailer - 1);
            },
            1u << 20);
    } catch (const CException&) {
        bytes.clear();
    } catch (const std::bad_alloc&) {
        bytes.clear();
    }
    m_copies.clear();
    return bytes;
}
