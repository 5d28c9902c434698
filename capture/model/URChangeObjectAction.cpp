#include "capture/model/URChangeObjectAction.h"

#include "capture/model/ModelChangeListener.h"
#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/WBObject.h"

CURChangeObjectAction::CURChangeObjectAction(
    CPage* page, CWBObject* object, std::unique_ptr<SWBObjectProps> before, std::unique_ptr<SWBObjectProps> after)
    : CUndoRedoAction(page)
    , m_object(object)
    , m_before(std::move(before))
    , m_after(std::move(after))
{
}

bool CURChangeObjectAction::IsEmpty() const { return !m_before || !m_after || m_before->IsEqual(*m_after); }

bool CURChangeObjectAction::Apply(const SWBObjectProps* props)
{
    CPage* page = GetPage();
    // The object may have been removed by another participant meanwhile.
    if (!props || page->GetObjects().IndexOf(m_object) < 0)
        return false;
    page->InvalidateObject(m_object, -1, -1, false, false);
    const bool applied = m_object->ApplyProps(*props);
    page->InvalidateObject(m_object, -1, -1, false, false);
    if (IPageDocumentLink* document = page->GetDocument()) {
        document->GetChangeListener().OnObjectStateChanged(*m_object, page->GetPageId());
        // The state the others are told holds no link: a link put back travels on its own.
        if (m_before && m_after && m_before->hyperlink != m_after->hyperlink)
            document->GetChangeListener().OnObjectLinkChanged(*m_object, page->GetPageId(), props->hyperlink);
    }
    return applied;
}
