/*
 * Draws the text objects of a page into a scratch image so that they lay out their text at screen
 * metrics. The pixels are thrown away; what counts is the layout each object keeps from being
 * drawn. A page without text costs only the scan of its objects.
 */
#include "capture/render/TextLayoutPreparation.h"

#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "capture/render/WBDCWin.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"

#include <QImage>

#include <algorithm>

void PrepareTextLayouts(CPage& page)
{
    CWBArray& objects = page.GetObjects();
    bool anyText = false;
    for (INT_PTR i = 0; i < objects.GetSize() && !anyText; ++i)
        anyText = objects.GetAt(i)->GetType() == CWBObject::kTypeText;
    if (!anyText)
        return;
    // A small picture at the screen's resolution, the page mapped onto it as a view maps it.
    const int width = std::max(page.GetWidth(true), 1);
    // At least 1, like the width, because both serve as divisors or window extents below.
    const int height = std::max(page.GetHeight(true), 1);
    constexpr int kScratchWidth = 800;
    // The image keeps the page's proportions: a 1600 x 900 page gives 800 x 450. The product is
    // formed in 64 bits against overflow, and a very flat page still gets one row.
    QImage scratch(kScratchWidth, std::max(1, static_cast<int>(static_cast<long long>(kScratchWidth) * height / width)),
        QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::white);
    CDC memory;
    if (!memory.AttachImage(&scratch))
        return;
    memory.SetMapMode(MM_ANISOTROPIC);
    memory.SetWindowExt(width, height);
    memory.SetViewportExt(scratch.width(), scratch.height());
    CWBDCWin dc(&memory);
    // Image pixels per page unit, the same scale as the mapping: 0.5 for a page 1600 wide.
    const double zoom = static_cast<double>(scratch.width()) / width;
    for (INT_PTR i = 0; i < objects.GetSize(); ++i) {
        CWBObject* object = objects.GetAt(i);
        if (object->GetType() == CWBObject::kTypeText)
            object->Draw(&dc, &objects, false, width, height, false, false, true, zoom);
    }
    memory.DetachImage();
}
