#pragma once
// CDlgCnxStatus: the modeless "Meeting Connection Status" window a session
// shows while it connects: the server and the step it has reached. Once in
// the meeting it says so and closes itself after three seconds; closing it
// earlier while the session still connects asks whether to disconnect.

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

namespace Ui {
class DlgCnxStatus;
}

namespace kavro::meetings {
class CNetworkSession;
}

class CDlgCnxStatus : public QDialog {
    Q_OBJECT
public:
    // Asks a yes/no question; true for yes.
    using Question = std::function<bool(QWidget* parent, const QString& text)>;

    // The session may be null (nothing to detach or end).
    CDlgCnxStatus(kavro::meetings::CNetworkSession* session, const QString& server, QWidget* parent = nullptr);
    ~CDlgCnxStatus() override;

    // 1 connecting, 2 connected to the server, 3 in the meeting, 5 sending
    // page a of b, 6 receiving page a of b; any other step shows nothing.
    void SetStep(int step, int a = 0, int b = 0);
    // Stops the timer, lets go of the session and destroys the window later.
    void Close();
    bool IsConnected() const { return m_connected; }
    QString StepText() const;
    // A shut lock and "Secure", or an open one and "Not secure", under the step.
    void SetSecurity(bool secure);
    QString SecurityText() const;
    void SetQuestion(Question question) { m_question = std::move(question); }
    void SetCloseDelay(int milliseconds) { m_closeTimer.setInterval(milliseconds); }

    static bool AskYesNo(QWidget* parent, const QString& text);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // False when the person chose to stay connected and keep the window.
    bool ConfirmClose();

    std::unique_ptr<Ui::DlgCnxStatus> m_ui;
    kavro::meetings::CNetworkSession* m_session;
    Question m_question;
    QTimer m_closeTimer;
    bool m_connected = false;
    bool m_closed = false;
};
