#include "capture/document/PageRecordReader.h"

#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "platform/base/Archive.h"

#include <unordered_map>

std::unique_ptr<CPage> CPageRecordReader::ReadPage(CArchive& ar)
{
    CObject* object = ar.ReadObject(RUNTIME_CLASS(CPage));
    if (!object)
        return nullptr;
    auto* page = static_cast<CPage*>(object);
    // A back-reference to a page already held would give one page two owners.
    if (!m_pages.insert(page).second)
        throw CArchiveException(CArchiveException::badIndex);
    std::unique_ptr<CPage> owned(page);
    // A back-reference inside this page's objects to an object of an earlier page would give
    // that object two owners: take it out of this page before refusing the file.
    CWBArray& objects = owned->GetObjects();
    bool shared = false;
    for (INT_PTR i = objects.GetSize(); i-- > 0;) {
        CWBObject* item = objects.GetAt(i);
        if (!m_objects.insert(item).second) {
            objects.RemoveAt(i);
            shared = true;
        }
    }
    if (shared) {
        m_pages.erase(owned.get());
        for (CObject* item : owned->GetObjects())
            m_objects.erase(item);
        throw CArchiveException(CArchiveException::badIndex);
    }
    // No later record may reach this page or its objects.
    std::unordered_map<const CObject*, CObject*> gone;
    gone.emplace(owned.get(), nullptr);
    for (CObject* item : owned->GetObjects())
        gone.emplace(item, nullptr);
    ar.ReplaceLoadedObjects(gone);
    return owned;
}

void CPageRecordReader::Forget(const CPage& page)
{
    m_pages.erase(&page);
    for (CObject* item : page.GetObjects())
        m_objects.erase(item);
}
