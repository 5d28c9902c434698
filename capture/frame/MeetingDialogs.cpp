#include "capture/frame/MeetingDialogs.h"

#include "capture/document/WBDoc.h"
#include "capture/meetings/ChatTranscript.h"
#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/ServerList.h"
#include "capture/meetings/dialogs/ChatPane.h"
#include "capture/meetings/dialogs/DlgHostMeeting.h"
#include "capture/meetings/dialogs/DlgJoinMeeting.h"
#include "capture/meetings/dialogs/DlgServers.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace net = kavro::meetings;

namespace {

QWidget* DialogParent() { return QApplication::activeWindow(); }

std::u16string BuiltInServerName() { return net::LoadMeetingString(net::IDS_BUILT_IN_SERVER); }

void ShowDialogMessage(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, QApplication::applicationDisplayName(), text);
}

// The chat of a document's meeting: the chat pane over the document's chat list, refreshed
// while the window shows.
class CMeetingChatWindow : public QWidget, private net::IChatSource {
public:
    explicit CMeetingChatWindow(CWBDoc& document)
        : QWidget(nullptr, Qt::Tool)
        , m_doc(document)
        , m_pane(new CChatPane(*this, this))
    {
        setWindowTitle(QStringLiteral("Participants and Chat"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(m_pane);
        resize(420, 360);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { Refresh(); });
        timer->start(300);
    }

    void Refresh()
    {
        if (m_doc.GetUserMessages().size() != m_shown) {
            m_shown = m_doc.GetUserMessages().size();
            m_pane->RenderMessages();
        }
        m_pane->UpdateChatState();
    }

private:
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
    bool InMeeting() const override { return m_doc.IsInMeeting(); }
    bool IsHost() const override { return m_doc.IsHosting(); }
    bool ChatDisabled() const override { return m_doc.IsChatDisabled(); }
    // No participants list is shown beside the chat: messages go to all.
    std::vector<std::uint16_t> SelectedParticipants() const override { return {}; }
    void SendChat(const QString& text, bool toAll, bool priority, const std::vector<std::uint16_t>& ids) override
    {
        m_doc.SendUserMessage(CString(text.toStdU16String().c_str()), toAll || ids.empty(), priority, ids, -1);
        Refresh();
    }
    void SetChatDisabled(bool disabled) override
    {
        m_doc.SendUserMessage(CString(), true, false, {}, disabled ? 0 : 1);
    }
    void ClearChat() override { m_doc.ClearUserMessages(false); }

    CWBDoc& m_doc;
    CChatPane* m_pane;
    mutable std::vector<net::SChatMessage> m_messages;
    size_t m_shown = 0;
};

} // namespace

CMeetingDialogs::CMeetingDialogs() = default;

CMeetingDialogs::~CMeetingDialogs() = default;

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
    if (!m_chat || m_chatDocument != &document) {
        m_chat = std::make_unique<CMeetingChatWindow>(document);
        m_chatDocument = &document;
    }
    m_chat->show();
    m_chat->raise();
}

bool CMeetingDialogs::IsChatShown() const { return m_chat && m_chat->isVisible(); }
