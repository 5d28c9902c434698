#pragma once
// CWB2View: the page view. It shows the document's current page in a scrollable, zoomable
// window, lets the user draw on it with the marker, the highlighter, the eraser, the zoom tool
// and the pointer, from the mouse or from pen samples that the main frame hands over, and
// answers the page's and the document's notifications through IPageViewInterface. The tools
// and the routing of input to them are its tool controller's (CWB2ToolController), the
// selection boxes its selection manager's; the view keeps the window, painting, the cursor and
// the commands.
//
// Drawing: what the page shows is kept drawn in a page image (CPageImageCache) at the view's
// zoom. A repaint copies from it and draws only what was invalidated, and only the objects
// that touch it; a full redraw is cut into tiles that every core draws at once. Objects drawn
// "now" through GetDC go into the page image and are shown at once. When no page image can be
// made (a very high zoom), the window's own image is drawn directly, tile by tile. After a zoom
// or a page change to a full page, an older picture of the page that still shows it is drawn
// scaled at once, and the sharp page replaces it one band of tiles per turn of the event loop.

#include "capture/document/PageViewInterface.h"
#include "capture/model/ShapeStyle.h"
#include "capture/model/WBPoint.h"
#include "capture/view/PageImageCache.h"
#include "capture/view/SharpDrawingJob.h"
#include "capture/view/ToolCanvas.h"
#include "capture/view/ToolPage.h"
#include "capture/view/ToolPresses.h"
#include "capture/view/ToolView.h"
#include "capture/view/ViewChangeListener.h"
#include "capture/view/ViewClipboard.h"
#include "capture/view/ViewCommandTable.h"
#include "capture/view/ViewInputEvent.h"
#include "capture/view/ViewLinks.h"
#include "capture/view/ViewTextEditing.h"
#include "capture/view/ViewTextEditor.h"
#include "capture/view/ViewTextFormatting.h"
#include "capture/view/ViewTools.h"
#include "capture/view/WB2SelectionManager.h"
#include "capture/view/WB2ToolController.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"
#include "platform/ui/ScrollView.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CAddTextHyperlinkDlg;
class CSwitchModeDontAskDlg2;
class CPage;
class CWBObject;
class CWBDoc;
class CWBEdit;
class CWBText;
class CCmdUI;
struct SWBEditResult;
struct STextEditResult;
class CWBStroke;
namespace kavro {
class CJobSystem;
}
class QMenu;
class QMimeData;
class QPainter;

class CWB2View : public CScrollView,
                 public IPageViewInterface,
                 public IToolView,
                 public IToolCanvas,
                 public IToolPage,
                 public IToolPresses {
public:
    // The tools and cursor modes, as the frame and the view's parts name them.
    using enum ViewTools::Tool;
    using enum ViewTools::CursorMode;
    // Tool commands (they also tell the tools toolbar).
    enum : UINT {
        kCmdSelector = 32780,
        kCmdMarker = 32781,
        kCmdEraser = 32782,
        kCmdHighlighter = 32783,
        kCmdText = 32784,
        kCmdShape = 32786,
        kCmdZoom = 1614,
        kCmdPointer = 1724
    };
    // The document hints the view reacts to.
    enum : int { kHintZoomLayout = 109 };

    CWB2View();
    explicit CWB2View(CWBDoc* document);
    ~CWB2View() override;

    CWBDoc* GetDocument() const;
    // Makes the window as a child (or a top-level window without parent) and runs the initial
    // update: fit zoom, registration with the document, Marker tool.
    bool CreateView(CWnd* parent, const CRect& rect, UINT id = 0);
    virtual void OnInitialUpdate();

    // --- IPageViewInterface
    int GetPageId() override;
    int GetLayerId() override { return -1; }
    bool IsPreview() override { return false; }
    void InvalidateAll() override;
    void InvalidateLogicalRect(const RECT& rect) override;
    // As above, for a change of that object alone (the page image's comparison is told).
    void InvalidateLogicalRect(const RECT& rect, const CWBObject* cause) override;
    void InvalidateRegion(HRGN region) override;
    void InvalidateRegion(const CRgn* region);
    void UpdateNow() override;
    void OnPageContentReset() override;
    // Whether the page's active layer takes no new objects (hidden or locked); when so, the
    // status bar says why, so that a press that draws nothing is not left unexplained.
    bool RefuseBlockedLayer(const CPage& page) const override;
    // The status bar's word on a blocked layer goes once it no longer holds: the layer shown or
    // unlocked, another layer or another page current.
    void ClearStaleBlockedLayerNotice();
    // The open editor's text goes into its box (an undo step of the edit), and the editor stays.
    void CommitOpenEdit() override { m_textEditor.CommitOpen(); }
    bool IsLiveView() override { return true; }
    bool CanAnnotate() override;
    CDC* GetDC() override;
    void ReleaseDC(CDC* dc) override;
    void MoveCursorTo(POINT client, bool show) override;

    // --- document hints
    void OnUpdate(CView* sender, LPARAM hint) override;

    // --- zoom and geometry
    double GetZoomFactor() const override { return m_zoom; }
    bool IsFitted() const { return m_fit; }
    // Fit Page without taking the keyboard focus, as the page shown changes.
    void FitPage();
    void SetZoom(double factor, int anchorX, int anchorY) override;
    void SetZoomCentered(double factor);
    // The page view's window size, the scroll view's total size and the visible page size for
    // a hosting area of width x height pixels.
    void FitFullScreenZoom(int width, int height, SIZE* window, SIZE* total, SIZE* visible);
    // Lays the view out in its own client area (what a hosting window does for it).
    void LayOutInClient();
    void SetFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }
    void SetFrameMargins(CSize margins) { m_margins = margins; }
    // Prepares a context for the current page: the scroll view's mapping, then page units onto
    // the total size.
    void OnPrepareDC(CDC* dc) override;
    void PrepareDrawingDC(CDC* dc) { OnPrepareDC(dc); }
    // Client pixels to page units, keeping fractions.
    SWBPoint MapClientToPage(float x, float y) const override;
    POINT MapPageToClient(POINT page) const override;

    // --- tools (CWB2ToolController)
    int GetTool() const { return m_tools.GetTool(); }
    int GetCursorMode() const { return m_tools.GetCursorMode(); }
    void SelectTool(int tool) { m_tools.SelectTool(tool); }
    int GetZoomDirection() const { return m_tools.GetZoomDirection(); }
    void SetZoomDirection(int direction) { m_tools.SetZoomDirection(direction); }
    SDrawingToolSettings& ToolSettings() { return m_tools.Settings(); }
    int GetPointerDirection() const { return m_tools.GetPointerDirection(); }
    void SetPointerDirection(int direction) { m_tools.SetPointerDirection(direction); }
    POINT GetPointerPosition() const { return m_tools.GetPointerPosition(); }
    // The pen road maps receiver units to page units through the capture geometry; the frame
    // sets the mapping (none: the sample is taken as page units).
    void SetPenSampleMapper(std::function<void(SPenSample&)> mapper) { m_tools.SetPenSampleMapper(std::move(mapper)); }
    void SetPenTargetPage(CPage* page) { m_tools.SetPenTargetPage(page); }
    // Outside 1..30 it is 3.
    void SetEraserPointsRatio(int ratio) { m_tools.SetEraserPointsRatio(ratio); }
    int GetEraserPointsRatio() const { return m_tools.GetEraserPointsRatio(); }
    const CWBStroke* GetStrokeInProgress() const { return m_tools.GetStrokeInProgress(); }

    // --- the three input roads
    int OnPenDown(SPenSample* sample) { return m_tools.OnPenDown(sample); }
    int OnPenMove(SPenSample* sample) { return m_tools.OnPenMove(sample); }
    int OnPenUp(SPenSample* sample) { return m_tools.OnPenUp(sample); }
    // Ends the stroke in progress as its release would (a dialog took the pen).
    void FinishStrokeInProgress() { m_tools.FinishStrokeInProgress(); }
    LRESULT OnDeviceMouseMessage(WPARAM wParam, LPARAM lParam) { return m_tools.OnDeviceMouseMessage(wParam, lParam); }
    void SetTemporaryEraser(bool pressed) { m_tools.SetTemporaryEraser(pressed); }

    // The other participants' pointers (WB2ViewMarkers.cpp): the name of the participant whose
    // marker lies at the client point, empty for none.
    CString GetMarkerNameAt(POINT client) const;
    // The rubber band of the zoom tool and the selector, drawn over the page while it is shown.
    void DrawBand(const CRect& band);
    bool AutoScrollToPoint(POINT point);

    // --- selection (WB2ViewSelection.cpp)
    CWB2SelectionManager& GetSelectionManager() { return m_selectionManager; }
    const CWB2SelectionManager& GetSelectionManager() const { return m_selectionManager; }
    // A context mapped from page units to this view's client pixels (draws nowhere).
    std::unique_ptr<CDC> CreateSelectionDC() const;
    // Invalidates the boxes, rebuilds them from the current page's selection, invalidates again.
    void RebuildSelection();
    // Clears the selection and its boxes without repainting the page.
    void ResetSelection();
    void OnSelectorDown(int flags, POINT point) override;
    void OnSelectorMove(int flags, POINT point) override;
    void OnSelectorUp(int flags, POINT point) override;
    // While the selection is dragged: the window under the client point that takes the objects
    // (a preview of another page), with its page and the point in that page's units.
    IPageViewInterface* ObjectDropTargetAt(POINT client, int& targetPageId, POINT& pagePoint) const;
    bool BeginSelectionTracking(int flags, POINT point, bool onHandle);
    bool IsSelectionTracking() const { return m_selectionTracking; }

    // --- text tool and in-place editor (WB2ViewText.cpp)
    // The text formatting commands and the text palette (1636 and on, one per entry).
    enum : UINT {
        kCmdTextColour = 1453,
        kCmdTextBold = 1454,
        kCmdTextBorder = 1455,
        kCmdTextItalic = 1456,
        kCmdTextAlignCenter = 1457,
        kCmdTextIndentLess = 1458,
        kCmdTextIndentMore = 1459,
        kCmdTextBullets = 1460,
        kCmdTextGrow = 1461,
        kCmdTextShrink = 1462,
        kCmdTextUnderline = 1464,
        kCmdTextAlignLeft = 1467,
        kCmdTextAlignRight = 1468,
        kCmdTextFill = 1470,
        kCmdTextPaletteFirst = 1636,
        kCmdTextItalicMenu = 1663,
        kCmdTextUnderlineMenu = 1664,
        kCmdTextColourMenu = 1665,
        kCmdTextFont = 1535,
    };
    static constexpr UINT kTextPaletteSize = 4;
    static constexpr uint32_t kTextPalette[kTextPaletteSize] = { 0x000000, 0xFF0000, 0x008000, 0x0000FF };
    // A press of the text tool at a client point: ends an open edit; else opens the editor on
    // the text box there, or on a new box.
    void OpenTextEditor(int flags, int x, int y) override
    {
        (void)flags;
        m_textEditor.Open(x, y);
    }
    // Ends the edit: the editor's text goes into its box, one undo step with the opening.
    void OnEndEdit() { m_textEditor.End(); }
    // The editor of the box being edited, or null; formatting commands and font choices act on
    // its selection.
    CWBEdit* GetActiveTextEditor() const { return m_textEditor.ActiveEditor(); }
    // The box being edited, or null.
    CWBText* FindEditedText() const { return m_textEditor.FindEditedText(); }
    // The right side of the box around an open editor: a press there and a drag make the box
    // wider or narrower, its text wrapping anew at the same size.
    bool IsOnEditedBoxSide(POINT client) const { return m_textEditor.IsOnBoxSide(client); }
    bool BeginWideningEditedBox(POINT client) override { return m_textEditor.BeginWidening(client); }
    void WidenEditedBox(POINT client) override { m_textEditor.Widen(client); }
    bool IsWideningEditedBox() const override { return m_textEditor.IsWidening(); }
    bool EndWideningEditedBox() override { return m_textEditor.EndWidening(); }
    // The format new text boxes get, its commands and colours (CViewTextFormatting).
    CViewTextFormatting& TextFormatting() { return m_textFormatting; }
    STextFormat& TextFormat() { return m_textFormatting.Format(); }
    void OnTextFontDialog() { m_textFormatting.OnFontDialog(); }
    uint32_t GetCurrentTextColor() const { return m_textFormatting.GetCurrentTextColor(); }
    uint32_t GetCurrentFillColor() const { return m_textFormatting.GetCurrentFillColor(); }
    uint32_t GetCurrentBorderColor() const { return m_textFormatting.GetCurrentBorderColor(); }
    uint32_t GetShownTextColor() const { return m_textFormatting.GetShownTextColor(); }

    // --- links of objects and groups (CViewLinks)
    // A selector press on the link mark of an object or a linked group follows the link (a page
    // of this document, a web address, a local file once the user agreed) instead of selecting;
    // false when no link lies under the client point.
    bool FollowLinkAt(POINT client) override { return m_links.FollowAt(client); }
    // Add Hyperlink: the dialog for the selection's link; its answer is stored with undo.
    void OnAddHyperlink() { m_links.OnAdd(); }
    // The link dialogs and the desktop's opener in place of a person (tests).
    void SetLinkDialogRunner(std::function<bool(CAddTextHyperlinkDlg&)> runner)
    {
        m_links.SetLinkDialogRunner(std::move(runner));
    }
    void SetNotFoundDialogRunner(std::function<int(CSwitchModeDontAskDlg2&)> runner)
    {
        m_links.SetNotFoundDialogRunner(std::move(runner));
    }
    void SetExternalOpener(std::function<bool(const std::string&)> opener)
    {
        m_links.SetExternalOpener(std::move(opener));
    }
    // A double press on the selected text box opens its editor; false otherwise.
    bool OpenTextOnDoublePress(int flags, POINT client);

    // --- clipboard and dropped files (CViewClipboard)
    static constexpr int kMaxClipboardPictureSide = CViewClipboard::kMaxPictureSide;
    bool CopySelectionToClipboard() { return m_clipboard.CopySelection(); }
    bool CopyAreaToClipboard(const CRect& client) { return m_clipboard.CopyArea(client); }
    void PasteFromClipboard(bool clearSelection, bool placeInView) { m_clipboard.Paste(clearSelection, placeInView); }
    bool PasteTextAsObject(const CString& text) { return m_clipboard.PasteText(text); }
    bool CanPasteFromClipboard() { return m_clipboard.CanPaste(); }
    bool InsertDroppedFiles(const std::vector<CString>& paths, bool atCursor, POINT client)
    {
        return m_clipboard.InsertDroppedFiles(paths, atCursor, client);
    }
    using ClipboardWriter = CViewClipboard::Writer;
    static void SetClipboardWriter(ClipboardWriter writer) { CViewClipboard::SetWriter(std::move(writer)); }
    // The selector's last band as it was drawn (client pixels, not normalised): while nothing
    // is selected, Copy copies its area.
    CRect GetLastBand() const { return CRect(m_bandStart, m_bandEnd); }

    // --- commands (WB2ViewCommands.cpp; the rules are CViewCommandTable's)
    // A tool switch: the cursor mode a press acts in, a page-content reset when leaving the text
    // tool or choosing any mode but selecting, the recent strokes grouped, movies live only
    // while selecting. Clears a temporary eraser switch.
    void SetToolCursorMode(int mode);
    // What the command rules read, taken from the view, its document and the current page.
    SViewCommandState GetCommandState() const;
    // The area Select All searches: the page and every object on it.
    static CRect SelectAllExtent(const CPage* page);
    // Told after a tool command chose its tool: the tools toolbar shows the tool's option group
    // and the palette (CViewCommandTable::Palette) to offer.
    void SetToolChosenHandler(std::function<void(int tool, int palette)> handler)
    {
        m_onToolChosen = std::move(handler);
    }
    // Shows the picture edit bar for a picture entering crop mode: its client rectangle and
    // opacity (CViewCommandTable::PlaceBarNextTo places the bar).
    enum : UINT { kCmdEditBarCrop = 1427, kCmdEditBarSelectColour = 1428 };
    // Whether a picture is being edited (cropped or its transparent colour picked).
    bool IsEditingPicture() const;
    // Ends picture editing: the selection is back to its normal mode.
    void ClearSelectionMode();
    void SetEditBarHandler(std::function<void(const CRect& object, int opacity)> handler)
    {
        m_onEditBar = std::move(handler);
    }

    // --- context menu (WB2ViewContextMenu.cpp): the objects menu while the page has a
    // selection, the text menu while a text box is edited, else the page menu.
    enum : int { kContextMenuFullScreen = 6, kContextMenuPage = 7, kContextMenuObjects = 8, kContextMenuText = 12 };
    int GetContextMenuKind() const;
    // The menu brought up to date through the command route; the movie submenu only for one
    // selected movie.
    std::unique_ptr<QMenu> CreateContextMenu();
    void OnContextMenu(CPoint client);

    // --- printing: the page with that 1-based number into a printer context (the print loop
    // maps it); highlighters print translucent when asked ("PrintTranspHilighter" above 0).
    void DrawPrintedPage(CDC* printer, int pageNumber, bool translucentHighlighter);

    // --- rendering
    // Whether the current page is drawn through a page image (false: directly).
    bool HasPageImage() const { return m_cacheEntry != nullptr; }
    // Draws the whole page again (InvalidateAll redraws only what changed).
    void RedrawAll();
    CPageImageCache& GetPageImageCache() { return m_cache; }
    // The pool that draws the tiles of a redraw (the process's own unless set).
    void SetJobSystem(kavro::CJobSystem* jobs)
    {
        SettleSharpDrawing();
        m_jobs = jobs;
    }
    // Whether the window shows part of the page scaled from an older picture, its sharp bands
    // still to be drawn.
    bool IsSharpDrawingPending() const { return m_sharpDrawingPosted || m_sharpJob.IsRunning(); }

    // --- IToolView, IToolCanvas, IToolPage: what the tool controller (and the view's other parts)
    // ask of the window
    void SetCapture() override;
    void ReleaseCapture() override;
    CPage* CurrentPage() const override;
    SPageMapping CurrentMapping() const;
    CSize CurrentPageSize() const;
    IToolDocument* ToolDocument() const override;
    QWidget* ToolWidget() const override { return GetWidget(); }
    bool IsHeldByModalDialog() const override { return CScrollView::IsHeldByModalDialog(); }
    bool HasMouseCapture() const override { return m_hasCapture; }
    CRect ToolClientRect() const override;
    void InvalidateClientArea(const CRect& client) override { InvalidateRect(&client, FALSE); }
    CPageImageCache::SEntry* FindPageImage(int pageId) override { return m_cache.Find(pageId); }
    void BeginBand(POINT client) override;
    bool ExtendBand(POINT client) override;
    bool EndBand(CRect& band, bool& moved) override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnMouseMessage(UINT message, UINT flags, CPoint point) override;
    void OnScrolled(CPoint oldPosition) override;
    void OnDestroy() override;
    // Any message first ends a sharp drawing that reads the page in the background.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // What the view does with the model's changes reaches its window and page image as parts
    // of the view do.
    friend class CViewChangeListener;

    void MapToolCommands();
    void OnToolCommand(UINT command);
    void OnZoomToolCommand(int direction);
    void OnUndoRedo(bool undo);
    void OnSelectAll();
    void OnDistribute(bool vertically);
    void OnAddImage();
    void OnAddFlash();
    // Gives each movie of the shown page without a player its player.
    void AttachMovies();
    void DrawMovieCaptions(QImage& target, const QRect& area);
    void OnEditPicture();
    // Shows the picture bar beside the one selected picture, its slider at the picture's opacity.
    void ShowEditBar();
    void OnGoToPageDialog();
    void SelectAllEditorText();
    bool HasTextEditor() const;
    CWBEdit* EditorForCommands() const;
    // The view can draw at once: it has a window and a page size.
    bool CanDrawNow() const;
    // Brings the page image of the current page in line with the view's geometry; null when
    // the page is drawn directly.
    CPageImageCache::SEntry* SyncPageImage();
    // Has the visible page that still shows a scaled picture drawn sharp from the next turn of
    // the event loop: on the workers while the event loop waits where the page allows it
    // (strokes only), else a band a turn.
    void PostSharpDrawing();
    // wholeWindow: every part of the window still shown scaled, at once.
    void DrawSharpBand(bool wholeWindow = false);
    // Ends the background sharp drawing, takes what it drew and shows it; the rest is asked
    // for again. Called before anything reads or changes the page or its image.
    void SettleSharpDrawing() override;
    void InvalidateClientRect(const QRect& client);
    void DrawOverlays(QImage& target, const QRect& area);
    struct SMarker {
        uint16_t userId;
        int kind;
        QPoint at; // client pixels
    };
    std::vector<SMarker> VisibleMarkers() const;
    void DrawParticipantMarkers(QPainter& painter);
    // Repaints where markers were drawn and where they are now.
    void InvalidateParticipantMarkers();
    void InstallMarkerToolTips();
    // The board's shortcut strip over the page that takes the board's content; its client rectangle.
    void DrawShortcutStrip(QImage& target, const QRect& area);
    QRect ShortcutStripClientRect() const;
    void UpdateCursor() override;
    bool InMeeting() const;
    // The document the view shows, handed to the view's parts as the narrow port each uses.
    void AttachDocument(CWBDoc* document);

    CWBDoc* m_doc = nullptr;
    double m_zoom = 1.0;
    bool m_fit = true;
    int m_cursorRequest = 0;
    // The rubber band of the zoom tool and the selector, in client pixels; what is invalidated
    // while it shows waits in m_pendingInvalid.
    bool m_bandShown = false;
    CPoint m_bandStart;
    CPoint m_bandEnd;
    QRegion m_pendingInvalid;
    // Where participant markers were drawn since they were last invalidated (client pixels).
    QRegion m_markerArea;
    bool m_hasCapture = false;
    bool m_fullScreen = false;
    CSize m_margins { 0, 0 };
    std::function<void(int, int)> m_onToolChosen;
    std::function<void(const CRect&, int)> m_onEditBar;

    CPageImageCache m_cache;
    CPageImageCache::SEntry* m_cacheEntry = nullptr;
    int m_shownPageId = -1;
    kavro::CJobSystem* m_jobs = nullptr;
    bool m_movieAttachPosted = false;
    // The page held no movie when its objects were last looked at: until it changes (another
    // page, another number of objects, or a change the view is told of) the look for captions
    // is left out, as it would touch every object for every piece of ink the pen adds.
    struct SNoMovies {
        const CPage* page = nullptr;
        int objects = -1;
    };
    SNoMovies m_noMovies;
    bool m_sharpDrawingPosted = false;
    // The sharp parts of a page shown scaled, drawn while the user-interface thread is idle.
    CSharpDrawingJob m_sharpJob { [this] { SettleSharpDrawing(); } };
    CPageImageCache::SEntry* m_sharpEntry = nullptr;
    bool m_registered = false;
    // The tools and the routing of input to them.
    CWB2ToolController m_tools { { *this, *this, *this, *this } };
    // How the view's parts put their commands and rules into its command table.
    CViewClipboard::CommandMapper PartCommandMapper();
    CViewClipboard m_clipboard { *this };
    CViewLinks m_links { *this };
    // Hears the document's changes while the view is registered with it.
    CViewChangeListener m_changes { *this };
    // The selection boxes of the current page; the selector's drag and rubber band.
    CWB2SelectionManager m_selectionManager;
    bool m_selectionTracking = false;
    // The page the status bar says a blocked layer of (-1 when it says nothing of one).
    mutable int m_blockedLayerNoticePage = -1;
    int m_bandResult = 0;
    POINT m_selectorHover { -1, -1 };
    // What the boxes were built from: the page, its selection and the selected objects' places.
    std::vector<int64_t> m_selectionSignature;
    void InitSelectionManager();
    // Rebuilds the boxes when the selection or a selected object changed behind the view's back
    // (undo, a peer's change), invalidating the old and the new boxes.
    void SyncSelectionBoxes();
    std::vector<int64_t> SelectionSignature() const;
    void DrawSelectionBoxes(QImage& target, const QRect& area);
    // The selector's cursor at the last pointer position; false when the view's own applies.
    bool ApplySelectorCursor(QWidget* widget);
    void OnTimer(UINT_PTR id) override;
    // The text tool (WB2ViewText.cpp).
    void MapTextCommands();
    CViewTextFormatting m_textFormatting { *this };
    CViewTextEditor m_textEditor { *this };
    // Contexts lent by GetDC that draw into the page image.
    std::vector<std::unique_ptr<CDC>> m_lentPageDCs;
};
