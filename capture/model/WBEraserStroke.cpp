/*
 * Draws an eraser path through the mouse stroke's own drawing, with point thinning off whatever
 * the caller asked.
 */
#include "capture/model/WBEraserStroke.h"

#include "platform/base/Archive.h"

IMPLEMENT_SERIAL(CWBEraserStroke, CWBMouseStroke, 0)

void CWBEraserStroke::Draw(
    CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool, bool selected, bool, double zoom)
{
    CWBMouseStroke::Draw(dc, pageObjects, plain, pageWidth, pageHeight, true, selected, false, zoom);
}
