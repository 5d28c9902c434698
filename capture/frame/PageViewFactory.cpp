/*
 * Creates the page view with an empty rectangle, and deletes it when window creation fails.
 */
#include "capture/frame/PageViewFactory.h"

#include "capture/view/WB2View.h"

CView* CreatePageView(CWnd& parent, CWBDoc& document)
{
    auto* view = new CWB2View(&document);
    if (!view->CreateView(&parent, CRect(0, 0, 0, 0))) {
        delete view;
        return nullptr;
    }
    return view;
}
