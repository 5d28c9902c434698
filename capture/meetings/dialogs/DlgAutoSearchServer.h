#pragma once
// CDlgAutoSearchServer: lists the meeting servers that answer a search on the
// local network, searching again every 10 seconds and on "Refresh"; "Add"
// hands the chosen row to the caller.

#include "capture/meetings/ServerDiscovery.h"
#include "capture/meetings/ServerList.h"

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class DlgAutoSearchServer;
}
class QTreeWidget;

class CDlgAutoSearchServer : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSearchIntervalMs = 10000;

    // settings: where the listed subnets are read (may be null); port: where
    // servers take the probe (the fixed discovery port but in tests).
    explicit CDlgAutoSearchServer(kavro::meetings::IMeetingSettings* settings, QWidget* parent = nullptr,
        std::uint16_t port = kavro::meetings::kDiscoveryPort);
    ~CDlgAutoSearchServer() override;

    // "Advanced..." edits the subnet list in store (disabled without one).
    void SetSubnetStore(kavro::meetings::IServerSettingsStore* store);

    // Tests send their probes to loopback instead of the broadcast addresses.
    void SetProbeTargets(std::vector<std::string> targets) { m_targets = std::move(targets); }
    // Empties the list and sends the probes; false when no socket could be made.
    bool Search();

    QString ServerName() const { return m_name; }
    QString ServerAddress() const { return m_address; }
    QString ServerPort() const { return m_port; }
    QTreeWidget* List() const;

    void accept() override;

protected:
    // The columns share the list's width once it is laid out.
    void showEvent(QShowEvent* event) override;

private:
    void OnFound(const kavro::meetings::SDiscoveredServer& server);
    void UpdateAddButton();

    std::unique_ptr<Ui::DlgAutoSearchServer> m_ui;
    kavro::meetings::IMeetingSettings* m_settings;
    kavro::meetings::IServerSettingsStore* m_store = nullptr;
    kavro::meetings::CAskSocket m_discovery;
    bool m_open = false;
    std::vector<std::string> m_targets;
    QTimer m_timer;
    QString m_name, m_address, m_port;
};
