#include "capture/frame/MeetingDialogs.h"

#include "capture/document/WBDoc.h"
#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/ChatTranscript.h"
#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/ServerList.h"
#include "capture/meetings/dialogs/ArchiveDialogs.h"
#include "capture/meetings/dialogs/ArchiveUploadDialogs.h"
#include "capture/meetings/dialogs/DlgHostMeeting.h"
#include "capture/meetings/dialogs/DlgInitialData.h"
#include "capture/meetings/dialogs/DlgJoinMeeting.h"
#include "capture/meetings/dialogs/DlgServers.h"
#include "capture/meetings/dialogs/UsersFrameWnd.h"

#include <QApplication>
#include <QMessageBox>

namespace net = kavro::meetings;

namespace {

QWidget* DialogParent() { return QApplication::activeWindow(); }

std::u16string BuiltInServerName() { return net::LoadMeetingString(net::IDS_BUILT_IN_SERVER); }

void ShowDialogMessage(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, QApplication::applicationDisplayName(), text);
}

// The participants window's view of a document's meeting.
class CDocParticipantsSource : public net::IParticipantsSource {
public:
    explicit CDocParticipantsSource(CWBDoc& document)
        : m_doc(document)
    {
    }

    std::vector<net::SUserListEntry> Participants() const override
    {
        std::vector<net::SUserListEntry> entries;
        for (const auto& [id, participant] : m_doc.GetParticipants().All()) {
            net::SUserListEntry entry;
            entry.row.userId = id;
            entry.row.name = QString::fromStdU16String(participant.name.str());
            entry.row.mayAnnotate = participant.mayAnnotate || (participant.own && m_doc.IsHosting());
            entry.row.connectedAt = static_cast<std::time_t>(participant.joinTime);
            entry.row.address = QString::fromStdU16String(participant.location.str());
            entry.row.notes = QString::fromStdU16String(participant.comments.str());
            entry.own = participant.own;
            // When this program hosts, its own entry is the organizer's; else the marked one.
            entry.organizer = m_doc.IsHosting() ? participant.own : participant.host;
            entries.push_back(entry);
        }
        return entries;
    }
    bool InMeeting() const override { return m_doc.IsInMeeting(); }
    bool IsHost() const override { return m_doc.IsHosting(); }
    bool IsSynchronised() const override { return m_doc.IsHosting() && m_doc.GetSyncPageId() != -1; }
    bool IsLockedForAll() const override { return m_doc.IsAnnotationLockedForAll(); }
    void SetAnnotationRight(std::uint16_t userId, bool allowed) override
    {
        m_doc.SendUserAnnotationRight(userId, allowed);
    }
    void Dismiss(const std::vector<std::uint32_t>& userIds) override { m_doc.SendUserIdList(userIds); }
    void ToggleSynchronisation() override { m_doc.ToggleParticipantSync(); }
    void SetAnnotationForAll(bool allowed) override
    {
        if (allowed)
            m_doc.UnlockAnnotations();
        else
            m_doc.LockAnnotations();
    }
    const std::vector<net::SChatMessage>& ChatMessages() const override
    {
        const auto& chat = m_doc.GetUserMessages();
        if (chat.size() < m_messages.size())
            m_messages.clear();
        for (size_t i = m_messages.size(); i < chat.size(); ++i) {
            const SUserMessage& entry = chat[i];
            net::SChatMessage message;
            message.sender = QString::fromStdU16String(entry.sender.str());
            message.addressee = QString::fromStdU16String(entry.recipient.str());
            message.time = static_cast<std::time_t>(entry.time);
            message.sentByMe = entry.own;
            message.toSeveral = entry.toSeveral;
            message.priority = entry.priority;
            message.text = QString::fromStdU16String(entry.text.str());
            m_messages.push_back(message);
        }
        return m_messages;
    }
    bool ChatDisabled() const override { return m_doc.IsChatDisabled(); }
    void SendChat(const QString& text, bool toAll, bool priority, const std::vector<std::uint16_t>& ids) override
    {
        m_doc.SendUserMessage(CString(text.toStdU16String().c_str()), toAll || ids.empty(), priority, ids, -1);
    }
    void SetChatDisabled(bool disabled) override
    {
        m_doc.SendUserMessage(CString(), true, false, {}, disabled ? 0 : 1);
    }
    void ClearChat() override { m_doc.ClearUserMessages(false); }

private:
    CWBDoc& m_doc;
    mutable std::vector<net::SChatMessage> m_messages;
};

QString ParticipantsCaption(CWBDoc& document)
{
    QString caption = QString::fromStdU16String(net::LoadMeetingString(net::IDS_PARTICIPANTS_CAPTION));
    caption.replace(QStringLiteral("%1"), QApplication::applicationDisplayName());
    caption.replace(QStringLiteral("%2"), QString::fromStdU16String(document.GetTitle().str()));
    return caption;
}

} // namespace

CMeetingDialogs::CMeetingDialogs() = default;

CMeetingDialogs::~CMeetingDialogs()
{
    // Documents that outlive these windows must not reach them.
    if (IMeetingDialogs::Installed() == this)
        IMeetingDialogs::Install(nullptr);
}

bool CMeetingDialogs::RunHostDialog(net::IServerSettingsStore& settings)
{
    CDlgHostMeeting dialog(settings, BuiltInServerName(), DialogParent());
    dialog.SetMessageSink([](QWidget* parent, int id) {
        ShowDialogMessage(parent, QString::fromStdU16String(net::LoadMeetingString(id)));
    });
    return dialog.exec() == QDialog::Accepted;
}

bool CMeetingDialogs::RunJoinDialog(net::IServerSettingsStore& settings, CString& meeting, CString& password)
{
    CDlgJoinMeeting dialog(settings, BuiltInServerName(), DialogParent());
    dialog.SetMessageSink(ShowDialogMessage);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    meeting = CString(dialog.MeetingName().toStdU16String().c_str());
    password = CString(dialog.Password().toStdU16String().c_str());
    return true;
}

void CMeetingDialogs::RunServersDialog(net::IServerSettingsStore& settings)
{
    CDlgServers dialog(settings, BuiltInServerName(), std::u16string(), DialogParent());
    dialog.SetMessageSink([](QWidget* parent, int id) {
        ShowDialogMessage(parent, QString::fromStdU16String(net::LoadMeetingString(id)));
    });
    dialog.exec();
}

void CMeetingDialogs::ShowChat(CWBDoc& document)
{
    if (!m_participants || m_document != &document) {
        m_participants.reset();
        m_source = std::make_unique<CDocParticipantsSource>(document);
        m_participants = std::make_unique<CUsersFrameWnd>(*m_source, ParticipantsCaption(document));
        m_document = &document;
    }
    m_participants->setWindowTitle(ParticipantsCaption(document));
    m_participants->Refresh();
    m_participants->show();
    m_participants->raise();
}

bool CMeetingDialogs::IsChatShown() const { return m_participants && m_participants->isVisible(); }

void CMeetingDialogs::ShowParticipantInformation()
{
    if (m_participants && m_participants->isVisible())
        m_participants->ShowParticipantInformation();
}

bool CMeetingDialogs::CanShowParticipantInformation() const
{
    return m_participants && m_participants->isVisible() && m_participants->CanShowParticipantInformation();
}

void CMeetingDialogs::BeginInitialDataProgress(CWBDoc& document, int range)
{
    // Shown beside the main window rather than run in a loop of its own, so the meeting's
    // messages keep arriving while it shows.
    m_progress = std::make_unique<CDlgInitialData>(range, DialogParent());
    m_progressDocument = &document;
    QObject::connect(m_progress.get(), &QDialog::rejected, m_progress.get(), [this] {
        // Cancel leaves the meeting; what arrived so far stays, unmodified.
        CWBDoc* document = m_progressDocument;
        m_progressDocument = nullptr;
        if (document && document->IsInMeeting())
            document->EndMeeting();
        if (document)
            document->SetModifiedFlag(false);
    });
    m_progress->setWindowModality(Qt::ApplicationModal);
    m_progress->show();
}

void CMeetingDialogs::StepInitialDataProgress()
{
    if (m_progress)
        m_progress->StepIt();
}

void CMeetingDialogs::EndInitialDataProgress()
{
    if (!m_progress)
        return;
    m_progressDocument = nullptr;
    m_progress->hide();
    // Deleted later: this may run inside the dialog's own Cancel.
    m_progress.release()->deleteLater();
}

void CMeetingDialogs::OnDocumentGone(CWBDoc& document)
{
    if (m_progressDocument == &document)
        EndInitialDataProgress();
    if (m_document != &document)
        return;
    m_participants.reset();
    m_source.reset();
    m_document = nullptr;
}

bool CMeetingDialogs::RunArchiveDialog(net::CArchiveCommandsSender& sender, net::SMeetingRecord& record)
{
    CArchiveMeetingDlg dialog(sender, record, DialogParent());
    dialog.SetMessageSink(ShowDialogMessage);
    return dialog.exec() == QDialog::Accepted;
}

IMeetingDialogs::EArchiveWait CMeetingDialogs::WaitForArchiveReply(
    net::CArchiveCommandsSender& sender, uint8_t type, int seconds, int prompt, std::vector<uint8_t>& reply)
{
    CArchiveMtgWaitServerResponce wait(
        sender, QString::fromStdU16String(net::LoadArchiveString(prompt)), seconds, type, DialogParent());
    switch (wait.exec()) {
    case 1:
        reply = wait.Reply();
        return EArchiveWait::kReply;
    case 2:
        return EArchiveWait::kTimedOut;
    default:
        return EArchiveWait::kCancelled;
    }
}

std::optional<CString> CMeetingDialogs::AskArchiveName(const CString& taken, const CString& suggested)
{
    CArchiveMtgDuplicateName dialog(
        QString::fromStdU16String(taken.str()), QString::fromStdU16String(suggested.str()), DialogParent());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return CString(dialog.Name().toStdU16String());
}

bool CMeetingDialogs::RunArchiveServerDialog(net::IServerSettingsStore& settings, net::CArchiveUpload& upload)
{
    // Asked again after a server that did not answer in time.
    for (;;) {
        CArchiveMtgSelectServer dialog(upload, settings, BuiltInServerName(), false, DialogParent());
        dialog.SetMessageSink(ShowDialogMessage);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        if (dialog.Connected())
            return true;
    }
}

void CMeetingDialogs::RunArchiveUpload(net::CArchiveUpload& upload)
{
    CArchiveMtgOfflineProgress dialog(upload, DialogParent());
    dialog.exec();
}
