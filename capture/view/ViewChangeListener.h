#pragma once
// CViewChangeListener: what the page view does with the model's changes. The view subscribes
// it to its document; it draws what the view shows of the page at once (a stroke's new points,
// whether this view's tool, another view's or another participant draws it; an object told to
// show at once) into the view's page image, and has the view repaint what a change of another
// view's drawing touched. The view's own tool keeps its own stroke as the tool decides.

#include "capture/model/ModelChangeListener.h"

class CPage;
class CWB2View;
class CWBDC;

class CViewChangeListener final : public IModelChangeListener {
public:
    explicit CViewChangeListener(CWB2View& view)
        : m_view(view)
    {
    }

    void OnStrokePointsAdded(
        const SChange& change, const CWBStroke& stroke, int pageId, const SNewPoints& added) override;
    void OnStrokeFinished(
        const SChange& change, const CWBStroke& stroke, int pageId, const SWBPoint& released) override;
    void OnShapeAdded(const SChange& change, const CWBShape& shape, const CPage& page) override;
    void OnObjectDrawn(const CWBObject& object, const CPage& page) override;
    void OnAreaChanged(const CPage& page, const SArea& area) override;
    void OnPageContentReset(const CPage& page, const RECT* repaint) override;

private:
    // Repaints the rectangle a little grown (anti-aliased edges and selection marks), when the
    // view can draw at once.
    void RepaintGrown(const RECT& rect, bool updateNow);
    // The view shows the page: its current page, or the master page that shows in every page.
    bool Shows(int pageId) const;
    // Draws into the view's page image, which shows at once; nothing when the view cannot draw.
    template <class Draw> void DrawNow(const Draw& draw);

    CWB2View& m_view;
};
