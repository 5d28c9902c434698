#pragma once
// COptionsServerPage: the "Proxy Server" page of the program's options: how
// a meeting connection reaches its server (directly, through a proxy found
// by automatic detection or by a configuration script, or through one given
// by hand) and the Basic credentials for the proxy. At most one of the three
// ways is on. The page reads the stored settings when it is made; the
// options sheet calls Apply on OK, which checks the port and writes them
// ("Board Options"; the password only protected).

#include "capture/meetings/ServerList.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class OptionsServerPage;
}

class COptionsServerPage : public QWidget {
    Q_OBJECT
public:
    using MessageSink = std::function<void(QWidget* parent, int messageId)>;
    // What the system says about proxies: the proxy to use, and the URL of a
    // configuration script (empty for none).
    struct SSystemProxy {
        std::optional<std::pair<QString, QString>> proxy; // address, port text
        QString scriptUrl;
    };
    using SystemProxySource = std::function<SSystemProxy()>;

    explicit COptionsServerPage(kavro::meetings::IServerSettingsStore& settings, QWidget* parent = nullptr);
    ~COptionsServerPage() override;

    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    void SetSystemProxySource(SystemProxySource source) { m_system = std::move(source); }
    // The environment's proxy variables (https_proxy, http_proxy, all_proxy);
    // this platform keeps no system-wide configuration script.
    static SSystemProxy EnvironmentSystemProxy();

    // "Use System Settings": takes the system's proxy and script.
    void UseSystemSettings();
    // OK of the options sheet: false (after the message) when the manual
    // proxy is on and its port is not 1..65535; nothing is written then.
    bool Apply();
    // The port text read like " %d %c": exactly one number, blanks around.
    static std::optional<int> ParsePortText(const QString& text);

private:
    void OnAutoDetect();
    void OnScript();
    void OnManual();

    std::unique_ptr<Ui::OptionsServerPage> m_ui;
    kavro::meetings::IServerSettingsStore& m_settings;
    MessageSink m_message;
    SystemProxySource m_system;
};
