#pragma once
// CStartLocalServerDlg: "Local Meeting Server", shown while the meeting server
// of this computer starts. It looks at the server's ready word every 500 ms:
// OK once the server is ready, Cancel when the person cancels or the server
// has not answered within 30 s.

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class StartLocalServerDlg;
}

class CStartLocalServerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStartLocalServerDlg(std::function<bool()> ready, QWidget* parent = nullptr);
    ~CStartLocalServerDlg() override;

    // How long the server may take before the dialog gives up (30 s).
    void SetTimeLimit(int milliseconds) { m_limit = milliseconds; }
    // The ticks the dialog has taken so far.
    int Ticks() const { return m_ticks; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::unique_ptr<Ui::StartLocalServerDlg> m_ui;
    std::function<bool()> m_ready;
    int m_limit = 30000;
    int m_timer = 0;
    int m_ticks = 0;
    qint64 m_start = 0;
};
