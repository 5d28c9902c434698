/*
 * Joins the chat pane and the participant list in one widget and keeps the host's commands in step
 * with both. The widget is itself the chat pane's source: messages and flags pass straight through
 * from the participants source, while the recipients come from the list's selection. A selection
 * change updates only the chat state and the commands, whereas Refresh reads the participants and
 * messages again first. The command handlers change the source and then call Refresh, so the
 * display follows what the source reports and not what was clicked.
 */
#include "capture/meetings/dialogs/UsersView.h"

#include "capture/meetings/MeetingStrings.h"

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

using namespace kavro::meetings;

namespace {

QString UsersViewText(int id) { return QString::fromStdU16String(LoadMeetingString(id)); }

// Menu texts carry their mnemonic; the toolbar shows the same without it.
QString WithoutMnemonic(QString text) { return text.remove(u'&'); }

} // namespace

// Members are initialised in the order the class declares them, so m_source and m_list are already
// set when the chat pane receives this object as its source.
CWB2UsersView::CWB2UsersView(IParticipantsSource& source, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_list(new CWB2UsersListView)
    , m_chat(new CWB2UsersMsgView(*this))
{
    // The command id goes into the object name, so 1649 gives "ID_1649", and into the controlId
    // property, by which Action() finds the action again.
    const auto make = [this](unsigned id, const QString& text) {
        auto* action = new QAction(text, this);
        action->setObjectName(QStringLiteral("ID_%1").arg(id));
        action->setProperty("controlId", id);
        return action;
    };
    m_setRight = make(kCmdSetRight, UsersViewText(IDS_SET_VIEW_ONLY));
    m_dismiss = make(kCmdDismiss, UsersViewText(IDS_DISMISS));
    m_allowAnnotations = make(kCmdAllowAnnotations, UsersViewText(IDS_ALLOW_ANNOTATIONS));
    m_allowAnnotations->setCheckable(true);
    m_information = make(kCmdParticipantInfo, UsersViewText(IDS_PARTICIPANT_INFORMATION));
    connect(m_setRight, &QAction::triggered, this, &CWB2UsersView::OnSetRight);
    connect(m_dismiss, &QAction::triggered, this, &CWB2UsersView::OnDismiss);
    connect(m_allowAnnotations, &QAction::triggered, this, &CWB2UsersView::OnAllowAnnotations);
    connect(m_information, &QAction::triggered, this, &CWB2UsersView::ShowParticipantInformation);

    // The chat sits above the list, 60 per cent of the height.
    auto* split = new QSplitter(Qt::Vertical, this);
    // Both panes were created without a parent; adding them makes the splitter their owner. The
    // order counts: index 0 is the chat in the stretch factors and in the sizes below.
    split->addWidget(m_chat);
    split->addWidget(m_list);
    split->setStretchFactor(0, 6);
    split->setStretchFactor(1, 4);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    // A collapsed chat leaves its room to the list, and gets it back as it was.
    connect(m_chat, &CWB2UsersMsgView::CollapsedChanged, this, [this, split](bool collapsed) {
        QList<int> sizes = split->sizes();
        if (sizes.size() != 2)
            return;
        const int total = sizes[0] + sizes[1];
        if (collapsed) {
            // Kept before the split is squeezed, because sizes() would afterwards return the
            // collapsed heights. With 300 and 200 and a caption of 24, the split becomes 24 and
            // 476, and expanding brings back 300 and 200.
            m_chatSizes = sizes;
            split->setSizes({ m_chat->CaptionHeight(), std::max(0, total - m_chat->CaptionHeight()) });
        } else if (m_chatSizes.size() == 2) {
            split->setSizes(m_chatSizes);
        }
    });

    connect(m_list, &CWB2UsersListView::SelectionChanged, this, [this] {
        m_chat->UpdateChatState();
        UpdateCommands();
    });
    connect(m_list, &CWB2UsersListView::ContextMenuRequested, this, [this](const QPoint& at) {
        // Brought up to date first, so the menu shows the texts and states of this moment even if
        // the source changed since the last refresh.
        UpdateCommands();
        // The menu lives only while exec() blocks. The actions belong to the view, so they outlast
        // it.
        QMenu menu(this);
        menu.addAction(m_information);
        menu.addAction(m_dismiss);
        menu.addAction(m_allowAnnotations);
        menu.exec(at);
    });
    // Must come last: it uses the list, the chat and all four actions.
    Refresh();
}

CWB2UsersView::~CWB2UsersView() = default;

void CWB2UsersView::Refresh()
{
    // The list is filled first, because the chat's recipients and the command states are worked
    // out from its rows.
    m_list->SetParticipants(m_source.Participants(), m_source.InMeeting());
    // The messages are compared by count alone, so a refresh for another reason does not render
    // the chat again.
    if (m_source.ChatMessages().size() != m_chatShown) {
        m_chatShown = m_source.ChatMessages().size();
        m_chat->RenderMessages();
    }
    m_chat->UpdateChatState();
    UpdateCommands();
}

QAction* CWB2UsersView::Action(unsigned command) const
{
    for (QAction* action : { m_setRight, m_dismiss, m_allowAnnotations, m_information })
        if (action->property("controlId").toUInt() == command)
            return action;
    return nullptr;
}

void CWB2UsersView::UpdateCommands()
{
    const bool hosting = m_source.IsHost() && m_source.InMeeting();
    const SUserCommands commands
        = CommandsFor(m_list->Participants(), m_list->SelectedUsers(), hosting, m_source.IsPlaying());
    // The toolbar keeps its short labels; the texts of the moment show as tips and in menus.
    m_setRight->setText(commands.rightText);
    // Without an icon text of its own, an action derives it from its text, and the toolbar label
    // would change with the selection.
    m_setRight->setIconText(QStringLiteral("Set View Only/May Annotate"));
    m_setRight->setToolTip(WithoutMnemonic(commands.rightText));
    m_setRight->setEnabled(commands.rightEnabled);
    m_dismiss->setText(commands.dismissText);
    m_dismiss->setIconText(QStringLiteral("Dismiss participant(s)"));
    m_dismiss->setToolTip(WithoutMnemonic(commands.dismissText));
    m_dismiss->setEnabled(commands.dismissEnabled);
    m_allowAnnotations->setEnabled(hosting && !m_source.IsPlaying());
    // The check mark is the reverse of the lock. setChecked() does not emit triggered, so this
    // cannot call OnAllowAnnotations again.
    m_allowAnnotations->setChecked(!m_source.IsLockedForAll());
    m_information->setEnabled(CanShowParticipantInformation());
    emit CommandsUpdated();
}

void CWB2UsersView::OnSetRight()
{
    // Worked out anew from the current rows and selection, as the source may have changed since
    // the action was last enabled.
    const SUserCommands commands = CommandsFor(m_list->Participants(), m_list->SelectedUsers(),
        m_source.IsHost() && m_source.InMeeting(), m_source.IsPlaying());
    if (!commands.rightEnabled)
        return;
    for (std::uint16_t id : commands.others)
        m_source.SetAnnotationRight(id, !commands.makeViewOnly);
    Refresh();
}

void CWB2UsersView::OnDismiss()
{
    const SUserCommands commands = CommandsFor(
        m_list->Participants(), m_list->SelectedUsers(), m_source.IsHost() && m_source.InMeeting(), false);
    if (!commands.dismissEnabled)
        return;
    // The list works with 16-bit ids and Dismiss takes 32-bit ones, so the vector is built anew
    // from the range.
    m_source.Dismiss(std::vector<std::uint32_t>(commands.others.begin(), commands.others.end()));
    Refresh();
}

void CWB2UsersView::OnAllowAnnotations()
{
    if (!m_source.IsHost() || !m_source.InMeeting() || m_source.IsPlaying())
        return;
    // The lock state serves as the new right: locked now (true) means allow for all, not locked
    // (false) means lock for all. The check mark that the click turned is not read; Refresh sets
    // it from the source.
    m_source.SetAnnotationForAll(m_source.IsLockedForAll());
    Refresh();
}

bool CWB2UsersView::CanShowParticipantInformation() const { return m_list->SelectedUsers().size() == 1; }

bool CWB2UsersView::ShowParticipantInformation()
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
        // Only one information dialog stays open. m_info is a QPointer, so it is null again once a
        // closed dialog has been deleted.
        if (m_info)
            m_info->close();
        // Window-modal and deleted when closed; a look-up still running then loses its answer.
        m_info = new CUserInfoDlg(info, m_source.InMeeting(), this, m_resolver);
        m_info->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so true means that the dialog was shown, not that it has been
        // closed.
        m_info->open();
        return true;
    }
    // Reached when the selected id is no longer among the list's participants.
    return false;
}

const std::vector<SChatMessage>& CWB2UsersView::ChatMessages() const { return m_source.ChatMessages(); }

bool CWB2UsersView::InMeeting() const { return m_source.InMeeting(); }

bool CWB2UsersView::IsHost() const { return m_source.IsHost(); }

bool CWB2UsersView::ChatDisabled() const { return m_source.ChatDisabled(); }

// Keeps the order of the selection and drops the own user as well as ids without a row, so the
// result can be empty although something is selected.
std::vector<std::uint16_t> CWB2UsersView::SelectedParticipants() const
{
    std::vector<std::uint16_t> others;
    for (std::uint16_t id : m_list->SelectedUsers())
        for (const SUserListEntry& entry : m_list->Participants())
            if (entry.row.userId == id && !entry.own)
                others.push_back(id);
    return others;
}

void CWB2UsersView::SendChat(const QString& text, bool toAll, bool priority, const std::vector<std::uint16_t>& ids)
{
    m_source.SendChat(text, toAll, priority, ids);
    Refresh();
}

void CWB2UsersView::SetChatDisabled(bool disabled) { m_source.SetChatDisabled(disabled); }

void CWB2UsersView::ClearChat() { m_source.ClearChat(); }
