/*
 * Walks two object lists as one drawing sequence, holding its place between calls to Next() in a
 * state and an index that both lists share. Only the run of pictures at the start of the master
 * list goes below the page.
 */
#include "capture/model/MasterPageObjectIterator.h"

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"

#include <algorithm>

CMasterPageObjectIterator::CMasterPageObjectIterator(const CPage& page, int limit)
    : m_page(&page)
    , m_limit(limit < 0 ? page.GetObjectCount() : std::min(limit, page.GetObjectCount()))
{
    if (page.GetPageId() != CPage::kMasterPageId && page.GetDocument()) {
        const CPage* master = page.GetDocument()->GetPageById(CPage::kMasterPageId);
        if (master != &page)
            m_masterPage = master;
    }
    // Without a separate master page the walk starts at the page itself, so state 0 can rely on
    // m_masterPage.
    m_state = m_masterPage ? 0 : 1;
}

CWBObject* CMasterPageObjectIterator::Next()
{
    if (m_state == 0) {
        const CWBArray& master = m_masterPage->GetObjects();
        if (m_index < master.GetSize()) {
            CWBObject* object = master.GetAt(m_index);
            const int type = object->GetType();
            if (type == CWBObject::kTypeBackground || type == CWBObject::kTypeImage || type == CWBObject::kTypeFlash) {
                ++m_index;
                return object;
            }
        }
        // The first object of another type ends the run: with background, stroke, image the index
        // 1 is kept, and the image comes after the stroke, above the page.
        m_savedIndex = m_index;
        m_index = 0;
        m_state = 1;
    }
    if (m_state == 1) {
        if (m_index < m_limit)
            return m_page->GetObjects().GetAt(m_index++);
        if (!m_masterPage)
            return nullptr;
        m_index = m_savedIndex;
        m_state = 2;
    }
    const CWBArray& master = m_masterPage->GetObjects();
    if (m_index < master.GetSize())
        return master.GetAt(m_index++);
    return nullptr;
}
