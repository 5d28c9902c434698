#include "capture/frame/WB2ChildFrame.h"

#include "capture/document/WBDoc.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/frame/PageViewFactory.h"
#include "capture/model/Page.h"
#include "capture/resources/Resource.h"
#include "capture/view/WB2View.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

using namespace tavrin_res;

CWB2ChildFrame::CWB2ChildFrame(CWBDoc& document, std::vector<UINT> removedCommands)
    : m_document(document)
    , m_removedCommands(std::move(removedCommands))
{
    auto pageModeEnabled = [this](CCmdUI* ui) { ui->Enable(!m_document.IsMasterPageMode()); };
    MapCommand(ID_VIEW_NORMAL, [this] { SetViewMode(kNormal); });
    MapUpdateCommandUI(ID_VIEW_NORMAL, [this, pageModeEnabled](CCmdUI* ui) {
        pageModeEnabled(ui);
        ui->SetCheck(GetViewMode() == kNormal);
    });
    MapCommand(ID_VIEW_PAGE, [this] { SetViewMode(kPage); });
    MapUpdateCommandUI(ID_VIEW_PAGE, [this, pageModeEnabled](CCmdUI* ui) {
        pageModeEnabled(ui);
        ui->SetCheck(GetViewMode() == kPage);
    });
    // The page thumbnails are not part of this build: the mode is offered but cannot be chosen.
    MapUpdateCommandUI(ID_VIEW_THUMBNAILS, [](CCmdUI* ui) { ui->Enable(FALSE); });
    MapViewCommands();
}

CWB2View* CWB2ChildFrame::PageView() const { return dynamic_cast<CWB2View*>(m_view.get()); }

void CWB2ChildFrame::MapViewCommands()
{
    // The tools, as the tools toolbar offers them.
    struct Tool {
        UINT id;
        int tool;
    };
    static constexpr Tool kTools[] = { { ID_TOOL_SELECTOR, CWB2View::kSelector }, { ID_TOOL_MARKER, CWB2View::kMarker },
        { ID_TOOL_HIGHLIGHTER, CWB2View::kHighlighter }, { ID_TOOL_ERASER, CWB2View::kEraser },
        { ID_TOOL_ZOOM, CWB2View::kZoom }, { ID_TOOL_POINTER, CWB2View::kPointer } };
    for (const Tool& t : kTools) {
        MapCommand(t.id, [this, t] {
            if (CWB2View* view = PageView())
                view->SendMessage(WM_COMMAND, MAKEWPARAM(t.id, 0), 0);
        });
        MapUpdateCommandUI(t.id, [this, t](CCmdUI* ui) {
            CWB2View* view = PageView();
            bool drawingTool = t.tool != CWB2View::kSelector && t.tool != CWB2View::kZoom;
            ui->Enable(view && (!drawingTool || view->CanAnnotate()));
            ui->SetCheck(view && view->GetTool() == t.tool);
        });
    }

    // Zoom steps; a factor of 1 or less fits the page into the window.
    struct Zoom {
        UINT id;
        double factor;
    };
    static constexpr Zoom kZooms[]
        = { { ID_ZOOM_500, 5.0 }, { ID_ZOOM_300, 3.0 }, { ID_ZOOM_200, 2.0 }, { ID_ZOOM_100, 1.0 } };
    for (const Zoom& z : kZooms) {
        MapCommand(z.id, [this, z] {
            if (CWB2View* view = PageView())
                view->SetZoomCentered(z.factor);
        });
        MapUpdateCommandUI(z.id, [this, z](CCmdUI* ui) {
            CWB2View* view = PageView();
            ui->Enable(view != nullptr);
            ui->SetCheck(view && std::abs(view->GetZoomFactor() - z.factor) < 0.01);
        });
    }
    MapCommand(ID_ZOOM_FIT, [this] {
        if (CWB2View* view = PageView())
            view->SetZoomCentered(-1);
    });
    MapUpdateCommandUI(ID_ZOOM_FIT, [this](CCmdUI* ui) {
        CWB2View* view = PageView();
        ui->Enable(view != nullptr);
        ui->SetCheck(view && view->IsFitted());
    });
    MapCommand(ID_ZOOM_IN, [this] {
        if (CWB2View* view = PageView())
            view->SetZoomCentered(view->GetZoomFactor() * 1.25);
    });
    MapUpdateCommandUI(ID_ZOOM_IN, [this](CCmdUI* ui) {
        CWB2View* view = PageView();
        ui->Enable(view && view->GetZoomFactor() < CWB2View::kMaxZoom);
    });
    MapCommand(ID_ZOOM_OUT, [this] {
        if (CWB2View* view = PageView())
            view->SetZoomCentered(view->GetZoomFactor() / 1.25);
    });
    MapUpdateCommandUI(ID_ZOOM_OUT, [this](CCmdUI* ui) {
        CWB2View* view = PageView();
        ui->Enable(view && view->GetZoomFactor() > 1.0);
    });

    // Undo and redo of the current page.
    MapCommand(ID_EDIT_UNDO, [this] {
        if (CPage* page = m_document.GetCurrentPage(); page && page->Undo())
            RefreshPage();
    });
    MapUpdateCommandUI(ID_EDIT_UNDO, [this](CCmdUI* ui) {
        CPage* page = m_document.GetCurrentPage();
        ui->Enable(page && page->OnUpdateUndo());
    });
    MapCommand(ID_EDIT_REDO, [this] {
        if (CPage* page = m_document.GetCurrentPage(); page && page->Redo())
            RefreshPage();
    });
    MapUpdateCommandUI(ID_EDIT_REDO, [this](CCmdUI* ui) {
        CPage* page = m_document.GetCurrentPage();
        ui->Enable(page && page->OnUpdateRedo(false));
    });

    // Page browsing.
    MapCommand(ID_PAGE_FIRST, [this] { m_document.GoToFirstPage(); });
    MapCommand(ID_PAGE_PREV, [this] { m_document.GoToPrevPage(); });
    MapCommand(ID_PAGE_NEXT, [this] { m_document.GoToNextPage(); });
    MapCommand(ID_PAGE_LAST, [this] { m_document.GoToLastPage(); });
    auto canGoBack
        = [this](CCmdUI* ui) { ui->Enable(m_document.CanBrowsePages() && m_document.GetCurrentPageIndex() > 0); };
    auto canGoOn = [this](CCmdUI* ui) {
        ui->Enable(m_document.CanBrowsePages() && m_document.GetCurrentPageIndex() + 1 < m_document.GetPageCount());
    };
    MapUpdateCommandUI(ID_PAGE_FIRST, canGoBack);
    MapUpdateCommandUI(ID_PAGE_PREV, canGoBack);
    MapUpdateCommandUI(ID_PAGE_NEXT, canGoOn);
    MapUpdateCommandUI(ID_PAGE_LAST, canGoOn);
}

void CWB2ChildFrame::RefreshPage()
{
    if (CWB2View* view = PageView())
        view->OnPageContentReset();
    m_document.SetModifiedFlag(true);
}

CWB2ChildFrame::~CWB2ChildFrame()
{
    if (m_view)
        m_view->SetDocument(nullptr);
}

BOOL CWB2ChildFrame::OnCreateClient()
{
    m_view.reset(CreatePageView(*this, m_document));
    if (!m_view)
        return FALSE;
    SetClientWidget(m_view->GetWidget());
    SetActiveView(m_view.get());
    SetViewMode(kNormal);
    return TRUE;
}

void CWB2ChildFrame::SetViewMode(int mode)
{
    // With the page alone in the window, Normal and Page look the same; the
    // flag still tells which one was chosen.
    if (mode == kNormal)
        m_normalView = true;
    else if (mode == kPage)
        m_normalView = false;
}

int CWB2ChildFrame::GetViewMode() const { return m_normalView ? kNormal : kPage; }

bool CWB2ChildFrame::OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe)
{
    if (code == CN_COMMAND && !probe) {
        // This edition's removed commands end here unhandled.
        if (std::find(m_removedCommands.begin(), m_removedCommands.end(), id) != m_removedCommands.end())
            return true;
        // Closing asks to save first; the document then starts over.
        if (id == ID_FILE_CLOSE) {
            IMainFrameApp* app = MainFrameApp();
            if (app && !app->SaveModified(m_document))
                return true;
            m_document.SetModifiedFlag(false);
        }
    }
    bool handled = CMDIChildWnd::OnCmdMsg(id, code, ui, probe);
    if (handled && code == CN_COMMAND && !probe && id == ID_FILE_CLOSE)
        EnsureBlankPage(m_document);
    return handled;
}

void EnsureBlankPage(CWBDoc& document)
{
    // A document without pages would leave nothing to draw on.
    if (document.GetPageCount() > 0)
        return;
    bool modified = document.IsModified();
    document.AppendNewPage();
    document.SetModifiedFlag(modified);
}

void CWB2ChildFrame::OnClose()
{
    // The window stays: closing it closes the document, which starts over.
    if (CWnd* main = GetParent())
        main->PostMessage(WM_COMMAND, MAKEWPARAM(ID_FILE_CLOSE, 0), 0);
}

void CWB2ChildFrame::OnDestroy()
{
    SetActiveView(nullptr);
    if (m_view && m_view->m_hWnd)
        m_view->DestroyWindow();
    CMDIChildWnd::OnDestroy();
}
