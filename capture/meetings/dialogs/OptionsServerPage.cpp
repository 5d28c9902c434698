/*
 * Keeps three exclusive ways of finding a proxy consistent on screen and stores them when the
 * options sheet is accepted. The constructor loads the saved values and runs the three handlers
 * once, which also settles stored flags that contradict each other. OnScript and OnManual clear
 * the other ways and end in OnAutoDetect, where the enabled state of the fields is worked out for
 * all three. UseSystemSettings fills the fields from m_system and then goes through the same
 * handlers. Apply checks the port before its first write, so a refused page changes nothing in the
 * store.
 */
#include "capture/meetings/dialogs/OptionsServerPage.h"

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/ProxyResolution.h"
#include "capture/meetings/dialogs/DlgAddServer.h"
#include "ui_OptionsServerPage.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

using namespace kavro::meetings;

namespace {
constexpr const char16_t* kServerPageBoardOptions = u"Board Options";
}

COptionsServerPage::COptionsServerPage(IServerSettingsStore& settings, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::OptionsServerPage>())
    , m_settings(settings)
    , m_message(&CDlgAddServer::ShowMessage)
    , m_system(&COptionsServerPage::EnvironmentSystemProxy)
{
    m_ui->setupUi(this);
    // Admits digits alone, of any length, and an empty field. The range is left to Apply: 70000
    // can be typed but does not count as a port there.
    m_ui->IDC_PROXY_PORT->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_ui->IDC_PROXY_PORT));
    auto flag = [this](const char16_t* name) {
        int value = 0;
        m_settings.ReadInt(kServerPageBoardOptions, name, value);
        return value != 0;
    };
    auto text = [this](const char16_t* name) {
        std::u16string value;
        m_settings.ReadString(kServerPageBoardOptions, name, value);
        return QString::fromStdU16String(value);
    };
    int port = 0;
    m_settings.ReadInt(kServerPageBoardOptions, u"ProxyServerPort", port);
    m_ui->IDC_AUTO_DETECT->setChecked(flag(u"AutoDetectProxyServer"));
    m_ui->IDC_USE_SCRIPT->setChecked(flag(u"UseAutoConfigURL"));
    m_ui->IDC_SCRIPT_URL->setText(text(u"AutoConfigURL"));
    m_ui->IDC_USE_PROXY->setChecked(flag(u"UseProxyServer"));
    m_ui->IDC_PROXY_ADDRESS->setText(text(u"ProxyServerAddr"));
    // Port 0 stands for "none" and is shown as an empty field. Apply stores 0 for a text that is
    // no valid port, so an empty field comes back empty.
    m_ui->IDC_PROXY_PORT->setText(port != 0 ? QString::number(port) : QString());
    m_ui->IDC_PROXY_USER->setText(text(u"ProxyServerAuthenticationId"));
    // A stored value that does not unprotect reads as empty: it is never
    // taken as a password in clear.
    m_ui->IDC_PROXY_PASSWORD->setText(QString::fromStdU16String(
        m_settings.ReadProtectedString(kServerPageBoardOptions, u"ProxyServerAuthenticationPswd")));
    // The order settles flags stored together: automatic detection clears the other two, and
    // otherwise the script clears the manual proxy. The calls also set which fields are enabled at
    // the start.
    OnAutoDetect();
    OnScript();
    OnManual();
    // The clicked signal comes from the person and not from setChecked, so the handlers can switch
    // each other's boxes without being called again.
    connect(m_ui->IDC_AUTO_DETECT, &QCheckBox::clicked, this, &COptionsServerPage::OnAutoDetect);
    connect(m_ui->IDC_USE_SCRIPT, &QCheckBox::clicked, this, &COptionsServerPage::OnScript);
    connect(m_ui->IDC_USE_PROXY, &QCheckBox::clicked, this, &COptionsServerPage::OnManual);
    connect(m_ui->IDC_SYSTEM_SETTINGS, &QPushButton::clicked, this, &COptionsServerPage::UseSystemSettings);
}

COptionsServerPage::~COptionsServerPage() = default;

// Each way, when turned on, turns the other two off; only the manual proxy
// enables its address and port, only the script its URL.
void COptionsServerPage::OnAutoDetect()
{
    if (m_ui->IDC_AUTO_DETECT->isChecked()) {
        m_ui->IDC_USE_SCRIPT->setChecked(false);
        m_ui->IDC_USE_PROXY->setChecked(false);
    }
    // Worked out from the boxes as they now stand, whichever handler led here. This is why the
    // other two handlers end with a call to this one.
    m_ui->IDC_SCRIPT_URL->setEnabled(m_ui->IDC_USE_SCRIPT->isChecked());
    const bool manual = m_ui->IDC_USE_PROXY->isChecked();
    for (QWidget* w :
        { static_cast<QWidget*>(m_ui->IDC_PROXY_ADDRESS), static_cast<QWidget*>(m_ui->IDC_PROXY_PORT),
            static_cast<QWidget*>(m_ui->IDC_STATIC_PROXY_ADDRESS), static_cast<QWidget*>(m_ui->IDC_STATIC_PROXY_PORT) })
        w->setEnabled(manual);
}

void COptionsServerPage::OnScript()
{
    if (m_ui->IDC_USE_SCRIPT->isChecked()) {
        m_ui->IDC_AUTO_DETECT->setChecked(false);
        m_ui->IDC_USE_PROXY->setChecked(false);
    }
    // When the script was just turned on, automatic detection is already cleared, so this call
    // changes no box and just updates the enabled fields.
    OnAutoDetect();
}

void COptionsServerPage::OnManual()
{
    if (m_ui->IDC_USE_PROXY->isChecked()) {
        m_ui->IDC_AUTO_DETECT->setChecked(false);
        m_ui->IDC_USE_SCRIPT->setChecked(false);
    }
    OnAutoDetect();
}

COptionsServerPage::SSystemProxy COptionsServerPage::EnvironmentSystemProxy()
{
    SSystemProxy found;
    // Any host outside no_proxy: the meeting server is not known yet.
    if (auto proxy = EnvironmentProxy("meeting-server.invalid"))
        found.proxy = std::make_pair(QString::fromStdString(proxy->address), QString::number(proxy->port));
    return found;
}

void COptionsServerPage::UseSystemSettings()
{
    // With an empty source set, the button does nothing.
    if (!m_system)
        return;
    const SSystemProxy system = m_system();
    // Without a system proxy the manual way is switched off, but the address and port typed
    // earlier stay in their fields.
    m_ui->IDC_USE_PROXY->setChecked(system.proxy.has_value());
    if (system.proxy) {
        m_ui->IDC_PROXY_ADDRESS->setText(system.proxy->first);
        m_ui->IDC_PROXY_PORT->setText(system.proxy->second);
    }
    if (!system.scriptUrl.isEmpty())
        m_ui->IDC_SCRIPT_URL->setText(system.scriptUrl);
    // Both the script and the manual box can be on at this point; the calls below leave one. With
    // automatic detection off and both a proxy and a script found, OnScript clears the manual box,
    // while the proxy's address and port stay filled in.
    m_ui->IDC_USE_SCRIPT->setChecked(!system.scriptUrl.isEmpty());
    // Auto-detection, when on, wins over a script, and a script over the
    // manual proxy.
    if (m_ui->IDC_AUTO_DETECT->isChecked())
        OnAutoDetect();
    else if (m_ui->IDC_USE_SCRIPT->isChecked())
        OnScript();
    else
        OnManual();
}

std::optional<int> COptionsServerPage::ParsePortText(const QString& text)
{
    // Nine digits at most keep toInt within range, as 999999999 is below 2147483647. " 8080 "
    // gives 8080, "80 81" and an empty text give nothing, and "-5" gives -5, which the caller's
    // range test refuses.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d{1,9})\\s*$"));
    const auto match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

bool COptionsServerPage::Apply()
{
    const QString portText = m_ui->IDC_PROXY_PORT->text();
    const std::optional<int> port = ParsePortText(portText);
    // A text without a number fails on the first test, before the value is read.
    const bool portValid = port && *port >= 1 && *port <= 65535;
    // A bad port matters just when the manual proxy is on. Returning here, ahead of the writes,
    // keeps the stored settings whole.
    if (m_ui->IDC_USE_PROXY->isChecked() && !portValid) {
        if (m_message)
            m_message(this, IDS_PROXY_PORT_RANGE);
        m_ui->IDC_PROXY_PORT->setFocus();
        return false;
    }
    m_settings.WriteInt(kServerPageBoardOptions, u"AutoDetectProxyServer", m_ui->IDC_AUTO_DETECT->isChecked() ? 1 : 0);
    m_settings.WriteInt(kServerPageBoardOptions, u"UseAutoConfigURL", m_ui->IDC_USE_SCRIPT->isChecked() ? 1 : 0);
    m_settings.WriteString(kServerPageBoardOptions, u"AutoConfigURL", m_ui->IDC_SCRIPT_URL->text().toStdU16String());
    m_settings.WriteInt(kServerPageBoardOptions, u"UseProxyServer", m_ui->IDC_USE_PROXY->isChecked() ? 1 : 0);
    m_settings.WriteString(
        kServerPageBoardOptions, u"ProxyServerAddr", m_ui->IDC_PROXY_ADDRESS->text().trimmed().toStdU16String());
    // With the manual proxy off any text goes; only a real port is kept.
    m_settings.WriteInt(kServerPageBoardOptions, u"ProxyServerPort", portValid ? *port : 0);
    m_settings.WriteString(
        kServerPageBoardOptions, u"ProxyServerAuthenticationId", m_ui->IDC_PROXY_USER->text().toStdU16String());
    // Has to stay the counterpart of the ReadProtectedString call in the constructor, which shows
    // a value stored in another form as empty.
    m_settings.WriteProtectedString(
        kServerPageBoardOptions, u"ProxyServerAuthenticationPswd", m_ui->IDC_PROXY_PASSWORD->text().toStdU16String());
    return true;
}
