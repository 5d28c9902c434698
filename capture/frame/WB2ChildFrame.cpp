#include "capture/frame/WB2ChildFrame.h"

#include "capture/document/DocumentPageList.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/CoverSheet.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/frame/MainFrameGallery.h"
#include "capture/frame/PageViewFactory.h"
#include "capture/frame/WB2BgrView.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/frame/WB2ThumbView.h"
#include "capture/gallery/SplitFrameTop.h"
#include "capture/meetings/dialogs/UsersFrameWnd.h"
#include "capture/model/Page.h"
#include "capture/resources/Resource.h"
#include "capture/view/WB2View.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/View.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

using namespace tavrin_res;

CWB2ChildFrame::CWB2ChildFrame(CWBDoc& document, std::vector<UINT> removedCommands)
    : m_document(document)
    , m_removedCommands(std::move(removedCommands))
{
    // "Selected" pages of the save, export and mail dialogs are those chosen in the page list.
    m_document.SetChosenPagesSource(
        [this] { return m_pageList ? m_pageList->GetSelectedPages() : std::vector<int>(); });
    auto pageModeEnabled = [this](CCmdUI* ui) { ui->Enable(!m_document.IsMasterPageMode()); };
    // The page list does not belong in full screen, which shows the page alone: Normal and
    // Thumbnails (from the main toolbar floating over it) leave full screen first.
    auto leaveFullScreen = [this] {
        if (auto* main = dynamic_cast<CWB2MainFrame*>(GetParent()); main && main->IsFullScreen())
            main->SendMessage(WM_COMMAND, MAKEWPARAM(CWB2MainFrame::kFullScreenOffCommand, 0), 0);
    };
    MapCommand(ID_VIEW_NORMAL, [this, leaveFullScreen] {
        leaveFullScreen();
        SetViewMode(kNormal);
    });
    MapUpdateCommandUI(ID_VIEW_NORMAL, [this, pageModeEnabled](CCmdUI* ui) {
        pageModeEnabled(ui);
        ui->SetCheck(GetViewMode() == kNormal);
    });
    MapCommand(ID_VIEW_PAGE, [this] {
        // The page takes the panel host's area again.
        if (m_host)
            m_host->OnPanelHint(std::max(0, m_document.GetCurrentPageIndex()));
        SetViewMode(kPage);
    });
    MapUpdateCommandUI(ID_VIEW_PAGE, [this, pageModeEnabled](CCmdUI* ui) {
        pageModeEnabled(ui);
        ui->SetCheck(GetViewMode() == kPage);
    });
    MapCommand(ID_VIEW_THUMBNAILS, [this, leaveFullScreen] {
        leaveFullScreen();
        SetViewMode(kThumbnails);
    });
    MapUpdateCommandUI(ID_VIEW_THUMBNAILS, [this, pageModeEnabled](CCmdUI* ui) {
        pageModeEnabled(ui);
        ui->SetCheck(GetViewMode() == kThumbnails);
    });
    MapViewCommands();
    MapGalleryCommands();
    MapPanelCommands();

    // The panels of the panel host.
    MapCommand(kParticipantsCommand, [this] {
        // The key that brings the panel up puts it away again while the person works in it.
        if (m_host)
            m_host->ShowPanel(
                CWB2BgrView::kParticipantsPanel, !m_host->HasPanelFocus(CWB2BgrView::kParticipantsPanel), -1, -1);
    });
    MapUpdateCommandUI(kParticipantsCommand, [this](CCmdUI* ui) {
        ui->Enable(m_host != nullptr);
        ui->SetCheck(m_host && m_host->IsPanelShown(CWB2BgrView::kParticipantsPanel));
    });
    MapCommand(kParticipantsAndChatCommand, [this] {
        if (m_host)
            m_host->ShowPanel(
                CWB2BgrView::kParticipantsPanel, !m_host->IsPanelShown(CWB2BgrView::kParticipantsPanel), -1, -1);
    });
    MapUpdateCommandUI(kParticipantsAndChatCommand, [this](CCmdUI* ui) {
        ui->Enable(m_host && m_participantsFrame);
        ui->SetCheck(m_host && m_host->IsPanelShown(CWB2BgrView::kParticipantsPanel));
    });
    MapCommand(kParticipantInfoCommand, [this] {
        if (m_participantsFrame && m_host && m_host->IsPanelShown(CWB2BgrView::kParticipantsPanel))
            m_participantsFrame->ShowParticipantInformation();
    });
    MapUpdateCommandUI(kParticipantInfoCommand, [this](CCmdUI* ui) {
        ui->Enable(m_participantsFrame && m_host && m_host->IsPanelShown(CWB2BgrView::kParticipantsPanel)
            && m_participantsFrame->CanShowParticipantInformation());
    });
    MapCommand(kThumbnailViewCommand, [this] {
        if (m_host)
            m_host->OnPanelHint(CWB2BgrView::kThumbnailsArgument);
    });
    MapCommand(kParticipantsViewCommand, [this] {
        if (m_host)
            m_host->OnPanelHint(CWB2BgrView::kParticipantsArgument);
    });
}

void CWB2ChildFrame::OnMainFrameMinimized(bool minimized)
{
    if (!m_host || minimized == m_panelsHiddenForMinimize)
        return;
    m_panelsHiddenForMinimize = minimized;
    m_host->HidePanelsForMinimize(minimized);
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
            bool enabled = view && (!drawingTool || view->CanAnnotate());
            // The pointer shows only to a meeting.
            if (t.tool == CWB2View::kPointer)
                enabled = enabled && m_document.GetMeetingState().inMeeting;
            ui->Enable(enabled);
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
        if (m_document.PageList().UndoStep())
            RefreshPage();
    });
    MapUpdateCommandUI(ID_EDIT_UNDO, [this](CCmdUI* ui) { ui->Enable(m_document.PageList().CanUndoStep()); });
    MapCommand(ID_EDIT_REDO, [this] {
        if (m_document.PageList().RedoStep())
            RefreshPage();
    });
    MapUpdateCommandUI(ID_EDIT_REDO, [this](CCmdUI* ui) { ui->Enable(m_document.PageList().CanRedoStep()); });

    // The page list's menu: the pages chosen there, or the current page.
    MapCommand(CWB2ThumbView::kCmdCutPages, [this] { m_document.PageList().CutPages(ChosenPages()); });
    MapCommand(CWB2ThumbView::kCmdCopyPages, [this] { m_document.PageList().CopyPages(ChosenPages()); });
    MapCommand(CWB2ThumbView::kCmdDeletePages, [this] { m_document.PageList().DeletePages(ChosenPages(), false); });
    MapCommand(CWB2ThumbView::kCmdPastePages, [this] {
        const std::vector<int> chosen = ChosenPages();
        m_document.PageList().PastePages(chosen.empty() ? m_document.GetPageCount() : chosen.back());
    });
    auto canChange = [this](CCmdUI* ui) { ui->Enable(m_document.CanChangePageList() && !ChosenPages().empty()); };
    MapUpdateCommandUI(CWB2ThumbView::kCmdCutPages, canChange);
    MapUpdateCommandUI(CWB2ThumbView::kCmdDeletePages, canChange);
    MapUpdateCommandUI(CWB2ThumbView::kCmdCopyPages, [this](CCmdUI* ui) { ui->Enable(!ChosenPages().empty()); });
    MapUpdateCommandUI(CWB2ThumbView::kCmdPastePages,
        [this](CCmdUI* ui) { ui->Enable(m_document.CanChangePageList() && CDocumentPageList::CanPastePages()); });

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

std::vector<int> CWB2ChildFrame::ChosenPages() const
{
    std::vector<int> chosen = m_pageList ? m_pageList->GetSelectedPages() : std::vector<int>();
    if (chosen.empty() && !m_document.IsMasterPageMode() && m_document.GetCurrentPage())
        chosen.push_back(m_document.GetCurrentPageIndex() + 1);
    return chosen;
}

void CWB2ChildFrame::RefreshPage()
{
    if (CWB2View* view = PageView())
        view->OnPageContentReset();
    m_document.SetModifiedFlag(true);
}

CWB2ChildFrame::~CWB2ChildFrame()
{
    m_document.SetChosenPagesSource({});
    m_coverSheet.reset();
    ClosePanels();
    if (m_view)
        m_view->SetDocument(nullptr);
    if (m_host)
        m_host->SetDocument(nullptr);
}

BOOL CWB2ChildFrame::OnCreateClient()
{
    m_view.reset(CreatePageView(*this, m_document));
    if (!m_view)
        return FALSE;
    SetActiveView(m_view.get());
    if (CWB2View* view = PageView()) {
        // How many of the pen's moves the eraser keeps over a page background picture.
        int ratio = 3;
        if (IMainFrameApp* app = MainFrameApp())
            app->ReadIntSetting(u"Settings", u"KeepEraserPointsRatio", ratio);
        view->SetEraserPointsRatio(ratio);
    }
    CreateCoverSheet();

    // The outer splitter: the document column and the gallery column; the
    // document splitter: the page and the page list.
    m_outer = std::make_unique<CWBSplitterWnd>(0, 0);
    m_outer->Create(nullptr, true);
    if (IMainFrameApp* app = MainFrameApp()) {
        m_outer->SetSettings({ [app](const CString& section, const CString& name, const CString& fallback) {
                                  CString value = fallback;
                                  app->ReadStringSetting(section, name, value);
                                  return value.IsEmpty() ? fallback : value;
                              },
            [app](const CString& section, const CString& name, const CString& value) {
                app->WriteStringSetting(section, name, value);
            } });
    }
    m_documentSplitter = m_outer->CreateChildSplitter(0, true);
    // The panel host holds the page view and the panels' frames.
    m_host = std::make_unique<CWB2BgrView>(m_document);
    CFloatingPanelFrameWnd::SSettings panelSettings;
    if (IMainFrameApp* app = MainFrameApp()) {
        panelSettings.readString = [app](const CString& name) {
            CString value;
            app->ReadStringSetting(u"Settings", name.GetString(), value);
            return value;
        };
        panelSettings.writeString = [app](const CString& name, const CString& value) {
            app->WriteStringSetting(u"Settings", name.GetString(), value.GetString());
        };
        panelSettings.readInt = [app](const CString& name, int fallback) {
            int value = fallback;
            app->ReadIntSetting(u"Settings", name.GetString(), value);
            return value;
        };
        panelSettings.writeInt
            = [app](const CString& name, int value) { app->WriteIntSetting(u"Settings", name.GetString(), value); };
    }
    if (!m_host->CreateHost(this, m_view.get(), panelSettings))
        return FALSE;
    m_host->SetDocument(&m_document);
    CreateParticipantsPanel(panelSettings);
    CreateDocCamPanel(panelSettings);
    CreateLayersPanel(panelSettings);
    m_documentSplitter->SetPane(0, m_host->GetWidget());
    m_pageList = new CWB2ThumbView(m_document);
    m_pageList->SetCommandSink([this](unsigned command) {
        if (CWnd* main = GetParent())
            main->PostMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
    });
    m_pageList->SetCommandTarget(this);
    m_pageList->SetAppendModeQuery([this] {
        auto* main = dynamic_cast<CWB2MainFrame*>(GetParent());
        return main && main->IsCaptureFromWhiteboard();
    });
    // A thumbnail let go on the gallery while it shows the templates adds its page to them.
    m_pageList->SetOutsideDrop([this](int pageId, QPoint screen) {
        auto* main = dynamic_cast<CWB2MainFrame*>(GetParent());
        CGListView* list = main ? main->GetGalleryListView() : nullptr;
        QWidget* under = QApplication::widgetAt(screen);
        if (!list || main->Gallery().ShownKind() != Templates || !under
            || (under != list && !list->isAncestorOf(under)))
            return false;
        IMainFrameApp* app = MainFrameApp();
        const int number = m_document.GetPageNumberById(pageId);
        if (app && number > 0 && app->SaveAsTemplate(m_document, number, main->Gallery().TemplateFolderForSaving()))
            list->RefreshIfShowing(Templates);
        return true;
    });
    m_documentSplitter->SetPane(1, m_pageList);
    CreateGalleryPanes();

    int width = 1024, height = 768;
    if (CWnd* main = GetParent(); main && main->GetWidget()) {
        width = main->GetWidget()->width();
        height = main->GetWidget()->height();
    }
    m_outer->m_firstPaneMinimum = 360;
    m_outer->m_barRightLimit = 8000;
    m_outer->m_lastPaneMinimum = 210;
    m_outer->m_lastPaneMaximum = 4000;
    m_outer->m_keepLastPane = true;
    m_outer->m_defaultSize0 = width - 200;
    m_outer->m_defaultSize1 = 200;
    m_outer->ApplyLimits();
    m_documentSplitter->m_lastPaneMinimum = 50;
    m_documentSplitter->m_lastPaneMaximum = 300;
    m_documentSplitter->m_keepLastPane = true;
    m_documentSplitter->m_defaultSize0 = width - 150;
    m_documentSplitter->m_defaultSize1 = 150;
    m_documentSplitter->ApplyLimits();
    if (m_gallerySplitter) {
        m_gallerySplitter->m_firstPaneMinimum = 68;
        m_gallerySplitter->m_barRightLimit = 8000;
        m_gallerySplitter->m_lastPaneMinimum = 136;
        m_gallerySplitter->m_lastPaneMaximum = 8000;
        m_gallerySplitter->m_keepLastPane = true;
        m_gallerySplitter->m_defaultSize0 = height / 2;
        m_gallerySplitter->m_defaultSize1 = height / 2;
        m_gallerySplitter->ApplyLimits();
    }
    SetClientWidget(m_outer->Widget());
    m_outer->LoadLayout(true, false);
    SetViewMode(kNormal);
    if (CMainFrameGallery* gallery = MainGallery())
        gallery->SetShown(false);
    SetViewMode(kGallery);
    RefreshPageList();
    // The keys go to the page when the window shows: else they went to the first field of the
    // bars, the page number, which kept Delete, Ctrl+Z, Ctrl+A and the clipboard keys to itself.
    if (m_view)
        m_view->SetFocus();
    return TRUE;
}

void CWB2ChildFrame::SetViewMode(int mode)
{
    if (!m_documentSplitter)
        return;
    switch (mode) {
    case kThumbnails:
    case kPage: {
        int keep = mode == kThumbnails ? 1 : 0;
        m_normalView = false;
        if (m_documentSplitter->GetHiddenPane() == -1)
            m_documentSplitter->RememberColumnSizes();
        if (m_documentSplitter->IsPaneHidden(keep))
            m_documentSplitter->TogglePane(keep);
        if (!m_documentSplitter->IsPaneHidden(1 - keep))
            m_documentSplitter->TogglePane(1 - keep);
        break;
    }
    case kNormal: {
        m_normalView = true;
        int page = m_documentSplitter->RememberedSize(0), list = m_documentSplitter->RememberedSize(1);
        if (m_documentSplitter->GetHiddenPane() != -1)
            m_documentSplitter->TogglePane(m_documentSplitter->GetHiddenPane());
        // The page list keeps its width when the window is resized: set by its own width, the
        // layout stays as it was also when the window regains its size only afterwards (full
        // screen left, the window manager's turn still to come).
        if (page > 0 && list > 0) {
            const int total = m_documentSplitter->GetPaneSize(0) + m_documentSplitter->GetPaneSize(1);
            if (m_documentSplitter->m_keepLastPane && total > 0)
                m_documentSplitter->SetPaneSize(1, std::min(list, std::max(total - 60, 0)));
            else
                m_documentSplitter->SetPaneSize(0, std::max(page, 60));
        }
        break;
    }
    case kGallery: {
        // The column follows the main window's gallery flag.
        CMainFrameGallery* gallery = MainGallery();
        ShowGalleryPane(gallery && gallery->IsShown() && m_galleryWindow);
        break;
    }
    default:
        break;
    }
    // Beside the page the thumbnails stand in a column, alone in a grid.
    if (m_pageList)
        m_pageList->SetCompact(GetViewMode() != kThumbnails);
}

int CWB2ChildFrame::GetViewMode() const
{
    if (!m_documentSplitter)
        return kPage;
    if (m_documentSplitter->IsPaneHidden(0))
        return kThumbnails;
    if (m_documentSplitter->IsPaneHidden(1))
        return kPage;
    return kNormal;
}

void CWB2ChildFrame::OnCurrentPageChanged()
{
    const CPage* page = m_document.GetCurrentPage();
    const int pageId = page ? page->GetPageId() : 0;
    if (page != m_shownPage || pageId != m_shownPageId) {
        // Noted first: the views answer the hint by asking for the page
        // indicator again, which lands here with the same page.
        m_shownPage = page;
        m_shownPageId = pageId;
        if (m_coverSheet)
            m_coverSheet->ResetPosition();
        // Fitted in place: the Fit Page command would give the page view the keyboard focus,
        // taking it from the page list whose click brought this page (Delete Page then took
        // only the current page of those chosen there).
        if (CWB2View* view = PageView())
            view->FitPage();
        m_document.UpdateAllViews(CWBDoc::kHintPageListChanged, 1);
    }
    RefreshPageList();
}

void CWB2ChildFrame::RefreshPageList()
{
    if (m_pageList) {
        m_pageList->SetCompact(GetViewMode() != kThumbnails);
        m_pageList->SyncWithDocument();
    }
    RefreshLayersPanel();
}

bool CWB2ChildFrame::OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe)
{
    if (code == CN_COMMAND && !probe) {
        // A command may need the whole document: pages of an opened file still being read are
        // waited for, unless the command only moves between the pages already there.
        constexpr UINT kBrowsing[] = { ID_PAGE_FIRST, ID_PAGE_PREV, ID_PAGE_NEXT, ID_PAGE_LAST };
        if (std::find(std::begin(kBrowsing), std::end(kBrowsing), id) == std::end(kBrowsing))
            m_document.FinishReadingPages();
        // This edition's removed commands end here unhandled.
        if (std::find(m_removedCommands.begin(), m_removedCommands.end(), id) != m_removedCommands.end())
            return true;
        // Closing ends a hosted meeting once the host agrees, asks to save, and the document
        // then starts over.
        if (id == ID_FILE_CLOSE) {
            if (!m_document.CanCloseFrame())
                return true;
            IMainFrameApp* app = MainFrameApp();
            if (app && !app->SaveModified(m_document))
                return true;
            m_document.SetModifiedFlag(false);
        }
    }
    // Delete Page takes the pages chosen in the page list while the list is shown, wherever the
    // keyboard focus is: a toolbar click or a closed dialog leaves the choice in sight.
    if (id == ID_PAGE_DELETE && code == CN_COMMAND && !probe && !ui && m_pageList && m_pageList->isVisible()
        && m_pageList->SelectedCount() > 0 && m_document.GetPageCount() > 1 && !m_document.IsMasterPageMode()) {
        m_document.PageList().DeletePages(m_pageList->GetSelectedPages(), false);
        return true;
    }
    // The participants panel is this window's: its commands stop here rather than at the document.
    if (id == kParticipantsAndChatCommand || id == kParticipantInfoCommand)
        return CWnd::OnCmdMsg(id, code, ui, probe);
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
    if (CMainFrameGallery* gallery = MainGallery(); gallery && gallery->Window() == m_galleryWindow)
        gallery->AttachViews(nullptr, nullptr, nullptr);
    // The gallery's panes let go of the main window's gallery now, while it still exists.
    if (m_galleryWindow)
        m_galleryWindow->ReleaseModel();
    if (m_galleryTop)
        m_galleryTop->Tree()->SetGalleryDoc(nullptr);
    // The root first: it stores the layout of the whole tree while its children exist.
    m_outer.reset();
    m_documentSplitter.reset();
    m_gallerySplitter.reset();
    m_coverSheet.reset();
    ClosePanels();
    if (m_view && m_view->m_hWnd)
        m_view->DestroyWindow();
    if (m_host) {
        m_host->SetDocument(nullptr);
        if (m_host->m_hWnd)
            m_host->DestroyWindow();
    }
    CMDIChildWnd::OnDestroy();
}
