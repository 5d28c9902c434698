#include "capture/frame/WB2ChildFrame.h"

#include "capture/document/WBDoc.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/frame/PageViewFactory.h"
#include "capture/resources/Resource.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/View.h"

#include <algorithm>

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
