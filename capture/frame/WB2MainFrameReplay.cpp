// CWB2MainFrame: the replay bar. The frame makes it the first time it is shown, forwards what
// the bar reports to the active document, and shows what the document reports back: the
// slider's range and position, the play/stop look, and whether the choices may change.

#include "capture/document/DocumentReplay.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/BarDocking.h"
#include "capture/frame/PlayDialogBar.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/model/Page.h"
#include "platform/ui/CmdUI.h"

#include <QMainWindow>
#include <QTimer>

#include <cmath>

namespace {

// Ties together the replay menu commands, the replay bar and the active document's replay. A menu
// command changes the document first and then copies the result to the bar, while the bar's own
// controls reach the same replay through CPlayBarLink. The bar is null until EnsurePlayBar makes
// it, so code that writes to it tests m_playBar first. The active document is looked up on each
// call and may be null, so a change of document needs no new wiring. While the bar shows, a timer
// keeps its buttons in step with the commands' update handlers.
constexpr UINT kShowPlayBarCommand = 1653;
constexpr UINT kReplayLoopCommand = 1744;

// Passed through the frame's command routing in place of a menu item, to learn whether a command
// is enabled. It keeps only the last Enable call and drops check marks and texts. It starts as
// false, so a command whose update handler never calls Enable reads as disabled.
class CEnableProbe : public CCmdUI {
public:
    explicit CEnableProbe(UINT id)
        : CCmdUI(id)
    {
    }
    void Enable(BOOL on) override { enabled = on; }
    void SetCheck(int) override { }
    void SetText(const CString&) override { }
    bool enabled = false;
};

} // namespace

// What the bar reports goes to whichever document is active at the time.
class CWB2MainFrame::CPlayBarLink : public IPlayDialogBarCallbackInterface {
public:
    explicit CPlayBarLink(CWB2MainFrame& frame)
        : m_frame(frame)
    {
    }
    void Seek(int position) override
    {
        if (CWBDoc* doc = m_frame.GetActiveDoc())
            doc->Replay().SetPosition(position);
    }
    void SetSpeed(double factor) override
    {
        if (CWBDoc* doc = m_frame.GetActiveDoc())
            doc->Replay().SetSpeed(factor);
    }
    void SetAllPages(bool allPages) override
    {
        if (CWBDoc* doc = m_frame.GetActiveDoc())
            doc->Replay().SetAllPages(allPages);
    }
    void SetLoop(bool loop) override
    {
        if (CWBDoc* doc = m_frame.GetActiveDoc())
            doc->Replay().SetLoop(loop);
    }
    // Replay is paused while the slider is held, and OnEndTrack must follow to let it run on.
    void OnBeginTrack() override
    {
        if (CWBDoc* doc = m_frame.GetActiveDoc())
            doc->Replay().SetPaused(true);
    }
    void OnEndTrack() override
    {
        if (CWBDoc* doc = m_frame.GetActiveDoc())
            doc->Replay().SetPaused(false);
    }

private:
    CWB2MainFrame& m_frame;
};

bool CWB2MainFrame::MapReplayCommands()
{
    // The menu's forms of the bar's speed list and its Loop box.
    struct SSpeed {
        UINT command;
        double factor;
    };
    // The ids do not follow the order of the speeds: 1750 is half speed, while 1745 to 1748 run
    // from 1 to 8.
    static constexpr SSpeed kSpeedCommands[]
        = { { 1750, 0.5 }, { 1745, 1.0 }, { 1746, 2.0 }, { 1747, 4.0 }, { 1748, 8.0 } };
    for (const SSpeed& speed : kSpeedCommands) {
        MapCommand(speed.command, [this, speed] {
            if (CWBDoc* doc = GetActiveDoc()) {
                doc->Replay().SetSpeed(speed.factor);
                if (m_playBar)
                    m_playBar->SetSpeedSelection(speed.factor);
            }
        });
        MapUpdateCommandUI(speed.command, [this, speed](CCmdUI* ui) {
            CWBDoc* doc = GetActiveDoc();
            ui->Enable(doc != nullptr);
            // Compares with a tolerance because the factors are doubles. The listed speeds lie at
            // least 0.5 apart, so 0.01 can never check two items at once.
            ui->SetCheck(doc && std::abs(doc->Replay().GetSpeed() - speed.factor) < 0.01);
        });
    }
    MapCommand(kReplayLoopCommand, [this] {
        if (CWBDoc* doc = GetActiveDoc()) {
            doc->Replay().SetLoop(!doc->Replay().IsLoop());
            // Read back from the document rather than assumed, so the box shows the state the
            // replay really has.
            if (m_playBar)
                m_playBar->SetLoopCheck(doc->Replay().IsLoop());
        }
    });
    MapUpdateCommandUI(kReplayLoopCommand, [this](CCmdUI* ui) {
        CWBDoc* doc = GetActiveDoc();
        ui->Enable(doc != nullptr);
        ui->SetCheck(doc && doc->Replay().IsLoop());
    });
    // A bar not made yet counts as hidden, so the first use of the command makes and shows it.
    MapCommand(kShowPlayBarCommand, [this] { ShowPlayBar(!m_playBar || m_playBar->isHidden()); });
    MapUpdateCommandUI(
        kShowPlayBarCommand, [this](CCmdUI* ui) { ui->SetCheck(m_playBar && !m_playBar->isHidden() ? 1 : 0); });
    MapCommand(CWBDoc::kCmdReplayAllPages, [this] {
        CWBDoc* doc = GetActiveDoc();
        if (!doc)
            return;
        doc->Replay().SetAllPages(!doc->Replay().IsAllPages());
        if (m_playBar)
            m_playBar->SetAllPagesCheck(doc->Replay().IsAllPages());
    });
    MapUpdateCommandUI(CWBDoc::kCmdReplayAllPages, [this](CCmdUI* ui) {
        const CWBDoc* doc = GetActiveDoc();
        // Whether all pages are replayed cannot be switched while a replay runs or in a meeting
        // joined to others.
        ui->Enable(doc && !doc->Replay().IsPlaying() && !doc->IsJoinedToOthersMeeting());
        ui->SetCheck(doc && doc->Replay().IsAllPages() ? 1 : 0);
    });
    return true;
}

// Makes the bar on the first call and returns the same one afterwards. Returns null when the
// frame's widget is not a QMainWindow, and callers must allow for that.
CPlayDialogBar* CWB2MainFrame::EnsurePlayBar()
{
    if (m_playBar)
        return m_playBar;
    auto* window = qobject_cast<QMainWindow*>(GetWidget());
    if (!window)
        return nullptr;
    // The bar gets only a plain pointer to the link; m_playBarLink is the sole lasting owner, and
    // the timer's weak pointer relies on that to notice when the frame has gone.
    m_playBarLink = std::make_shared<CPlayBarLink>(*this);
    m_playBar = new CPlayDialogBar(window, [this](UINT id) { OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); });
    m_playBar->SetCallback(m_playBarLink.get());
    m_playBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    m_playBar->hide();
    // The replay bar belongs to the tools' band, where a person may dock it; it floats where it
    // was left.
    if (m_docking) {
        m_docking->AddBandBar(m_playBar);
        m_docking->FloatPlayBar();
    } else {
        window->addToolBar(Qt::TopToolBarArea, m_playBar);
    }
    // The buttons follow the document's rules for its replay commands.
    auto* refresh = new QTimer(m_playBar);
    // Four times a second; RefreshPlayBar returns at once while the bar is hidden.
    refresh->setInterval(250);
    // The bar may outlive the frame object (its window goes later): the link dies with the frame.
    QObject::connect(refresh, &QTimer::timeout, m_playBar, [this, alive = std::weak_ptr<CPlayBarLink>(m_playBarLink)] {
        if (!alive.expired())
            RefreshPlayBar();
    });
    refresh->start();
    return m_playBar;
}

void CWB2MainFrame::ShowPlayBar(bool show)
{
    if (!EnsurePlayBar())
        return;
    if (show) {
        if (CWBDoc* doc = GetActiveDoc()) {
            m_playBar->SetSpeedSelection(doc->Replay().GetSpeed());
            m_playBar->SetAllPagesCheck(doc->Replay().IsAllPages());
            m_playBar->SetLoopCheck(doc->Replay().IsLoop());
            // The argument means stopped, hence the negation: a running replay passes false.
            m_playBar->SetPlayButtonState(!doc->Replay().IsPlaying());
            // SetReplayRange drops whatever is reported before the bar exists, so the current page
            // is asked to report its range again.
            if (CPage* page = doc->GetCurrentPage())
                page->Replay().NotifyRange();
        }
        RefreshPlayBar();
    }
    m_playBar->setVisible(show);
    StoreToolbarBit(kToolbarReplayBit, show);
}

void CWB2MainFrame::RefreshPlayBar()
{
    if (!m_playBar || m_playBar->isHidden())
        return;
    // For each button id the bar asks about, the command's own update handler is run against a
    // fresh probe, so the button and the menu item follow one rule.
    m_playBar->UpdateButtons([this](UINT id) {
        CEnableProbe probe(id);
        OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &probe, nullptr);
        return probe.enabled;
    });
    const CWBDoc* doc = GetActiveDoc();
    const bool free = doc && !doc->IsJoinedToOthersMeeting();
    m_playBar->EnableSpeedCombo(free);
    m_playBar->EnableLoopCheck(free);
}

void CWB2MainFrame::SetReplayRange(int pageId, int lowest, int highest, int current)
{
    CWBDoc* doc = GetActiveDoc();
    // Pages other than the current one may report too: with page id 3 current, a range for page id
    // 5 is ignored and the slider stays as it is.
    if (!m_playBar || !doc || doc->GetCurrentPageId() != pageId)
        return;
    m_playBar->SetRange(lowest, highest, current);
}

void CWB2MainFrame::SetPlayButtonState(bool stopped)
{
    if (m_playBar)
        m_playBar->SetPlayButtonState(stopped);
}

// Affects only the all-pages box; the speed list and the Loop box are set by RefreshPlayBar.
void CWB2MainFrame::EnablePlayBar(bool enable)
{
    if (m_playBar)
        m_playBar->EnableAllPagesCheck(enable);
}
