#include "capture/meetings/dialogs/UsersFrameWnd.h"

#include "capture/meetings/MeetingStrings.h"

#include <QAction>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace kavro::meetings;

CUsersFrameWnd::CUsersFrameWnd(IParticipantsSource& source, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , m_source(source)
    , m_view(new CWB2UsersView(source))
{
    setWindowTitle(caption);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("IDR_USERS_TOOLBAR"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_synchronise = new QAction(QString::fromStdU16String(LoadMeetingString(IDS_SYNCHRONIZE_ALL)), this);
    m_synchronise->setObjectName(QStringLiteral("ID_%1").arg(kCmdSynchronise));
    m_synchronise->setProperty("controlId", unsigned(kCmdSynchronise));
    m_synchronise->setCheckable(true);
    m_synchronise->setIconText(QStringLiteral("Synchronize"));
    toolbar->addAction(m_view->Action(kCmdSetRight));
    toolbar->addAction(m_view->Action(kCmdDismiss));
    toolbar->addAction(m_synchronise);
    connect(m_synchronise, &QAction::triggered, this, [this] {
        if (m_source.IsHost() && m_source.InMeeting())
            m_source.ToggleSynchronisation();
        Refresh();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(toolbar);
    layout->addWidget(m_view);
    resize(560, 480);

    // The synchronise button follows whenever the view's commands do.
    connect(m_view, &CWB2UsersView::CommandsUpdated, this, &CUsersFrameWnd::UpdateSynchronise);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        if (isVisible())
            Refresh();
    });
    timer->start(300);
    UpdateSynchronise();
}

CUsersFrameWnd::~CUsersFrameWnd() = default;

void CUsersFrameWnd::Refresh() { m_view->Refresh(); }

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
