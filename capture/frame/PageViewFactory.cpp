#include "capture/frame/PageViewFactory.h"

#include "capture/document/WBDoc.h"
#include "platform/ui/View.h"

namespace {

// A plain white page until the drawing view is part of the build.
class CBlankPageView : public CView {
protected:
    void PostNcDestroy() override { }
};

} // namespace

CView* CreatePageView(CWnd& parent, CWBDoc& document)
{
    auto* view = new CBlankPageView;
    if (!view->Create(CString(), CString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), &parent, 0)) {
        delete view;
        return nullptr;
    }
    view->SetDocument(&document);
    return view;
}
