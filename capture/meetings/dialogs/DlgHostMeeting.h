#pragma once
// CDlgHostMeeting: the settings for sharing the open document as a meeting.
// "Share" checks the names and the password, then stores everything (the
// password only protected) and the server chosen, on this computer or another.

#include "capture/meetings/ServerSelection.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class DlgHostMeeting;
}

class CDlgHostMeeting : public QDialog {
    Q_OBJECT
public:
    using MessageSink = std::function<void(QWidget* parent, int messageId)>;

    CDlgHostMeeting(
        kavro::meetings::IServerSettingsStore& settings, std::u16string builtInDescription, QWidget* parent = nullptr);
    ~CDlgHostMeeting() override;

    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    void accept() override;

private:
    void UpdateEnabled();
    bool Refuse(int messageId, QWidget* focus);

    std::unique_ptr<Ui::DlgHostMeeting> m_ui;
    kavro::meetings::IServerSettingsStore& m_settings;
    kavro::meetings::CServerSelection m_selection;
    MessageSink m_message;
};
