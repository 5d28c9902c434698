#include "capture/model/WBBoardStroke.h"

#include "capture/model/WBArray.h"
#include "platform/base/Archive.h"

IMPLEMENT_SERIAL(CWBBoardStroke, CWBStroke, 0)

void CWBBoardStroke::Draw(
    CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool, bool selected, bool, double zoom)
{
    // White board ink erases: on a page with more than pictures it uncovers what lies below
    // instead of painting white over it.
    if (!plain && m_colour == kEraserColour && pageObjects && pageObjects->HasNonPictureObjects()) {
        DrawErase(dc, pageObjects, plain, pageWidth, pageHeight, zoom);
        return;
    }
    CWBStroke::Draw(dc, pageObjects, plain, pageWidth, pageHeight, true, selected, false, zoom);
}
