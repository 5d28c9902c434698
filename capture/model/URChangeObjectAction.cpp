#include "capture/model/URChangeObjectAction.h"

#include "capture/model/ModelChangeListener.h"
#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/WBObject.h"
#include "capture/model/WBStroke.h"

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
    const auto* stroke = dynamic_cast<const CWBStroke*>(m_object);
    const uint32_t colour = stroke ? stroke->GetColour() : 0;
    page->InvalidateObject(m_object, -1, -1, false, false);
    const bool applied = m_object->ApplyProps(*props);
    page->InvalidateObject(m_object, -1, -1, false, false);
    if (IPageDocumentLink* document = page->GetDocument()) {
        // The snapshot puts back the colour the stroke had then, which the markers' sheet may
        // have changed since; the state the others are told holds no colour.
        if (stroke && stroke->GetColour() != colour)
            page->TellStrokesAgain({ m_object });
        else
            document->GetChangeListener().OnObjectStateChanged(
                IModelChangeListener::SChange::Of(*m_object), *m_object, page->GetPageId());
        // The state the others are told holds no link: a link put back travels on its own.
        if (m_before && m_after && m_before->hyperlink != m_after->hyperlink)
            document->GetChangeListener().OnObjectLinkChanged(
                IModelChangeListener::SChange::Of(*m_object), *m_object, page->GetPageId(), props->hyperlink);
    }
    return applied;
}
