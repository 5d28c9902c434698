/*
 * Moves an object back below a given neighbour, provided the page still lists the object.
 */
#include "capture/model/URChangeZOrderAction.h"

#include "capture/model/Page.h"

bool CURChangeZOrderAction::Apply(int32_t aboveId)
{
    CPage* page = GetPage();
    if (page->GetObjects().IndexOf(m_object) < 0)
        return false;
    page->ClearSelection(true);
    return page->RestoreZOrder(m_object, aboveId);
}
