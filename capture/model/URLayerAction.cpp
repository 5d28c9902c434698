#include "capture/model/URLayerAction.h"

#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/model/WBObject.h"

bool CURLayerAction::Apply(bool undo)
{
    CPage* page = GetPage();
    if (!page || !page->GetDocument())
        return false;
    CLayerController layers(page->GetDocument());
    const int pageId = page->GetPageId();
    const int id = m_layer.id;
    switch (m_kind) {
    case kAdded:
        if (!undo)
            return layers.RestoreLayer(m_layer, m_belowId, pageId);
        // Only an empty layer goes: objects others drew on it since would go with it.
        for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i)
            if (page->GetObjects().GetAt(i)->GetLayerId() == id)
                return false;
        return layers.DeleteLayer(id, pageId, false);
    case kRenamed:
        return layers.RenameLayer(id, pageId, undo ? m_nameBefore : m_nameAfter, false);
    case kLocked:
        return layers.SetLayerLocked(id, undo ? !m_flagAfter : m_flagAfter, pageId, false);
    case kVisible:
        return layers.SetLayerVisible(id, undo ? !m_flagAfter : m_flagAfter, pageId, false);
    case kMovedUp:
    case kMovedDown:
        return layers.MoveLayer(id, (m_kind == kMovedUp) != undo, pageId, false);
    }
    return false;
}
