#pragma once
// CHWDiagnosticsDlg: runs the receiver's self test through the device service
// (at technical support's request) and shows the three numbers each receiver
// answers, with what they mean; two receivers for an extended capture system. The test blocks the
// dialog while the service runs it; afterwards the dialog can only be closed.

#include <QDialog>

#include <cstdint>
#include <memory>

class IKavroServiceConnection;

namespace Ui {
class HWDiagnosticsDlg;
}

class CHWDiagnosticsDlg : public QDialog {
    Q_OBJECT
public:
    CHWDiagnosticsDlg(IKavroServiceConnection* connection, std::int32_t port, QWidget* parent = nullptr);
    ~CHWDiagnosticsDlg() override;

    QString Text() const;
    void RunTest();
    static QString PortName(std::int32_t port);
    // What a receiver's three results say, one line.
    static QString Meaning(const std::uint32_t results[3]);

    void reject() override;

private:
    std::unique_ptr<Ui::HWDiagnosticsDlg> m_ui;
    IKavroServiceConnection* m_connection;
    std::int32_t m_port;
    bool m_testing = false;
};
