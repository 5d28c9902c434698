#include "capture/frame/WB2MainFrame.h"
#include "capture/frame/WindowPlaceKeeper.h"
#include "platform/base/QtString.h"

#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/VersionLine.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/BarDocking.h"
#include "capture/frame/ChatBlink.h"
#include "capture/frame/CommandPrompt.h"
#include "capture/frame/DlgOptions.h"
#include "capture/frame/MainFrameApp.h"
#include "capture/frame/MainFrameGallery.h"
#include "capture/frame/MainFrameToolBars.h"
#include "capture/frame/MainMenu.h"
#include "capture/frame/MainToolBar.h"
#include "capture/frame/ToolBarIcons.h"
#include "capture/frame/WB2BgrView.h"
#include "capture/frame/WB2ChildFrame.h"
#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/dialogs/ConnectionStatusWindow.h"
#include "capture/model/Page.h"
#include "capture/resources/Resource.h"
#include "capture/view/WB2View.h"
#include "common/OEMInfo.h"
#include "common/ProductNames.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/FloatingPanelFrame.h"
#include "platform/ui/MenuTable.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ScreenSaver.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"
#include "recorder/RecorderHelp.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

using namespace tavrin_res;

namespace {

// Smallest size the frame can be dragged to.
constexpr int kMinTrackWidth = 610;
constexpr int kMinTrackHeight = 450;
// The window's size at the first start, and what a desktop's frame (caption, borders) adds.
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
constexpr QSize kFrameAllowance(16, 48);
constexpr const char16_t* kFrameSettings = u"Settings";
// The tools band's bit of "Toolbar".
constexpr int kToolbarToolsBit = 4;
// Whether the window was left maximised (1) or not; its normal rectangle is "WindowPlacement".
constexpr const char16_t* kWindowMaximized = u"WindowMaximized";
// The colour dialog's custom colours, "RRGGBB" each, separated by commas.
constexpr const char16_t* kCustomColors = u"CustomColors";
constexpr unsigned kFailedToSaveMessage = 61698;

CString Text(unsigned id) { return CStringTable::Instance().Get(id); }

// A menu text with the product names in place of "%1".."%6" ("&About %2..."): the reseller's
// names when its library gives them, else the program's own.
QString WithProductNames(const QString& text, const COEMInfo* oem)
{
    if (!text.contains(u'%'))
        return text;
    std::u16string text16(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    if (oem) {
        text16 = oem->Substituted(std::move(text16));
    } else {
        std::array<std::u16string, 6> names = CProductNames::SuiteNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (CString name = Text(kProductNameIds[i]); !name.IsEmpty())
                names[i] = name.str();
        COEMInfo::SubstituteNames(text16, names);
    }
    return QString::fromUtf16(text16.data(), qsizetype(text16.size()));
}

// The product names in the items' texts, and each command's prompt for the status bar.
void PrepareMenuItems(QWidget& menu, const COEMInfo* oem)
{
    for (QAction* action : menu.actions()) {
        action->setText(WithProductNames(action->text(), oem));
        if (QMenu* popup = action->menu())
            PrepareMenuItems(*popup, oem);
        else if (UINT id = CommandIdOf(action))
            ApplyCommandPrompt(*action, id);
    }
}

} // namespace

IMainFrameApp* MainFrameApp() { return dynamic_cast<IMainFrameApp*>(AfxGetApp()); }

CWB2MainFrame::CWB2MainFrame()
{
    MapCommand(ID_VIEW_STATUS_BAR, [this] { ToggleStatusBar(); });
    MapUpdateCommandUI(ID_VIEW_STATUS_BAR, [this](CCmdUI* ui) { ui->SetCheck(m_statusBar.IsVisible()); });
    MapCommand(kShowRecorderCommand, [this] { ToggleRecorderBand(); });
    MapUpdateCommandUI(kShowRecorderCommand, [this](CCmdUI* ui) {
        // A recording keeps its band where it is.
        const bool free = m_recorderBand && !m_recorder->IsRecording();
        ui->Enable(free);
        ui->SetCheck(free && m_recorderShown);
    });
    m_toolBars = std::make_unique<CMainFrameToolBars>(*this);
    m_chatBlink = std::make_unique<CChatBlink>(
        [this] {
            const CWB2ChildFrame* child = GetActiveChildFrame();
            const CWB2BgrView* host = child ? child->GetPanelHost() : nullptr;
            return !host || host->IsPanelShown(CWB2BgrView::kParticipantsPanel);
        },
        [this](bool toggle) { m_toolBars->Main().BlinkParticipantsButton(toggle); });
    MapBarCommands();
    MapCommand(ID_WINDOW_CASCADE, [this] { MDICascade(); });
    MapCommand(ID_WINDOW_TILE_HORZ, [this] { MDITile(true); });
    MapCommand(ID_WINDOW_TILE_VERT, [this] { MDITile(false); });
    MapCommand(ID_OPTIONS, [this] {
        if (RunOptionsSheet(GetWidget()))
            LoadDrawingPreferences();
    });
    MapNotices();
}

CWB2MainFrame::~CWB2MainFrame() = default;

kavro::meetings::IConnectionStatusDisplay* CWB2MainFrame::GetConnectionDisplay()
{
    if (!m_connectionStatus)
        m_connectionStatus = std::make_unique<CConnectionStatusWindow>(GetWidget());
    return m_connectionStatus.get();
}

void CWB2MainFrame::OnSessionChanged(kavro::meetings::CNetworkSession* session)
{
    if (m_connectionStatus)
        m_connectionStatus->SetSession(session);
}

void CWB2MainFrame::OnChatMessageArrived() { m_chatBlink->OnChatMessage(); }

void CWB2MainFrame::OnMeetingStateChanged()
{
    // Nothing waits unseen once the meeting is over.
    const CWBDoc* doc = GetActiveDoc();
    if (!doc || !doc->IsInMeeting())
        m_chatBlink->Stop();
}

bool CWB2MainFrame::IsPageViewShown() const
{
    const CWB2ChildFrame* child = GetActiveChildFrame();
    const CWB2BgrView* host = child ? child->GetPanelHost() : nullptr;
    return !host || host->IsPageViewShown();
}

CString CWB2MainFrame::PathFromCopyData(const COPYDATASTRUCT* data)
{
    if (!data->lpData || data->cbData < 2)
        return CString();
    const auto* bytes = static_cast<const std::uint8_t*>(data->lpData);
    std::u16string path;
    for (DWORD i = 0; i + 1 < data->cbData; i += 2) {
        char16_t unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0)
            break;
        path += unit;
    }
    return CString(std::move(path));
}

BOOL CWB2MainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // The frame writes its own caption; the class is what a second copy looks for.
    cs.style &= ~FWS_ADDTOTITLE;
    cs.lpszClass = kMainFrameClassName;
    return CFrameWnd::PreCreateWindow(cs);
}

int CWB2MainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CMDIFrameWnd::OnCreate(cs) == -1)
        return -1;
    StartLowResourcesWarning();
    QWidget* widget = GetWidget();
    auto* window = qobject_cast<QMainWindow*>(widget);
    widget->setMinimumSize(kMinTrackWidth, kMinTrackHeight);
    widget->resize(kDefaultWidth, kDefaultHeight);
    // The program's own picture for its windows, the document window and the dialogs among them.
    QApplication::setWindowIcon(ProgramIcon());
    if (!RestoreWindowPlacement()) {
        // The first start on a small screen (a 1024 x 768 projector): the window with its
        // frame would reach past the screen's free area and hide the status bar, so it fills
        // that area instead.
        const QScreen* screen = widget->screen() ? widget->screen() : QApplication::primaryScreen();
        const QSize framed(kDefaultWidth + kFrameAllowance.width(), kDefaultHeight + kFrameAllowance.height());
        if (screen
            && (screen->availableSize().width() < framed.width() || screen->availableSize().height() < framed.height()))
            widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
    }
    // Stored as it changes, not only at the end: a program killed comes back where it was.
    m_placeKeeper = std::make_unique<CWindowPlaceKeeper>(
        widget, [this](const QRect& normal, bool maximized) { StoreWindowPlacement(normal, maximized); });

    if (!m_statusBar.Create(*this, kStatusBarId))
        return -1;
    int shown = 1;
    if (IMainFrameApp* app = MainFrameApp())
        app->ReadIntSetting(kFrameSettings, u"StatusbarShown", shown);
    m_statusBar.Show(shown != 0);
    SetStatusIcon(0);
    SetStatusText(Text(IDS_STATUS_READY));

    CreateMenus();
    // The tools take their colours from the palette: the person's colours, not the defaults.
    if (IMainFrameApp* app = MainFrameApp()) {
        m_palette.Load([app](const CString& name) {
            CString value;
            app->ReadStringSetting(kFrameSettings, name, value);
            return value;
        });
    }
    m_toolBars->Create();

    // The screen recorder and its band, when the build has one.
    m_recorder = CreateScreenRecorder(0);
    if (m_recorder) {
        // The recorder records the active document's current page, drawn for each frame.
        m_pageFrames = std::make_unique<CRecorderPageFrames>([this]() -> CPage* {
            CWBDoc* doc = GetActiveDoc();
            return doc ? doc->GetCurrentPage() : nullptr;
        });
        m_recorder->SetRegLocation(Text(IDS_MAKER_NAME));
        m_recorder->SetCallbackInterface(this);
        m_recorder->SetParentWnd(this);
        if (QWidget* bar = m_recorder->GetToolBar(*this)) {
            auto* band = new QToolBar(window);
            band->setObjectName(QStringLiteral("recorderBand"));
            band->addWidget(bar);
            window->addToolBar(Qt::BottomToolBarArea, band);
            m_recorderBand = band;
            int toolbars = -1;
            if (IMainFrameApp* app = MainFrameApp())
                app->ReadIntSetting(kFrameSettings, u"Toolbar", toolbars);
            if (toolbars != -1)
                m_recorderShown = (toolbars & kToolbarRecorderBit) != 0;
            band->setVisible(m_recorderShown);
        }
    }
    // The bars dock where they were left, each with a row of its own.
    CBarDocking::SSettings docking;
    if (IMainFrameApp* app = MainFrameApp()) {
        docking.readInt = [app](const char16_t* name, int fallback) {
            int value = fallback;
            app->ReadIntSetting(kFrameSettings, name, value);
            return value;
        };
        docking.writeInt
            = [app](const char16_t* name, int value) { app->WriteIntSetting(kFrameSettings, name, value); };
        docking.readString = [app](const char16_t* name) {
            CString value;
            app->ReadStringSetting(kFrameSettings, name, value);
            return ToQString(value);
        };
        docking.writeString = [app](const char16_t* name, const QString& value) {
            app->WriteStringSetting(kFrameSettings, name, FromQString(value));
        };
    }
    m_docking = std::make_unique<CBarDocking>(*window, std::move(docking));
    m_docking->Restore(m_toolBars->Main().GetToolBar(), m_toolBars->Tools().GetToolBar());
    SetTimer(kSecondTimer, 1000);

    LoadDrawingPreferences();
    RefreshColourItems();
    KeepBarsAsShown();
    RestoreCustomColours();
    DragAcceptFiles(true);
    return 0;
}

void CWB2MainFrame::KeepBarsAsShown()
{
    auto* window = qobject_cast<QMainWindow*>(GetWidget());
    if (!window)
        return;
    // The bars a person shows or hides from the bars' menu come back as they were left: the tools
    // band and the recorder band keep their bits of "Toolbar"; the main toolbar, which has no bit,
    // and the master-page toolbar, which follows the master page, are not in that menu.
    for (const char* fixed : { "mainToolBar", "masterPageToolBar" })
        if (auto* bar = window->findChild<QToolBar*>(QString::fromLatin1(fixed)))
            bar->toggleViewAction()->setVisible(false);
    if (auto* tools = window->findChild<QToolBar*>(QStringLiteral("toolsToolBar"))) {
        int toolbars = -1;
        if (IMainFrameApp* app = MainFrameApp())
            app->ReadIntSetting(kFrameSettings, u"Toolbar", toolbars);
        if (toolbars != -1)
            tools->setVisible((toolbars & kToolbarToolsBit) != 0);
        QObject::connect(tools->toggleViewAction(), &QAction::triggered, GetWidget(),
            [this](bool shown) { StoreToolbarBit(kToolbarToolsBit, shown); });
    }
    if (m_recorderBand)
        QObject::connect(m_recorderBand->toggleViewAction(), &QAction::triggered, GetWidget(), [this](bool shown) {
            m_recorderShown = shown;
            StoreToolbarBit(kToolbarRecorderBit, shown);
        });
}

void CWB2MainFrame::RestoreCustomColours()
{
    IMainFrameApp* app = MainFrameApp();
    if (!app)
        return;
    CString stored;
    app->ReadStringSetting(kFrameSettings, kCustomColors, stored);
    const QStringList colours = ToQString(stored).split(u',', Qt::SkipEmptyParts);
    for (int i = 0; i < std::min<int>(int(colours.size()), QColorDialog::customCount()); ++i) {
        bool ok = false;
        const uint value = colours[i].trimmed().toUInt(&ok, 16);
        if (ok && value <= 0xFFFFFF)
            QColorDialog::setCustomColor(i, QColor(QRgb(value)));
    }
}

void CWB2MainFrame::StoreCustomColours()
{
    IMainFrameApp* app = MainFrameApp();
    if (!app)
        return;
    QStringList colours;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        colours << QStringLiteral("%1").arg(QColorDialog::customColor(i).rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    app->WriteStringSetting(kFrameSettings, kCustomColors, FromQString(colours.join(u',')).GetString());
}

void CWB2MainFrame::OnFileReadInPart(const CString& path)
{
    if (IMainFrameApp* app = MainFrameApp())
        app->RemoveFromRecentFileList(path);
    UpdateFrameTitle();
}

IPageDocumentLink::SStrokeGroupingSettings CWB2MainFrame::GetStrokeGroupingSettings() const
{
    IPageDocumentLink::SStrokeGroupingSettings settings;
    settings.enabled = m_autogroup;
    if (IMainFrameApp* app = MainFrameApp())
        app->GetStrokeGroupingLimits(settings.timeoutMs, settings.distance);
    return settings;
}

void CWB2MainFrame::LoadDrawingPreferences()
{
    IMainFrameApp* app = MainFrameApp();
    if (!app)
        return;
    int hideCursor = 0, autogroup = 1;
    app->ReadIntSetting(kFrameSettings, u"HideCursor", hideCursor);
    app->ReadIntSetting(kFrameSettings, u"Autogroup", autogroup);
    m_hideCursor = hideCursor != 0;
    m_autogroup = autogroup != 0;
}

void CWB2MainFrame::CreateMenus()
{
    auto* window = qobject_cast<QMainWindow*>(GetWidget());
    if (!window)
        return;
    QMenuBar* bar = window->menuBar();
    BuildMenuBar(*this, *bar, DocumentMenuTable());
    PrepareMenuItems(*bar, OemInfo());
    if (IMainFrameApp* app = MainFrameApp())
        RemoveMenuCommands(*bar, app->GetRemovedMenuCommands());
    RemoveMenuCommands(*bar, CaptureCommandsRemovedByOem());
    // The recent files are written into their items as the File menu opens.
    if (!bar->actions().isEmpty())
        if (QMenu* file = bar->actions().front()->menu())
            QObject::connect(file, &QMenu::aboutToShow, [this] { RefreshRecentFileItems(); });
    RefreshRecentFileItems();
}

void CWB2MainFrame::RefreshColourItems()
{
    auto* window = qobject_cast<QMainWindow*>(GetWidget());
    if (!window)
        return;
    std::function<void(QWidget*)> paint = [&](QWidget* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                paint(action->menu());
                continue;
            }
            UINT id = CommandIdOf(action);
            COLORREF colour;
            if (id >= ID_PEN_COLOR_FIRST && id <= ID_PEN_COLOR_LAST)
                colour = m_palette.Colour(CColorPalette::kPen, int(id - ID_PEN_COLOR_FIRST));
            else if (id >= ID_HIGHLIGHTER_COLOR_FIRST && id <= ID_HIGHLIGHTER_COLOR_LAST)
                colour = m_palette.Colour(CColorPalette::kHighlighter, int(id - ID_HIGHLIGHTER_COLOR_FIRST));
            else
                continue;
            QPixmap swatch(16, 16);
            swatch.fill(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
            action->setIcon(QIcon(swatch));
        }
    };
    paint(window->menuBar());
}

void CWB2MainFrame::RefreshRecentFileItems()
{
    auto* window = qobject_cast<QMainWindow*>(GetWidget());
    IMainFrameApp* app = MainFrameApp();
    if (!window || !app)
        return;
    const std::vector<CString>& recent = app->RecentFiles();
    QList<QAction*> items;
    for (QAction* top : window->menuBar()->actions())
        if (QMenu* menu = top->menu())
            for (QAction* action : menu->actions())
                if (UINT id = CommandIdOf(action); id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE4)
                    items.push_back(action);
    bool any = false;
    for (QAction* action : items) {
        size_t index = CommandIdOf(action) - ID_FILE_MRU_FILE1;
        bool used = index < recent.size() && !recent[index].IsEmpty();
        action->setVisible(used);
        any = any || used;
        if (used) {
            QString path = ToQString(recent[index]);
            QString name = QFileInfo(path).fileName();
            // Long paths keep their file name.
            QString shown = path.size() > 30 ? QStringLiteral("...") + QDir::separator() + name : path;
            shown.replace(u'&', QLatin1String("&&"));
            action->setText(QStringLiteral("&%1 %2").arg(index + 1).arg(shown));
            action->setToolTip(path);
        }
    }
    // With no recent file the separator after the list goes too.
    if (!items.isEmpty()) {
        QList<QAction*> siblings = items.back()->associatedObjects().isEmpty()
            ? QList<QAction*>()
            : qobject_cast<QWidget*>(items.back()->associatedObjects().front())->actions();
        qsizetype at = siblings.indexOf(items.back());
        if (at >= 0 && at + 1 < siblings.size() && siblings[at + 1]->isSeparator())
            siblings[at + 1]->setVisible(any);
    }
}

bool CWB2MainFrame::RestoreWindowPlacement()
{
    IMainFrameApp* app = MainFrameApp();
    if (!app)
        return false;
    CString placement;
    app->ReadStringSetting(kFrameSettings, u"WindowPlacement", placement);
    // Read as the floating panels' places are: numbers that overflow, or edges beyond any desktop,
    // are no rectangle.
    const QRect stored = CFloatingPanelFrameWnd::ParseRect(placement, QSize());
    if (!stored.isValid())
        return false;
    GetWidget()->setGeometry(stored);
    // A window left maximised opens maximised, over its normal rectangle.
    int maximized = 0;
    app->ReadIntSetting(kFrameSettings, kWindowMaximized, maximized);
    if (maximized == 1)
        GetWidget()->setWindowState(GetWidget()->windowState() | Qt::WindowMaximized);
    return true;
}

void CWB2MainFrame::StoreWindowPlacement(const QRect& normal, bool maximized)
{
    IMainFrameApp* app = MainFrameApp();
    if (!app)
        return;
    CString placement;
    placement.Format(
        u"%d,%d,%d,%d", normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height());
    app->WriteStringSetting(kFrameSettings, u"WindowPlacement", placement);
    app->WriteIntSetting(kFrameSettings, kWindowMaximized, maximized ? 1 : 0);
}

void CWB2MainFrame::OnDestroy()
{
    if (IMainFrameApp* app = MainFrameApp(); app && GetWidget()) {
        if (m_placeKeeper) {
            m_placeKeeper->StoreNow();
            m_placeKeeper.reset();
        } else {
            const QRect normal
                = GetWidget()->normalGeometry().isValid() ? GetWidget()->normalGeometry() : GetWidget()->geometry();
            StoreWindowPlacement(normal, GetWidget()->isMaximized());
        }
        StoreCustomColours();
        StoreToolbarSettings();
    }
    StopLowResourcesWarning();
    CMDIFrameWnd::OnDestroy();
}

CWB2ChildFrame* CWB2MainFrame::GetActiveChildFrame() const { return dynamic_cast<CWB2ChildFrame*>(MDIGetActive()); }

CWBDoc* CWB2MainFrame::GetActiveDoc() const
{
    CWB2ChildFrame* child = GetActiveChildFrame();
    return child ? &child->GetDocument() : nullptr;
}

CView* CWB2MainFrame::GetActivePageView() const
{
    CWB2ChildFrame* child = GetActiveChildFrame();
    return child ? child->GetPageView() : nullptr;
}

CWB2MainFrame::EDeleteTarget CWB2MainFrame::DeleteTarget() const
{
    const QWidget* focus = QApplication::focusWidget();
    if (m_gallery->HasFocus())
        return EDeleteTarget::kGallery;
    const CView* view = GetActivePageView();
    const QWidget* page = view ? view->GetWidget() : nullptr;
    const QWidget* main = GetWidget();
    // No focus anywhere, or on the page, its editor, or the windows that hold the page.
    if (!focus || focus == main || (page && (focus == page || page->isAncestorOf(focus) || focus->isAncestorOf(page))))
        return EDeleteTarget::kPage;
    // A panel (the page list, the layers, the participants) has the focus and no delete of its
    // own for objects.
    return EDeleteTarget::kNone;
}

bool CWB2MainFrame::RouteDelete(int code, CCmdUI* ui, CCmdHandlerProbe* probe)
{
    const EDeleteTarget target = DeleteTarget();
    if (target == EDeleteTarget::kPage)
        return false;
    if (code == CN_UPDATE_COMMAND_UI) {
        // The items are brought up to date only now and then, and a disabled item takes no key:
        // they stay as the page would have them, unless the gallery has something to delete.
        if (target != EDeleteTarget::kGallery || !m_gallery->CanDeleteWhereFocused())
            return false;
        if (ui)
            ui->Enable(true);
        return true;
    }
    if (probe)
        return true;
    if (code == CN_COMMAND && target == EDeleteTarget::kGallery)
        m_gallery->OnDeleteKey();
    return true;
}

bool CWB2MainFrame::OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe)
{
    // Delete acts where the focus is: in the gallery on its items, on the page on its objects.
    if ((id == tavrin_res::ID_EDIT_DELETE || id == kCmdDeleteObjectsFromMenu) && RouteDelete(code, ui, probe))
        return true;
    if (CMDIFrameWnd::OnCmdMsg(id, code, ui, probe))
        return true;
    if (m_toolBars && m_toolBars->OnCmdMsg(id, code, ui, probe))
        return true;
    // What no one else took goes to the page view itself.
    CView* view = GetActivePageView();
    return view && view->m_hWnd && view->CWnd::OnCmdMsg(id, code, ui, probe);
}

void CWB2MainFrame::SetStatusText(const CString& text) { m_statusBar.SetPaneText(CWB2StatusBar::kPaneMessage, text); }

void CWB2MainFrame::SetStatusDeviceText(const CString& text)
{
    m_statusBar.SetPaneText(CWB2StatusBar::kPaneDevice, text);
}

void CWB2MainFrame::SetStatusIcon(int state)
{
    QStyle* style = QApplication::style();
    if (state == 3)
        m_statusBar.SetPaneIcon(CWB2StatusBar::kPaneIcon, style->standardIcon(QStyle::SP_DialogApplyButton));
    else if (state == 4)
        m_statusBar.SetPaneIcon(CWB2StatusBar::kPaneIcon, style->standardIcon(QStyle::SP_MessageBoxWarning));
    else
        m_statusBar.SetPaneText(CWB2StatusBar::kPaneIcon, CString());
}

CString CWB2MainFrame::ZoomText(double factor)
{
    CString text;
    if (factor < 0.33)
        text.Format(u" %.1f%%", factor * 100.0);
    else
        text.Format(u" %.0f%%", factor * 100.0);
    return text;
}

void CWB2MainFrame::SetStatusZoom(double factor)
{
    m_statusBar.SetPaneText(CWB2StatusBar::kPaneZoom, ZoomText(factor));
}

void CWB2MainFrame::SetStatusPageText(const CString& text) { m_statusBar.SetPaneText(CWB2StatusBar::kPanePage, text); }

void CWB2MainFrame::SetStatusDurationText(const CString& text)
{
    m_statusBar.SetPaneText(CWB2StatusBar::kPaneDuration, text);
}

void CWB2MainFrame::ToggleStatusBar()
{
    bool show = !m_statusBar.IsVisible();
    m_statusBar.Show(show);
    if (IMainFrameApp* app = MainFrameApp())
        app->WriteIntSetting(kFrameSettings, u"StatusbarShown", show ? 1 : 0);
}

void CWB2MainFrame::MapBarCommands()
{
    // The tools band: its bit of "Toolbar" follows through the bar's own toggle.
    MapCommand(kToolsBandCommand, [this] {
        if (QToolBar* tools = m_toolBars->Tools().GetToolBar())
            tools->toggleViewAction()->trigger();
    });
    MapUpdateCommandUI(kToolsBandCommand, [this](CCmdUI* ui) {
        QToolBar* tools = m_toolBars->Tools().GetToolBar();
        ui->Enable(tools != nullptr && !IsFullScreen());
        ui->SetCheck(tools && !tools->isHidden());
    });
    // The main toolbar is always shown beside the page; in full screen, where it floats over the
    // page, a person may put it away and call it up again.
    MapCommand(kMainToolbarCommand, [this] {
        if (QToolBar* main = m_toolBars->Main().GetToolBar(); main && IsFullScreen())
            main->setVisible(main->isHidden());
    });
    MapUpdateCommandUI(kMainToolbarCommand, [this](CCmdUI* ui) {
        QToolBar* main = m_toolBars->Main().GetToolBar();
        ui->Enable(main && IsFullScreen());
        ui->SetCheck(main && !main->isHidden());
    });
    for (const UINT command : { CBarDocking::kCmdBandAtTop, CBarDocking::kCmdBandAtBottom }) {
        const bool top = command == CBarDocking::kCmdBandAtTop;
        MapCommand(command, [this, top] {
            if (m_docking)
                m_docking->SetBandAtTop(top);
        });
        MapUpdateCommandUI(command, [this, top](CCmdUI* ui) {
            ui->Enable(m_docking && !IsFullScreen());
            ui->SetCheck(m_docking && m_docking->IsBandAtTop() == top);
        });
    }
    MapCommand(CBarDocking::kCmdMoveMainToolbar, [this] {
        if (m_docking && !IsFullScreen())
            m_docking->MoveMainToolbar();
    });
    MapUpdateCommandUI(CBarDocking::kCmdMoveMainToolbar, [this](CCmdUI* ui) {
        ui->Enable(m_docking && !IsFullScreen());
        ui->SetCheck(m_docking && !m_docking->IsMainToolbarAtTop());
    });
}

void CWB2MainFrame::ToggleRecorderBand()
{
    if (!m_recorderBand)
        return;
    m_recorderShown = !m_recorderShown;
    m_recorderBand->setVisible(m_recorderShown);
    StoreToolbarBit(kToolbarRecorderBit, m_recorderShown);
}

namespace {

// The "Toolbar" setting's bits as stored; without a stored set the tools band counts as shown.
int StoredToolbarBits(IMainFrameApp& app)
{
    int toolbars = -1;
    app.ReadIntSetting(kFrameSettings, u"Toolbar", toolbars);
    return toolbars == -1 ? kToolbarToolsBit : toolbars;
}

} // namespace

void CWB2MainFrame::StoreToolbarBit(int bit, bool shown)
{
    IMainFrameApp* app = MainFrameApp();
    if (!app)
        return;
    // The other bars' bits are kept.
    const int toolbars = StoredToolbarBits(*app);
    app->WriteIntSetting(kFrameSettings, u"Toolbar", shown ? toolbars | bit : toolbars & ~bit);
}

void CWB2MainFrame::StoreToolbarSettings()
{
    IMainFrameApp* app = MainFrameApp();
    if (!app)
        return;
    // The three bars' bits as they were last shown (each toggle keeps its bit up to date), and
    // nothing else.
    int toolbars = StoredToolbarBits(*app) & (kToolbarToolsBit | kToolbarReplayBit);
    if (m_recorderShown)
        toolbars |= kToolbarRecorderBit;
    app->WriteIntSetting(kFrameSettings, u"Toolbar", toolbars);
    if (m_docking)
        m_docking->StorePlayBarPlace();
}

void CWB2MainFrame::UpdateFrameTitle()
{
    CString caption = Text(IDS_PROGRAM_NAME);
    if (IMainFrameApp* app = MainFrameApp())
        app->AppendTitleSuffix(caption);
    if (CWBDoc* doc = GetActiveDoc(); doc && !doc->GetTitle().IsEmpty()) {
        caption += u": " + doc->Meeting().GetMeetingCaption(doc->GetTitle());
        // The document window's own caption follows the document's name (Save As, Open).
        if (CWB2ChildFrame* child = GetActiveChildFrame(); child && child->GetWindowText() != doc->GetTitle())
            child->SetWindowText(doc->GetTitle());
    }
    if (caption != GetWindowText())
        SetWindowText(caption);
}

LRESULT CWB2MainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_IDLEUPDATECMDUI) {
        UpdateFrameTitle();
        if (auto* view = dynamic_cast<CWB2View*>(GetActivePageView()))
            SetStatusZoom(view->GetZoomFactor());
        if (CWB2ChildFrame* child = GetActiveChildFrame())
            child->RefreshPageList();
        m_toolBars->OnIdleUpdate();
        if (m_docking)
            m_docking->Follow();
    }
    // Floating panels hide while the main window is minimised.
    if (message == WM_SIZE)
        if (CWB2ChildFrame* child = GetActiveChildFrame())
            child->OnMainFrameMinimized(wParam == SIZE_MINIMIZED);
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

void CWB2MainFrame::OnTimer(UINT_PTR id)
{
    if (id != kSecondTimer)
        return;
    if (m_tickCounter++ % 5 == 0 && m_boardInUse) {
        m_boardInUse = false;
        if (!m_screenSaver) {
            m_screenSaver = std::make_unique<kavro::CScreenSaverCloser>();
            // Told once and not waited for: the board is in use.
            m_screenSaver->SetUnavailableHandler([this](const QString& why) {
                CMessageBox::ShowNotice(this,
                    CString(u"A screen saver cannot be ended when the board is used: ")
                        + CString(why.toStdU16String()));
            });
        }
        m_screenSaver->CloseScreenSaver();
    }
    if (CWBDoc* doc = GetActiveDoc())
        SetStatusDurationText(doc->Meeting().GetDurationText());
    else
        SetStatusDurationText(CString());
}

void CWB2MainFrame::OnClose()
{
    // A recording, or a recorder dialog, may keep the program open.
    if (m_recorder && !m_recorder->Close())
        return;
    if (IsIconic())
        ShowWindow(SW_RESTORE);
    // The document may refuse through its save question.
    CWBDoc* doc = GetActiveDoc();
    if (doc && !doc->CanCloseFrame())
        return;
    if (IMainFrameApp* app = MainFrameApp(); doc && app && !app->SaveModified(*doc))
        return;
    if (CWB2ChildFrame* child = GetActiveChildFrame())
        child->SetViewMode(CWB2ChildFrame::kNormal);
    CMDIFrameWnd::OnClose();
}

BOOL CWB2MainFrame::OnCopyData(CWnd*, const COPYDATASTRUCT* data)
{
    if (!data)
        return FALSE;
    if (data->dwData == kCopyDataOpenDocument) {
        CString path = PathFromCopyData(data);
        if (IMainFrameApp* app = MainFrameApp(); app && !path.IsEmpty())
            app->OpenDocumentFromFrame(path);
        return TRUE;
    }
    if (data->dwData == kCopyDataJoinMeeting) {
        // Not while a modal dialog is up: the join would open over it.
        if (!IsHeldByModalDialog())
            PostMessage(WM_COMMAND, MAKEWPARAM(kJoinLeaveMeetingCommand, 0), 0);
        return TRUE;
    }
    return FALSE;
}

void CWB2MainFrame::OnDropFiles(const std::vector<CString>& paths)
{
    // One document at a time: the first dropped file is opened.
    if (IMainFrameApp* app = MainFrameApp(); app && !paths.empty())
        app->OpenDocumentFromFrame(paths.front());
}

void CWB2MainFrame::ShowMessage(unsigned id, const CString& text)
{
    int error = errno;
    CString shown = text;
    // A failed save says why, and what became of the document.
    if (id == kFailedToSaveMessage && !m_fileBeingSaved.IsEmpty()) {
        CString reason
            = error != 0 ? CString::FromUtf8(std::strerror(error)) : CString(u"the file could not be written");
        shown = FormatMessageText(Text(IDS_SAVE_FAILED_REASON), { text, m_fileBeingSaved, reason });
    }
    AfxMessageBox(shown, MB_OK | MB_ICONWARNING);
}

CString CWB2MainFrame::SubstituteProductNames(const CString& text) const
{
    return CString(WithProductNames(ToQString(text), OemInfo()).toStdU16String());
}

bool CWB2MainFrame::ChooseImageOrDocumentFile(CString& path)
{
    IMainFrameApp* app = MainFrameApp();
    return app && app->ChooseImageOrDocumentFile(path);
}

bool CWB2MainFrame::SaveDocument()
{
    CWBDoc* doc = GetActiveDoc();
    IMainFrameApp* app = MainFrameApp();
    return doc && app && app->SaveDocument(*doc);
}

bool CWB2MainFrame::AskYesNo(unsigned id, const CString& text)
{
    if (text.IsEmpty()) {
        // The document's own start-over question: the usual save question.
        CWBDoc* doc = GetActiveDoc();
        IMainFrameApp* app = MainFrameApp();
        return !doc || !app || app->SaveModified(*doc);
    }
    // Where Yes cannot be taken back (pages deleted, secrets sent in clear text), Enter answers No.
    const bool risky = id == kIdsDeletePage || id == kIdsDeleteAllPages || id == kIdsDeleteSelectedPages
        || id == kavro::meetings::IDS_ARCHIVE_SECRET_IN_CLEAR;
    return AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION | (risky ? MB_DEFBUTTON2 : MB_DEFBUTTON1)) == IDYES;
}

bool CWB2MainFrame::AskYesNoCaptioned(unsigned, const CString& text, const CString& caption)
{
    return CMessageBox::Show(this, text, MB_YESNO | MB_ICONQUESTION, caption) == IDYES;
}

bool CWB2MainFrame::AskOkCancel(unsigned, const CString& text)
{
    return AfxMessageBox(text, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void CWB2MainFrame::OnCurrentPageChanged(int pageNumber, int pageCount)
{
    if (CWB2ChildFrame* child = GetActiveChildFrame())
        child->OnCurrentPageChanged();
    ShowBarsForPage(pageNumber == CWBDoc::kMasterPageId);
    if (pageNumber == CWBDoc::kMasterPageId) {
        SetStatusPageText(Text(IDS_MASTER_PAGE_INDICATOR));
        return;
    }
    CString number, count;
    number.Format(u"%d", pageNumber);
    count.Format(u"%d", pageCount);
    SetStatusPageText(pageCount > 0 ? FormatMessageText(Text(IDS_PAGE_INDICATOR), { number, count }) : CString());
}

void CWB2MainFrame::ShowBarsForPage(bool master)
{
    // The master page has its own bar in place of the main toolbar (none in full screen, where
    // the main toolbar comes back only if it was up), and is shown as a page alone.
    if (m_toolBars) {
        if (QToolBar* main = m_toolBars->Main().GetToolBar()) {
            const bool shown = !master && (!IsFullScreen() || !main->isHidden());
            if (shown == main->isHidden())
                main->setVisible(shown);
        }
        m_toolBars->MasterPage().Show(master && !IsFullScreen());
    }
    CWB2ChildFrame* child = GetActiveChildFrame();
    if (!child)
        return;
    if (master && m_viewModeBeforeMaster < 0) {
        m_viewModeBeforeMaster = child->GetViewMode();
        child->SetViewMode(CWB2ChildFrame::kPage);
    } else if (!master && m_viewModeBeforeMaster >= 0) {
        child->SetViewMode(std::exchange(m_viewModeBeforeMaster, -1));
    }
}

int CWB2MainFrame::GetObjectSelectionDistance() const
{
    int distance = 70;
    if (IMainFrameApp* app = MainFrameApp())
        app->ReadIntSetting(kFrameSettings, u"ObjectSelectionDistance", distance);
    return distance >= 20 && distance <= 400 ? distance : 70;
}

void CWB2MainFrame::SaveBoardRectSettings(int width, int height)
{
    if (IMainFrameApp* app = MainFrameApp()) {
        app->WriteIntSetting(u"Board Options", u"CurrentUpperLeftX", 0);
        app->WriteIntSetting(u"Board Options", u"CurrentUpperLeftY", 0);
        app->WriteIntSetting(u"Board Options", u"CurrentLowerRightX", width);
        app->WriteIntSetting(u"Board Options", u"CurrentLowerRightY", height);
    }
}

void CWB2MainFrame::ShowRecorderHelp(int topic)
{
    // The recorder's pages are a part of the program's help book.
    if (IMainFrameApp* app = MainFrameApp())
        app->ShowHelpPage(CString((
            QString::fromLatin1(kavro::recorder::kRecorderHelpFolder) + u'/' + kavro::recorder::RecorderHelpPage(topic))
                                      .toStdU16String()));
}

bool CWB2MainFrame::GetFrameShape(int& width, int& height)
{
    const CWBDoc* doc = GetActiveDoc();
    const CPage* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page || page->GetWidth(true) <= 0 || page->GetHeight(true) <= 0)
        return false;
    width = page->GetWidth(true);
    height = page->GetHeight(true);
    return true;
}

bool CWB2MainFrame::GetFrameImage(std::uint32_t* bits, int width, int height)
{
    // On the recorder's frame thread: the page is drawn on the interface thread for this frame.
    return m_pageFrames && m_pageFrames->Take(bits, width, height);
}

CString CWB2MainFrame::GetCreatorString() const
{
    // The name stays the same whatever the program is called on the screen: readers tell this
    // program's files by it.
    return CString(kThisProgramLineName) + u" ver 1.0.0.0";
}
