#include "capture/document/PageArray.h"

#include "capture/document/PageRecordReader.h"
#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "platform/base/Archive.h"

#include <algorithm>

namespace {

// The shortest page record: a null object reference.
constexpr ULONGLONG kMinPageRecordBytes = 2;
// From this version on the list holds the has-master-page word and the master page.
constexpr int kMasterPageVersion = 771;
// Files of this version may hold a reserved 32-bit 0 before the count.
constexpr int kReservedBeforeCountVersion = 515;

} // namespace

CPageArray::CPageArray() = default;
CPageArray::~CPageArray() = default;
CPageArray::CPageArray(CPageArray&&) noexcept = default;
CPageArray& CPageArray::operator=(CPageArray&&) noexcept = default;

CPage* CPageArray::GetAt(int index) const
{
    if (index < 0 || index >= GetSize())
        return nullptr;
    return m_pages[static_cast<size_t>(index)].get();
}

void CPageArray::Add(std::unique_ptr<CPage> page) { m_pages.push_back(std::move(page)); }

void CPageArray::InsertAt(int index, std::unique_ptr<CPage> page)
{
    if (index < 0 || index >= GetSize())
        m_pages.push_back(std::move(page));
    else
        m_pages.insert(m_pages.begin() + index, std::move(page));
}

std::unique_ptr<CPage> CPageArray::RemoveAt(int index)
{
    if (index < 0 || index >= GetSize())
        return nullptr;
    std::unique_ptr<CPage> page = std::move(m_pages[static_cast<size_t>(index)]);
    m_pages.erase(m_pages.begin() + index);
    return page;
}

void CPageArray::Move(int from, int to)
{
    if (from < 0 || from >= GetSize() || to < 0 || to >= GetSize() || from == to)
        return;
    std::unique_ptr<CPage> page = RemoveAt(from);
    InsertAt(to, std::move(page));
}

int CPageArray::IndexOf(const CPage* page) const
{
    for (int i = 0; i < GetSize(); ++i)
        if (m_pages[static_cast<size_t>(i)].get() == page)
            return i;
    return -1;
}

void CPageArray::RemoveAll() { m_pages.clear(); }

void CPageArray::SetMasterPage(std::unique_ptr<CPage> page) { m_master = std::move(page); }

void CPageArray::DeleteMasterPage() { m_master.reset(); }

void CPageArray::ReadListHeader(CArchive& ar, int loadVersion, DWORD_PTR& count, bool& hasMasterPage)
{
    count = ar.ReadCount();
    if (count == 0 && loadVersion == kReservedBeforeCountVersion) {
        // The first half of a reserved 32-bit 0 read as a count: skip its second half.
        WORD reserved = 0;
        ar >> reserved;
        count = ar.ReadCount();
    }
    WORD master = 0;
    if (loadVersion >= kMasterPageVersion)
        ar >> master;
    hasMasterPage = master > 0;
    // Every record takes at least two bytes: a count beyond that is a damaged file, refused
    // before anything is sized by it.
    ar.CheckRemaining(static_cast<ULONGLONG>(count) * kMinPageRecordBytes);
}

void CPageArray::Serialize(CArchive& ar, int loadVersion)
{
    DWORD_PTR count = 0;
    bool hasMasterPage = false;
    ReadListHeader(ar, loadVersion, count, hasMasterPage);
    const int last = count == 0 ? -1 : static_cast<int>(std::min<DWORD_PTR>(count - 1, INT32_MAX));
    LoadPages(ar, count, 0, last, hasMasterPage);
}

void CPageArray::LoadPages(CArchive& ar, DWORD_PTR count, int first, int last, bool readMaster)
{
    RemoveAll();
    DeleteMasterPage();
    ar.CheckRemaining(static_cast<ULONGLONG>(count) * kMinPageRecordBytes);
    first = std::max(first, 0);
    if (count > 0 && static_cast<DWORD_PTR>(last) >= count)
        last = static_cast<int>(count - 1);
    const bool anyKept = count > 0 && first <= last;

    // Kept pages arrive in slot order, so the list grows as records are read rather than
    // being sized up front by a number from the file.
    CPageRecordReader reader;
    for (DWORD_PTR index = 0; index < count; ++index) {
        const bool keep = anyKept && index >= static_cast<DWORD_PTR>(first) && index <= static_cast<DWORD_PTR>(last);
        std::unique_ptr<CPage> page = reader.ReadPage(ar);
        if (!page) {
            if (keep)
                m_pages.push_back(nullptr);
            continue;
        }
        if (keep)
            m_pages.push_back(std::move(page));
    }
    if (readMaster) {
        m_master = reader.ReadPage(ar);
        if (m_master)
            m_master->SetPageId(CPage::kMasterPageId);
    }
}

void CPageArray::RemoveEmptyEntries()
{
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), nullptr), m_pages.end());
}
