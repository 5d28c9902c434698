#pragma once
// CDlgJoinMeeting: lists the published meetings of the chosen server and
// collects what joining needs: the meeting's name and password (kept in the
// dialog only, never stored), the person's name and notes (stored), and the
// server (stored as the last one joined).

#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/ServerSelection.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class DlgJoinMeeting;
}
class QTreeWidget;

class CDlgJoinMeeting : public QDialog,
                        private kavro::meetings::INetworkSessionCallbackInterface,
                        private kavro::meetings::IConnectionStatusDisplay {
    Q_OBJECT
public:
    using MessageSink = std::function<void(QWidget* parent, const QString& text)>;

    CDlgJoinMeeting(
        kavro::meetings::IServerSettingsStore& settings, std::u16string builtInDescription, QWidget* parent = nullptr);
    ~CDlgJoinMeeting() override;

    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    // Asks the chosen server for its published meetings.
    void Refresh();
    // The same, for a server the person chose: what goes wrong is told to them.
    void RefreshChosen();

    QString MeetingName() const { return m_meetingName; }
    QString Password() const { return m_password; }
    QTreeWidget* List() const;
    kavro::meetings::CNetworkSession& Session() { return m_session; }

    void accept() override;
    void reject() override;

private:
    void OnMeetingListReceived() override;
    // The list's connection reports here: no status window, its errors in the list.
    void ShowStatus(const std::u16string&) override { }
    void SetStatusStep(kavro::meetings::EConnectionStep, int, int) override { }
    void CloseStatus() override { }
    void ShowMessage(const std::u16string& text) override;
    void Show(int messageId);

    std::unique_ptr<Ui::DlgJoinMeeting> m_ui;
    kavro::meetings::IServerSettingsStore& m_settings;
    std::u16string m_builtIn;
    kavro::meetings::CServerSelection m_selection;
    kavro::meetings::CNetworkSession m_session;
    MessageSink m_message;
    bool m_chosen = false; // the person chose the server, not the dialog as it opened
    QString m_meetingName, m_password;
};
