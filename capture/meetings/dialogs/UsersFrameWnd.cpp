#include "capture/meetings/dialogs/UsersFrameWnd.h"

#include "capture/meetings/MeetingStrings.h"

#include <QAction>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

using namespace kavro::meetings;

CUsersFrameWnd::CUsersFrameWnd(IParticipantsSource& source, const QString& caption)
    : CFloatingPanelFrameWnd(QSize(442, 270), kPanelKind, CString(u"UsersWindowPos"))
    , m_source(source)
    , m_caption(caption)
    , m_view(new CWB2UsersView(source))
{
    // Beside the document window on the left, low; the layers panel goes on the right, high.
    SetFirstPlaceBeside(Qt::BottomLeftCorner);
    m_view->setObjectName(QStringLiteral("participantsView"));
    m_synchronise = new QAction(QString::fromStdU16String(LoadMeetingString(IDS_SYNCHRONIZE_ALL)), m_life.get());
    m_synchronise->setObjectName(QStringLiteral("ID_%1").arg(kCmdSynchronise));
    m_synchronise->setProperty("controlId", unsigned(kCmdSynchronise));
    m_synchronise->setCheckable(true);
    m_synchronise->setIconText(QStringLiteral("Synchronize"));
    QObject::connect(m_synchronise, &QAction::triggered, m_life.get(), [this] {
        if (m_source.IsHost() && m_source.InMeeting())
            m_source.ToggleSynchronisation();
        Refresh();
    });

    // The synchronise button follows whenever the view's commands do.
    QObject::connect(m_view, &CWB2UsersView::CommandsUpdated, m_life.get(), [this] { UpdateSynchronise(); });
    auto* timer = new QTimer(m_life.get());
    QObject::connect(timer, &QTimer::timeout, m_life.get(), [this] {
        if (m_view && m_view->isVisible())
            Refresh();
    });
    timer->start(300);
    UpdateSynchronise();
}

CUsersFrameWnd::~CUsersFrameWnd()
{
    // A view no host took in, or that shows in the frame, goes with the frame.
    if (m_view && (!m_view->parentWidget() || m_view->parentWidget() == Widget()))
        delete m_view.data();
}

bool CUsersFrameWnd::CreateFrame(QWidget* owner, SSettings settings)
{
    // The smallest size shows two rows of the list: a first showing opens roomier, with the chat's
    // labels whole and several participants in view.
    if (!CreateAtStoredPlace(owner, CString(m_caption.toStdU16String()), QSize(600, 480), std::move(settings)))
        return false;
    Widget()->setObjectName(QStringLiteral("UsersWindowPos"));
    return true;
}

void CUsersFrameWnd::CreateToolbarButtons()
{
    QToolBar* bar = ToolBar();
    if (!bar || !m_view)
        return;
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(m_view->Action(kCmdSetRight));
    bar->addAction(m_view->Action(kCmdDismiss));
    bar->addAction(m_synchronise);
}

void CUsersFrameWnd::OnPanelShown() { Refresh(); }

void CUsersFrameWnd::Refresh()
{
    if (caption && Widget()) {
        const QString title = caption();
        if (Widget()->windowTitle() != title)
            Widget()->setWindowTitle(title);
    }
    if (m_view)
        m_view->Refresh();
}

QAction* CUsersFrameWnd::Action(unsigned command) const
{
    return command == kCmdSynchronise ? m_synchronise : m_view->Action(command);
}

void CUsersFrameWnd::UpdateSynchronise()
{
    const bool hosting = m_source.IsHost() && m_source.InMeeting();
    m_synchronise->setEnabled(hosting && !m_source.IsPlaying());
    m_synchronise->setChecked(hosting && m_source.IsSynchronised());
}
