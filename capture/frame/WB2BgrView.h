#pragma once
// CWB2BgrView: the panel host, the first pane of a document window. It shows
// one docked window at a time in its area inside a sunken border (normally the
// page view, which fills it), and moves the side panels between hidden and
// their own floating frames. The host makes a second page list (kind 0, the
// thumbnails slot) itself; the document window gives it the participants
// (kind 1), layers and document camera panels with their frames. The web kind
// has no panel.

#include "platform/ui/FloatingPanelFrame.h"
#include "platform/ui/View.h"

#include <QPointer>

#include <array>
#include <memory>

class CWBDoc;
class QListWidget;

class CWB2BgrView : public CView {
public:
    enum PanelKind { kThumbnailsPanel = 0, kParticipantsPanel = 1, kWebPanel = 2, kLayersPanel = 3, kDocCamPanel = 4 };
    static constexpr int kPanelKinds = 5;
    // WM_APP + 107: ShowPanel(wParam, show, -1, -1); answers 1.
    static constexpr UINT kShowPanelMessage = 0x806B;
    // Arguments of hint 103 that name a panel rather than a page.
    static constexpr int kThumbnailsArgument = 32766;
    static constexpr int kParticipantsArgument = 32765;
    static constexpr int kLayersArgument = 32763;

    explicit CWB2BgrView(CWBDoc& document);
    ~CWB2BgrView() override;

    // Makes the host's window as a child of parent and docks the page view
    // (which becomes the host's child); the frames are made, hidden.
    bool CreateHost(CWnd* parent, CView* pageView, const CFloatingPanelFrameWnd::SSettings& settings);

    // Shows or hides a panel in its floating frame; x = y = -1 keep the
    // frame's place, else it moves there, kept on the screen. Unknown kinds
    // and kinds without a panel do nothing.
    void ShowPanel(int kind, bool show, int x, int y);
    bool IsPanelShown(int kind) const;
    // Makes window the one shown in the host's area.
    void SwitchDockedWindow(QWidget* window);
    QWidget* GetDockedWindow() const { return m_docked; }
    bool IsPageViewShown() const;
    // The main window was minimised (true) or restored (false): the floating
    // panels hide with it and come back.
    void HidePanelsForMinimize(bool minimized);
    CFloatingPanelFrameWnd* GetFrame(int kind) const;
    // Gives a kind without a panel of its own (participants, layers, document camera) its panel and made frame;
    // the host keeps both and hides the panel until the frame shows it.
    void InstallPanel(int kind, QWidget* panel, std::unique_ptr<CFloatingPanelFrameWnd> frame);
    QWidget* GetPanelWindow(int kind) const;
    // Whether the kind's panel is shown and the keyboard focus is in it (docked or floating).
    bool HasPanelFocus(int kind) const;
    // The document's hint 103 with its argument: a page index goes to that
    // page and docks the page view; a panel's argument brings a floating
    // panel to the front, else docks the panel in the host's area.
    void OnPanelHint(int argument);
    // The participants frame's caption for a document of this title.
    static CString ParticipantsCaption(const CString& title);
    // Full screen draws no border.
    void SetFullScreen(bool fullScreen);

    void OnUpdate(CView* sender, LPARAM hint) override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    bool UsesBackingImage() const override { return false; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;

private:
    void Layout();
    void RefreshPageList();
    // Hint 103 with a panel's argument: a floating panel comes to the front,
    // else the panel takes the host's area.
    void ShowOrDock(int kind);

    CWBDoc& m_document;
    QPointer<QWidget> m_pageView;
    HWND m_pageViewHandle = 0;
    QPointer<QWidget> m_docked;
    std::array<QPointer<QWidget>, kPanelKinds> m_panels {};
    std::array<std::unique_ptr<CFloatingPanelFrameWnd>, kPanelKinds> m_frames {};
    std::array<bool, kPanelKinds> m_shown {};
    std::array<bool, kPanelKinds> m_shownBeforeMinimize {};
    QPointer<QListWidget> m_pageList;
    bool m_fullScreen = false;
};
