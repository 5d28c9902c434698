#pragma once
// CDlgConfigSubnet: the subnets a server search also probes (section
// "Subnet", "HostServer<n>" and "Subnet<n>"). The list is stored on OK only.

#include "capture/meetings/ServerList.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class DlgConfigSubnet;
}

class CDlgConfigSubnet : public QDialog {
    Q_OBJECT
public:
    using MessageSink = std::function<void(QWidget* parent, int messageId)>;

    explicit CDlgConfigSubnet(kavro::meetings::IServerSettingsStore& settings, QWidget* parent = nullptr);
    ~CDlgConfigSubnet() override;

    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    void OnAdd();
    void accept() override;

private:
    void AppendRow(const QString& address, const QString& mask);
    void UpdateButtons();

    std::unique_ptr<Ui::DlgConfigSubnet> m_ui;
    kavro::meetings::IServerSettingsStore& m_settings;
    MessageSink m_message;
    bool m_modified = false;
};
