#pragma once
// CWB2ChildFrame: the document window. It shows the document's page view and
// its page list beside it, the gallery column (the folder tree over the
// gallery window) when the gallery is on, switches the view modes (Normal,
// Thumbnails, Page) and consumes the commands this edition removes. Closing it asks to save a
// modified document first, then the document starts over.

#include "platform/ui/FloatingPanelFrame.h"
#include "platform/ui/MDIChildWnd.h"
#include "platform/ui/SplitterWnd.h"

#include <QPointer>

#include <memory>
#include <vector>

class CMainFrameGallery;
class CPage;
class CSplitFrame;
class CSplitFrameTop;
class CWB2BgrView;
class CView;
class CWBDoc;
class CWB2View;
class CWB2ThumbView;
class CWB2LayersView;
class CCoverSheet;
class CLayersFrameWnd;
class CUsersFrameWnd;
class CWB2UsersView;
namespace kavro::meetings {
class IParticipantsSource;
}

class CWB2ChildFrame : public CMDIChildWnd {
public:
    enum ViewMode { kThumbnails = 0, kPage = 1, kNormal = 2, kGallery = 3 };
    // The panel commands: the participants in their floating frame, and the
    // page list or the participants in the panel host's area.
    static constexpr UINT kParticipantsCommand = 1646;
    // Meeting > Participants and Chat shows or hides the same participants panel; the panel's
    // participant information command goes to it too, not down to the document.
    static constexpr UINT kParticipantsAndChatCommand = 1709;
    static constexpr UINT kParticipantInfoCommand = 1687;
    static constexpr UINT kThumbnailViewCommand = 1130;
    static constexpr UINT kParticipantsViewCommand = 1131;
    // The gallery column (the main window's gallery flag) and the document camera panel.
    static constexpr UINT kGalleryCommand = 1810;
    static constexpr UINT kDocCamCommand = 1761;
    // The layers panel of the current page.
    static constexpr UINT kLayersCommand = 1830;

    CWB2ChildFrame(CWBDoc& document, std::vector<UINT> removedCommands);
    ~CWB2ChildFrame() override;

    CWBDoc& GetDocument() const { return m_document; }
    CView* GetPageView() const { return m_view.get(); }
    // Normal shows the page and the page list, Page the page alone, Thumbnails
    // the page list alone; Gallery hides the gallery column.
    void SetViewMode(int mode);
    int GetViewMode() const;
    // Shows or hides the gallery column.
    void ShowGalleryPane(bool show);
    bool IsGalleryPaneShown() const;
    CWBSplitterWnd* GetOuterSplitter() const { return m_outer.get(); }
    CSplitFrameTop* GetGalleryTop() const { return m_galleryTop; }
    CSplitFrame* GetGalleryWindow() const { return m_galleryWindow; }
    // Brings the page list in line with the document's pages.
    void RefreshPageList();
    // The thumbnails of the pages beside the page or alone.
    CWB2ThumbView* GetThumbView() const;
    CWB2LayersView* GetLayersView() const;
    CCoverSheet* GetCoverSheet() const { return m_coverSheet.get(); }
    // The document's current page or page count changed: when the page is
    // another one, the page is fitted into the window and the views are told
    // to draw it afresh (a stroke in progress ends first).
    void OnCurrentPageChanged();
    CWBSplitterWnd* GetDocumentSplitter() const { return m_documentSplitter.get(); }
    // The panel host: the page view and the floating panels.
    CWB2BgrView* GetPanelHost() const { return m_host.get(); }
    // The main window was minimised or restored: floating panels follow it.
    void OnMainFrameMinimized(bool minimized);

    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe) override;

protected:
    BOOL OnCreateClient() override;
    void OnClose() override;
    void OnDestroy() override;

private:
    // The page view's commands that the frame gives: tools, zoom steps, undo
    // and redo, page browsing.
    void MapViewCommands();
    CWB2View* PageView() const;
    // The pages chosen in the page list (1-based numbers), else the current page.
    std::vector<int> ChosenPages() const;
    void RefreshPage();
    // The main window's gallery, when the main window has one.
    CMainFrameGallery* MainGallery() const;
    // The gallery's two panes in the gallery column, bound to the main window's gallery.
    void CreateGalleryPanes();
    void MapGalleryCommands();
    // The document camera panel in the panel host.
    void CreateDocCamPanel(const CFloatingPanelFrameWnd::SSettings& settings);
    // The layers panel in the panel host, with its frame's buttons (WB2ChildFramePanels.cpp).
    void CreateLayersPanel(const CFloatingPanelFrameWnd::SSettings& settings);
    // The participants panel (the chat and the participant list) in the panel host.
    void CreateParticipantsPanel(const CFloatingPanelFrameWnd::SSettings& settings);
    void MapPanelCommands();
    void RefreshLayersPanel();
    // The thumbnails and the layers let go of the document.
    void ClosePanels();
    // The cover sheet over the page view.
    void CreateCoverSheet();

    CWBDoc& m_document;
    std::vector<UINT> m_removedCommands;
    std::unique_ptr<CView> m_view;
    std::unique_ptr<CCoverSheet> m_coverSheet;
    // Read by the participants panel, so it goes after the panel host.
    std::unique_ptr<kavro::meetings::IParticipantsSource> m_participantsSource;
    std::unique_ptr<CWB2BgrView> m_host;
    bool m_panelsHiddenForMinimize = false;
    std::unique_ptr<CWBSplitterWnd> m_outer;
    std::unique_ptr<CWBSplitterWnd> m_documentSplitter;
    std::unique_ptr<CWBSplitterWnd> m_gallerySplitter;
    CSplitFrameTop* m_galleryTop = nullptr;
    CSplitFrame* m_galleryWindow = nullptr;
    QPointer<CWB2ThumbView> m_pageList;
    QPointer<CWB2LayersView> m_layers;
    CLayersFrameWnd* m_layersFrame = nullptr; // owned by the panel host
    CUsersFrameWnd* m_participantsFrame = nullptr; // owned by the panel host
    bool m_normalView = false;
    // The page the views were last told about.
    const CPage* m_shownPage = nullptr;
    int m_shownPageId = 0;
};

// Gives a document without pages one blank page, leaving its modified state as it was.
void EnsureBlankPage(CWBDoc& document);
