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

class CDlgJoinMeeting : public QDialog, private kavro::meetings::INetworkSessionCallbackInterface {
    Q_OBJECT
public:
    using MessageSink = std::function<void(QWidget* parent, const QString& text)>;

    CDlgJoinMeeting(
        kavro::meetings::IServerSettingsStore& settings, std::u16string builtInDescription, QWidget* parent = nullptr);
    ~CDlgJoinMeeting() override;

    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    // Asks the chosen server for its published meetings.
    void Refresh();

    QString MeetingName() const { return m_meetingName; }
    QString Password() const { return m_password; }
    QTreeWidget* List() const;

    void accept() override;
    void reject() override;

private:
    void OnMeetingListReceived() override;
    void FillServerBox();
    void Show(int messageId);

    std::unique_ptr<Ui::DlgJoinMeeting> m_ui;
    kavro::meetings::IServerSettingsStore& m_settings;
    std::u16string m_builtIn;
    kavro::meetings::CServerSelection m_selection;
    kavro::meetings::CNetworkSession m_session;
    MessageSink m_message;
    QString m_meetingName, m_password;
};
