#include "capture/meetings/dialogs/UsersFrameWnd.h"

#include "capture/meetings/MeetingStrings.h"

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace kavro::meetings;

namespace {

QString UsersFrameText(int id) { return QString::fromStdU16String(LoadMeetingString(id)); }

// Menu texts carry their mnemonic; the toolbar shows the same without it.
QString Plain(QString text) { return text.remove(u'&'); }

} // namespace

CUsersFrameWnd::CUsersFrameWnd(IParticipantsSource& source, const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , m_source(source)
    , m_list(new CWB2UsersListView)
    , m_chat(new CWB2UsersMsgView(*this))
{
    setWindowTitle(caption);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("IDR_USERS_TOOLBAR"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto make = [this](unsigned id, const QString& text) {
        auto* action = new QAction(text, this);
        action->setObjectName(QStringLiteral("ID_%1").arg(id));
        action->setProperty("controlId", id);
        return action;
    };
    m_setRight = make(kCmdSetRight, UsersFrameText(IDS_SET_VIEW_ONLY));
    m_dismiss = make(kCmdDismiss, UsersFrameText(IDS_DISMISS));
    m_synchronise = make(kCmdSynchronise, UsersFrameText(IDS_SYNCHRONIZE_ALL));
    m_synchronise->setCheckable(true);
    m_synchronise->setIconText(QStringLiteral("Synchronize"));
    m_allowAnnotations = make(kCmdAllowAnnotations, UsersFrameText(IDS_ALLOW_ANNOTATIONS));
    m_allowAnnotations->setCheckable(true);
    m_information = make(kCmdParticipantInfo, UsersFrameText(IDS_PARTICIPANT_INFORMATION));
    toolbar->addAction(m_setRight);
    toolbar->addAction(m_dismiss);
    toolbar->addAction(m_synchronise);
    connect(m_setRight, &QAction::triggered, this, &CUsersFrameWnd::OnSetRight);
    connect(m_dismiss, &QAction::triggered, this, &CUsersFrameWnd::OnDismiss);
    connect(m_synchronise, &QAction::triggered, this, [this] {
        if (m_source.IsHost() && m_source.InMeeting())
            m_source.ToggleSynchronisation();
        Refresh();
    });
    connect(m_allowAnnotations, &QAction::triggered, this, &CUsersFrameWnd::OnAllowAnnotations);
    connect(m_information, &QAction::triggered, this, &CUsersFrameWnd::ShowParticipantInformation);

    // The chat sits above the list, 60 per cent of the height.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_chat);
    split->addWidget(m_list);
    split->setStretchFactor(0, 6);
    split->setStretchFactor(1, 4);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(toolbar);
    layout->addWidget(split);
    resize(560, 480);

    connect(m_list, &CWB2UsersListView::SelectionChanged, this, [this] {
        m_chat->UpdateChatState();
        UpdateCommands();
    });
    connect(m_list, &CWB2UsersListView::ContextMenuRequested, this, [this](const QPoint& at) {
        UpdateCommands();
        QMenu menu(this);
        menu.addAction(m_information);
        menu.addAction(m_dismiss);
        menu.addAction(m_allowAnnotations);
        menu.exec(at);
    });
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        if (isVisible())
            Refresh();
    });
    timer->start(300);
    Refresh();
}

CUsersFrameWnd::~CUsersFrameWnd() = default;

void CUsersFrameWnd::Refresh()
{
    m_list->SetParticipants(m_source.Participants(), m_source.InMeeting());
    if (m_source.ChatMessages().size() != m_chatShown) {
        m_chatShown = m_source.ChatMessages().size();
        m_chat->RenderMessages();
    }
    m_chat->UpdateChatState();
    UpdateCommands();
}

QAction* CUsersFrameWnd::Action(unsigned command) const
{
    for (QAction* action : { m_setRight, m_dismiss, m_synchronise, m_allowAnnotations, m_information })
        if (action->property("controlId").toUInt() == command)
            return action;
    return nullptr;
}

void CUsersFrameWnd::UpdateCommands()
{
    const bool hosting = m_source.IsHost() && m_source.InMeeting();
    const SUserCommands commands
        = CommandsFor(m_list->Participants(), m_list->SelectedUsers(), hosting, m_source.IsPlaying());
    // The toolbar keeps its short labels; the texts of the moment show as tips and in menus.
    m_setRight->setText(commands.rightText);
    m_setRight->setIconText(QStringLiteral("Set View Only/May Annotate"));
    m_setRight->setToolTip(Plain(commands.rightText));
    m_setRight->setEnabled(commands.rightEnabled);
    m_dismiss->setText(commands.dismissText);
    m_dismiss->setIconText(QStringLiteral("Dismiss participant(s)"));
    m_dismiss->setToolTip(Plain(commands.dismissText));
    m_dismiss->setEnabled(commands.dismissEnabled);
    m_synchronise->setEnabled(hosting && !m_source.IsPlaying());
    m_synchronise->setChecked(hosting && m_source.IsSynchronised());
    m_allowAnnotations->setEnabled(hosting && !m_source.IsPlaying());
    m_allowAnnotations->setChecked(!m_source.IsLockedForAll());
    m_information->setEnabled(CanShowParticipantInformation());
}

void CUsersFrameWnd::OnSetRight()
{
    const SUserCommands commands = CommandsFor(m_list->Participants(), m_list->SelectedUsers(),
        m_source.IsHost() && m_source.InMeeting(), m_source.IsPlaying());
    if (!commands.rightEnabled)
        return;
    for (std::uint16_t id : commands.others)
        m_source.SetAnnotationRight(id, !commands.makeViewOnly);
    Refresh();
}

void CUsersFrameWnd::OnDismiss()
{
    const SUserCommands commands = CommandsFor(
        m_list->Participants(), m_list->SelectedUsers(), m_source.IsHost() && m_source.InMeeting(), false);
    if (!commands.dismissEnabled)
        return;
    m_source.Dismiss(std::vector<std::uint32_t>(commands.others.begin(), commands.others.end()));
    Refresh();
}

void CUsersFrameWnd::OnAllowAnnotations()
{
    if (!m_source.IsHost() || !m_source.InMeeting() || m_source.IsPlaying())
        return;
    m_source.SetAnnotationForAll(m_source.IsLockedForAll());
    Refresh();
}

bool CUsersFrameWnd::CanShowParticipantInformation() const { return m_list->SelectedUsers().size() == 1; }

bool CUsersFrameWnd::ShowParticipantInformation()
{
    const std::vector<std::uint16_t> selected = m_list->SelectedUsers();
    if (selected.size() != 1)
        return false;
    for (const SUserListEntry& entry : m_list->Participants()) {
        if (entry.row.userId != selected.front())
            continue;
        SParticipantInfo info;
        info.name = entry.row.name.toStdU16String();
        info.mayAnnotate = entry.row.mayAnnotate;
        info.organizer = entry.organizer;
        info.connectedAt = entry.row.connectedAt;
        info.address = entry.row.address.toStdU16String();
        info.notes = entry.row.notes.toStdU16String();
        if (m_info)
            m_info->close();
        // Window-modal and deleted when closed; a look-up still running then loses its answer.
        m_info = new CUserInfoDlg(info, m_source.InMeeting(), this, m_resolver);
        m_info->setAttribute(Qt::WA_DeleteOnClose);
        m_info->open();
        return true;
    }
    return false;
}

const std::vector<SChatMessage>& CUsersFrameWnd::ChatMessages() const { return m_source.ChatMessages(); }

bool CUsersFrameWnd::InMeeting() const { return m_source.InMeeting(); }

bool CUsersFrameWnd::IsHost() const { return m_source.IsHost(); }

bool CUsersFrameWnd::ChatDisabled() const { return m_source.ChatDisabled(); }

std::vector<std::uint16_t> CUsersFrameWnd::SelectedParticipants() const
{
    std::vector<std::uint16_t> others;
    for (std::uint16_t id : m_list->SelectedUsers())
        for (const SUserListEntry& entry : m_list->Participants())
            if (entry.row.userId == id && !entry.own)
                others.push_back(id);
    return others;
}

void CUsersFrameWnd::SendChat(const QString& text, bool toAll, bool priority, const std::vector<std::uint16_t>& ids)
{
    m_source.SendChat(text, toAll, priority, ids);
    Refresh();
}

void CUsersFrameWnd::SetChatDisabled(bool disabled) { m_source.SetChatDisabled(disabled); }

void CUsersFrameWnd::ClearChat() { m_source.ClearChat(); }
