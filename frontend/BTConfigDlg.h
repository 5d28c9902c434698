#pragma once
// CBTConfigDlg: configures the radio of a receiver over its USB link through
// the outside receiver library (not through the device service): its
// friendly name, whether other devices may discover it, its security mode
// and its passkey. Half a second after opening it connects; nothing is
// written until "Apply New Settings". The passkey is held in memory only.

#include "common/DeviceServiceConnection.h"
#include "outside/bluetooth/Sorvix.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

namespace Ui {
class BTConfigDlg;
}

class CBTConfigDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr std::size_t kNameBufferSize = 128;

    explicit CBTConfigDlg(const SDeviceHardwareInfo& hardware, QWidget* parent = nullptr);
    ~CBTConfigDlg() override;

    bool IsConnected() const { return m_connected; }
    QWidget* Control(int id) const;
    QString NameText() const;
    QString PinText() const;

    void RunConnectSequence();
    void ApplyNewSettings();
    void ChangeName();
    void ChangePin();
    void SetAuthentication(bool on); // as a click on "Require Authentication"
    void SetEncryption(bool on);
    void SetDiscoverable(bool on);

    // Tests replace these: a message (text and caption ids), the "Connection
    // Failed" question (true: Retry), and the name and passkey dialogs
    // (nullopt: cancelled).
    std::function<void(unsigned textId, unsigned captionId)> message;
    std::function<bool()> askRetry;
    std::function<std::optional<QString>(const QString& current, int maxLength)> askName;
    std::function<std::optional<QString>(const QString& current)> askPin;

private:
    bool TryConnect();
    void Disconnect();
    void ReadSettings();
    void ApplyAuthenticationRule();
    static void IgnoreData(void*, const std::uint8_t*, std::size_t) { }

    std::unique_ptr<Ui::BTConfigDlg> m_ui;
    SDeviceHardwareInfo m_hardware;
    bool m_connected = false;
    QString m_pin;
    std::unique_ptr<CCommandHandler> m_commands;
    std::unique_ptr<CPortManager> m_ports;
    std::unique_ptr<CKavroBluetoothCommandHandler> m_bluetooth;
    std::uint8_t m_buffer[256] = {};
    QTimer m_connectTimer;
};
