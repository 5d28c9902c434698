/*
 * Hosts one docked window in a bordered area, normally the page view, and moves side panels
 * between that area, hidden and their own floating frames. Parallel arrays indexed by panel kind
 * hold the panel widgets, their frames and whether each one floats, and ShowPanel is where the
 * floating state changes. SwitchDockedWindow swaps the docked window and Layout sizes it to the
 * area. Document hints arrive through OnUpdate and OnPanelHint and end in these same methods.
 * CreateHost has to run before panels are installed, because they become children of its widget.
 */
#include "capture/frame/WB2BgrView.h"

#include "capture/document/DocumentMeeting.h"
#include "capture/document/WBDoc.h"
#include "capture/resources/Resource.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/StringTable.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>

using namespace tavrin_res;

namespace {

struct SPanelFrame {
    // Index into m_panels, m_frames and m_shown, so it must stay below kPanelKinds.
    int kind;
    // Names the setting the stored rectangle is read from, and serves as the frame widget's object
    // name too.
    const char16_t* positionSetting;
    QSize size;
    const char16_t* caption; // %1 the program, %2 the document's title
};
// The frames the host makes itself; the document window gives it the others' (InstallPanel).
constexpr SPanelFrame kPanelFrames[] = {
    { CWB2BgrView::kThumbnailsPanel, u"ThumbnailsWindowPos", QSize(253, 183), u"%1 - %2 - Thumbnails" },
};

CString Caption(const char16_t* format, const CString& title)
{
    // The title goes in last, so a "%1" typed in a document title stays as it is. A title of
    // "Plan" gives the program name followed by " - Plan - Thumbnails".
    CString caption(format);
    caption.Replace(u"%1", CStringTable::Instance().Get(IDS_PROGRAM_NAME));
    caption.Replace(u"%2", title);
    return caption;
}

} // namespace

CString CWB2BgrView::ParticipantsCaption(const CString& title) { return Caption(u"%1 - %2 - Participants", title); }

CWB2BgrView::CWB2BgrView(CWBDoc& document)
    : m_document(document)
{
}

CWB2BgrView::~CWB2BgrView()
{
    // Frames go before panels. The panels are held by QPointer, so one already destroyed with its
    // frame or the host reads as null here and deleting it does nothing.
    for (auto& frame : m_frames)
        frame.reset();
    for (auto& panel : m_panels)
        delete panel.data();
}

QWidget* CWB2BgrView::CreateWidget(QWidget* parent)
{
    // The sunken border around the docked window.
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(2);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Button);
    return frame;
}

bool CWB2BgrView::CreateHost(CWnd* parent, CView* pageView, const CFloatingPanelFrameWnd::SSettings& settings)
{
    if (!CreateEx(0, CString(), CString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), parent, 0xE900))
        return false;
    QWidget* host = GetWidget();
    host->setObjectName(QStringLiteral("panelHost"));
    if (pageView && pageView->GetWidget()) {
        // Docked directly rather than through SwitchDockedWindow, which would also send the
        // presenter's page request while the window is still being built.
        m_pageView = pageView->GetWidget();
        m_pageViewHandle = pageView->m_hWnd;
        m_pageView->setParent(host);
        m_pageView->show();
        m_docked = m_pageView;
    }

    // The thumbnails slot holds a second page list.
    m_pageList = new QListWidget(host);
    m_pageList->setObjectName(QStringLiteral("panelPageList"));
    m_pageList->hide();
    QObject::connect(m_pageList, &QListWidget::currentRowChanged, [this](int row) {
        // Row -1 means no current row, and a row equal to the document's page is only an echo of
        // it; neither may start a page change.
        if (row >= 0 && row != m_document.GetCurrentPageIndex() && row < m_document.GetPageCount())
            m_document.GoToPage(row, false, true, false);
    });
    m_panels[kThumbnailsPanel] = m_pageList;

    for (const SPanelFrame& made : kPanelFrames) {
        auto frame = std::make_unique<CFloatingPanelFrameWnd>(made.size, made.kind, CString(made.positionSetting));
        const QRect stored = settings.readString
            ? CFloatingPanelFrameWnd::ParseRect(settings.readString(made.positionSetting), made.size)
            : QRect(QPoint(0, 0), made.size);
        // A frame that can't be created leaves its slot empty: ShowPanel then ignores the kind,
        // though the panel can still be docked.
        if (!frame->Create(host, Caption(made.caption, m_document.GetTitle()), stored, settings))
            continue;
        frame->Widget()->setObjectName(QString::fromStdU16String(made.positionSetting));
        // The close box goes through ShowPanel so that m_shown follows and the panel returns to
        // the host.
        frame->onCloseBox = [this](int kind) { ShowPanel(kind, false, -1, -1); };
        m_frames[size_t(made.kind)] = std::move(frame);
    }
    MapMessage(kShowPanelMessage, [this](WPARAM kind, LPARAM) {
        ShowPanel(int(kind), true, -1, -1);
        return LRESULT(1);
    });
    RefreshPageList();
    Layout();
    return true;
}

CFloatingPanelFrameWnd* CWB2BgrView::GetFrame(int kind) const
{
    return kind >= 0 && kind < kPanelKinds ? m_frames[size_t(kind)].get() : nullptr;
}

void CWB2BgrView::InstallPanel(int kind, QWidget* panel, std::unique_ptr<CFloatingPanelFrameWnd> frame)
{
    // A kind is filled once: a second frame for it is refused. On refusal the passed frame is
    // destroyed on return, while the panel stays with the caller.
    if (kind < 0 || kind >= kPanelKinds || !panel || !frame || m_frames[size_t(kind)])
        return;
    panel->setParent(GetWidget());
    panel->hide();
    m_panels[size_t(kind)] = panel;
    frame->onCloseBox = [this](int closed) { ShowPanel(closed, false, -1, -1); };
    m_frames[size_t(kind)] = std::move(frame);
}

QWidget* CWB2BgrView::GetPanelWindow(int kind) const
{
    return kind >= 0 && kind < kPanelKinds ? m_panels[size_t(kind)].data() : nullptr;
}

bool CWB2BgrView::HasPanelFocus(int kind) const
{
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !IsPanelShown(kind))
        return false;
    // isAncestorOf doesn't count the widget itself, hence the separate equality test. The frame is
    // tested too, so focus on its own controls counts.
    auto within = [focus](const QWidget* part) { return part && (part == focus || part->isAncestorOf(focus)); };
    const CFloatingPanelFrameWnd* frame = GetFrame(kind);
    return within(GetPanelWindow(kind)) || (frame && within(frame->Widget()));
}

// True only while the panel floats; docking it in the host's area leaves m_shown unset.
bool CWB2BgrView::IsPanelShown(int kind) const { return kind >= 0 && kind < kPanelKinds && m_shown[size_t(kind)]; }

void CWB2BgrView::ShowPanel(int kind, bool show, int x, int y)
{
    // Both lookups give null for a kind out of range, which keeps the m_shown indexing below
    // within bounds.
    CFloatingPanelFrameWnd* frame = GetFrame(kind);
    QWidget* panel = GetPanelWindow(kind);
    if (!frame || !panel || !frame->Widget())
        return;
    if (show && m_shown[size_t(kind)]) {
        frame->Widget()->raise();
        return;
    }
    // The frame may refuse either change; m_shown then keeps its old value.
    if (show ? !frame->CanShowPanel() : !frame->CanHidePanel())
        return;
    m_shown[size_t(kind)] = show;
    if (!show) {
        frame->Widget()->hide();
        frame->OnPanelHidden();
        // The frame lets go of the panel before the host takes it back, hidden so that it doesn't
        // cover the docked window.
        frame->SetPanel(nullptr);
        panel->hide();
        panel->setParent(GetWidget());
        return;
    }
    // A panel docked in the host's area leaves it to the page first.
    if (panel == m_docked)
        if (CWnd* frameWindow = GetParent(); frameWindow && frameWindow->GetParent())
            frameWindow->GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(ID_VIEW_PAGE, 0), 0);
    // Still docked if there was no main window to take the command or it didn't switch the area.
    // The panel must leave m_docked before it floats, or Layout would go on resizing it.
    if (panel == m_docked)
        SwitchDockedWindow(m_pageView);
    frame->SetPanel(panel);
    if (kind == kThumbnailsPanel)
        RefreshPageList();
    QWidget* window = frame->Widget();
    if (x != -1 || y != -1) {
        // Kept within the primary screen on the right and at the bottom.
        QRect screen(0, 0, 1024, 768);
        if (QScreen* primary = QGuiApplication::primaryScreen())
            screen = primary->geometry();
        // QRect::right() is the last pixel inside, hence the + 1. On a screen 1024 wide starting
        // at 0, a frame 253 wide asked to x = 900 lands at 1024 - 253 = 771.
        const QSize size = window->frameGeometry().size();
        window->move(std::min(x, screen.right() + 1 - size.width()), std::min(y, screen.bottom() + 1 - size.height()));
    } else {
        frame->PlaceForShow();
    }
    window->show();
    window->raise();
    frame->OnPanelShown();
}

void CWB2BgrView::SwitchDockedWindow(QWidget* window)
{
    // Leaving early for the window already docked also avoids repeating the page request to the
    // followers.
    if (!window || window == m_docked)
        return;
    if (m_docked)
        m_docked->hide();
    if (window->parentWidget() != GetWidget())
        window->setParent(GetWidget());
    // Layout works on m_docked, so this is set first; showing comes last so the window appears at
    // its final size.
    m_docked = window;
    Layout();
    window->show();
    // A presenter who comes back to the page brings the followers' pages to the front too.
    if (window == m_pageView)
        m_document.Meeting().RequestPresenterPage();
}

bool CWB2BgrView::IsPageViewShown() const { return !m_docked || m_docked == m_pageView; }

void CWB2BgrView::HidePanelsForMinimize(bool minimized)
{
    for (int kind = 0; kind < kPanelKinds; ++kind) {
        if (minimized) {
            // Overwritten on each minimise, so two in a row would lose the record;
            // CWB2ChildFrame::OnMainFrameMinimized filters out repeats.
            m_shownBeforeMinimize[size_t(kind)] = m_shown[size_t(kind)];
            if (m_shown[size_t(kind)])
                ShowPanel(kind, false, -1, -1);
        } else if (std::exchange(m_shownBeforeMinimize[size_t(kind)], false)) {
            ShowPanel(kind, true, -1, -1);
        }
    }
}

void CWB2BgrView::ShowOrDock(int kind)
{
    if (IsPanelShown(kind)) {
        // The panel already floats, so the posted message only raises it, once the current
        // handling is over.
        PostMessage(kShowPanelMessage, WPARAM(kind), 0);
        return;
    }
    if (QWidget* panel = GetPanelWindow(kind)) {
        if (kind == kThumbnailsPanel)
            RefreshPageList();
        SwitchDockedWindow(panel);
    }
}

void CWB2BgrView::OnPanelHint(int argument)
{
    switch (argument) {
    case kThumbnailsArgument:
        ShowOrDock(kThumbnailsPanel);
        break;
    case kParticipantsArgument:
        ShowOrDock(kParticipantsPanel);
        break;
    case kLayersArgument:
        ShowOrDock(kLayersPanel);
        break;
    default:
        // The panel arguments lie above this range, so a page index can't be mistaken for one.
        // Index 0 is the first page; negative values are ignored.
        if (argument >= 0 && argument <= 32667) {
            m_document.GoToPage(argument, false, true, false);
            SwitchDockedWindow(m_pageView);
        }
        break;
    }
}

void CWB2BgrView::SetFullScreen(bool fullScreen)
{
    m_fullScreen = fullScreen;
    if (auto* frame = qobject_cast<QFrame*>(GetWidget()))
        frame->setFrameStyle(fullScreen ? QFrame::NoFrame : (QFrame::Panel | QFrame::Sunken));
    // The border's width counts in contentsRect, so the docked window needs fitting again although
    // the host kept its size.
    Layout();
}

void CWB2BgrView::OnSize(UINT, int, int) { Layout(); }

void CWB2BgrView::Layout()
{
    QWidget* host = GetWidget();
    if (!host || !m_docked)
        return;
    const QRect area = host->contentsRect();
    if (area.isEmpty())
        return;
    // Compared before setGeometry, which would make the sizes equal every time.
    const bool sameSize = m_docked->geometry().size() == area.size();
    m_docked->setGeometry(area);
    // A page of another size fits into the same area anew: the page view is told its size
    // again, as no resize of its window will tell it.
    if (sameSize && m_docked == m_pageView)
        ::SendMessage(m_pageViewHandle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(area.width(), area.height()));
}

void CWB2BgrView::OnUpdate(CView*, LPARAM hint)
{
    switch (static_cast<int>(hint)) {
    case 102:
    case 104:
    case 109:
        Layout();
        break;
    case 105:
        Layout();
        RefreshPageList();
        break;
    default:
        break;
    }
}

void CWB2BgrView::RefreshPageList()
{
    if (!m_pageList)
        return;
    // Without this, clearing and refilling the list would fire currentRowChanged and the handler
    // from CreateHost could turn the document's page.
    QSignalBlocker quiet(m_pageList);
    const int count = m_document.GetPageCount();
    // The labels depend on the count alone, so moved pages need no rebuild. Going from 3 pages to
    // 4 refills the list with "Page 1" to "Page 4".
    if (m_pageList->count() != count) {
        m_pageList->clear();
        for (int i = 1; i <= count; ++i)
            m_pageList->addItem(QStringLiteral("Page %1").arg(i));
    }
    m_pageList->setCurrentRow(m_document.GetCurrentPageIndex());
}

void CWB2BgrView::OnDestroy()
{
    // The frames go with the host; the page view is its document window's.
    for (auto& frame : m_frames)
        frame.reset();
    // Qt deletes children with their parent, so the page view is detached before the host's widget
    // goes. One that has already moved elsewhere keeps its parent.
    if (m_pageView && m_pageView->parentWidget() == GetWidget())
        m_pageView->setParent(nullptr);
    CView::OnDestroy();
}
