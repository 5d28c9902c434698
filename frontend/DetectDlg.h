#pragma once
// CDetectDlg: offered by a receiver search that found nothing. Retry (OK)
// searches again, Cancel stops, Setup stops and asks for the settings sheet.
// Its check box is the "PortSettings\DetectFailNotification" setting, stored
// whichever way the dialog closes. It stays on top near the middle of the
// desktop, since the front end has no window of its own.

#include <QDialog>

#include <memory>

class IKavroServiceConnection;

namespace Ui {
class DetectDlg;
}

class CDetectDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr std::uint32_t kOEMNoSetup = 0x20;

    CDetectDlg(IKavroServiceConnection* connection, std::uint32_t oemFeatures, QWidget* parent = nullptr);
    ~CDetectDlg() override;

    bool IsSetupRequested() const { return m_setupRequested; }
    void done(int result) override;
    // Centred on the desktop, then 20 pixels up.
    static QPoint CentredPosition(const QRect& desktop, const QSize& dialog);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::DetectDlg> m_ui;
    IKavroServiceConnection* m_connection;
    bool m_setupRequested = false;
};
