/*
 * Runs the settings page that chooses how a program reaches its receiver: automatically, through a
 * listed port, or by extended capture. The constructor loads the stored choice, builds the port
 * list, reads the hardware and only then connects the signals, each step using what the one before
 * it set. After that a one-second timer keeps the buttons in step with the open ports. Detect
 * stores the choice and reconnects both slots at once, while ApplyOptions stores it only when
 * something differs from the values first loaded. The list of USB receivers from the last rebuild
 * is shared, because storing a port also stores the system of its receiver.
 */
#include "frontend/PortSettingsDlg.h"

#include "common/InterAppComm.h"
#include "common/KavroServiceConnection.h"
#include "frontend/FrontendStrings.h"
#include "frontend/ProductNameTexts.h"
#include "platform/ui/DialogControl.h"
#include "ui_PortSettingsDlg.h"

#include <QStyle>

#include <string>

namespace {

constexpr const char16_t* kDetectFailSetting = u"PortSettings\\DetectFailNotification";
// This value and the next are stored as port numbers like real ports, but stand for extended
// capture; kOEMOwnPort decides which one is used.
constexpr std::int32_t kExtendedPort = 255;
constexpr std::int32_t kOEMPort = 256;

bool IsUsbPortNumber(std::int32_t port) { return port >= kFirstUsbPort && port <= kLastUsbPort; }

std::u16string Setting(std::int32_t appId, const char* name)
{
    // For appId 3 and "Autodetect" this gives PortSettings\App3_Autodetect. Characters are widened
    // one by one, so names must be plain ASCII.
    const std::string text = "PortSettings\\App" + std::to_string(appId) + "_" + name;
    return std::u16string(text.begin(), text.end());
}

std::uint32_t U32At(const SDeviceHardwareInfo& info, size_t offset)
{
    const auto& b = info.bytes;
    // Lowest byte first: 33 00 00 00 in hex reads as 51. The caller must leave four bytes from the
    // offset on; the casts keep the top byte from being shifted into a sign bit.
    return std::uint32_t(b[offset]) | std::uint32_t(b[offset + 1]) << 8 | std::uint32_t(b[offset + 2]) << 16
        | std::uint32_t(b[offset + 3]) << 24;
}

// The receiver's version text at byte 48, at most 18 characters of the
// system code page.
QString VersionText(const SDeviceHardwareInfo& info)
{
    QString text;
    // Ends at the first zero byte, after 18 characters or at the end of the block. Each byte
    // becomes the character with the same code.
    for (size_t i = 48; i < info.bytes.size() && i < 48 + 18 && info.bytes[i] != 0; ++i)
        text += QChar(info.bytes[i]);
    return text;
}

} // namespace

CPortSettingsDlg::CPortSettingsDlg(IDeviceSettingsHost& host, std::int32_t appId, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::PortSettingsDlg>())
    , m_host(host)
    , m_appId(appId < 0 ? kAppPelsor : appId)
{
    m_ui->setupUi(this);
    ShowProductNames(*this);
    m_ui->IDC_REFRESH_PORTS->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_oem = m_host.OEMFeatures();

    CKavroServiceConnection* connection = m_host.Connection();
    const std::uint32_t port
        = connection ? connection->GetDwordSettingOr(AppSetting("PortNumber"), 0xFFFFFFFF) : 0xFFFFFFFF;
    // 0xFFFFFFFF stands for no stored port as well as for no connection; both fall back to the
    // first USB port.
    m_configuredPort = port == 0xFFFFFFFF ? kFirstUsbPort : static_cast<std::int32_t>(port);
    m_initialPort = m_configuredPort;
    // With nothing stored the fallback is not zero, so autodetect starts switched on.
    m_initialAutodetect = ReadOption(AppSetting("Autodetect").c_str(), 0xFFFFFFFF) != 0;

    if ((m_oem & kOEMNoBluetooth) != 0)
        m_ui->IDC_BLUETOOTH->setEnabled(false);
    // Needs m_configuredPort, which decides the entry that gets selected.
    RebuildPortList();

    // Autodetect wins whatever port is stored; ports 255 and 256 then mean extended capture, and
    // other ports a fixed connection.
    const Mode mode = m_initialAutodetect                                     ? kModeAutodetect
        : (m_configuredPort == kExtendedPort || m_configuredPort == kOEMPort) ? kModeExtended
                                                                              : kModeConnectTo;
    (mode == kModeAutodetect        ? m_ui->IDC_AUTODETECT
            : mode == kModeExtended ? m_ui->IDC_EXTENDED_CAPTURE
                                    : m_ui->IDC_CONNECT_TO)
        ->setChecked(true);
    // Called directly because the radio buttons are not connected to it yet.
    OnModeChanged();
    // Fills m_hardware, which the board test further down reads.
    UpdateStatusLine();

    const auto pelsor = [](const char* name) { return Setting(kAppPelsor, name); };
    // These belong to kAppPelsor whichever program the page was opened for, and each one is on
    // when nothing is stored. ApplyOptions compares the check boxes with this array, so the order
    // must be the same in both.
    m_initialChecks = { ReadOption(pelsor("ShowLowBatMsg").c_str(), 0xFFFFFFFF) != 0,
        ReadOption(pelsor("ShowSystemCnxMsg").c_str(), 0xFFFFFFFF) != 0,
        ReadOption(pelsor("Autolaunch").c_str(), 0xFFFFFFFF) != 0, ReadOption(kDetectFailSetting, 1) != 0 };
    m_ui->IDC_LOW_BATTERY->setChecked(m_initialChecks[0]);
    m_ui->IDC_CONNECTING_STATUS->setChecked(m_initialChecks[1]);
    m_ui->IDC_AUTOLAUNCH->setChecked(m_initialChecks[2]);
    m_ui->IDC_DETECT_FAIL->setChecked(m_initialChecks[3]);

    // The board of the HID link has no radio, no extended capture and no self test.
    if (U32At(m_hardware, 12) == 51) {
        m_ui->IDC_BLUETOOTH->hide();
        m_ui->IDC_EXTENDED_CAPTURE->hide();
        m_ui->IDC_HW_DIAGNOSTICS->hide();
        // m_initialAutodetect keeps the stored value, so ApplyOptions sees this forced switch as a
        // change and stores it.
        m_ui->IDC_AUTODETECT->setChecked(true);
        OnModeChanged();
    }

    // A switch toggles two radio buttons, one off and one on; reacting only to the one going on
    // runs OnModeChanged once.
    for (QRadioButton* radio : { m_ui->IDC_AUTODETECT, m_ui->IDC_CONNECT_TO, m_ui->IDC_EXTENDED_CAPTURE })
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                OnModeChanged();
        });
    connect(m_ui->IDC_REFRESH_PORTS, &QToolButton::clicked, this, &CPortSettingsDlg::RebuildPortList);
    connect(m_ui->IDC_DETECT_DEVICE, &QPushButton::clicked, this, &CPortSettingsDlg::OnDetectDevice);
    connect(m_ui->IDC_CLOSE_CONNECTIONS, &QPushButton::clicked, this, &CPortSettingsDlg::OnCloseConnections);
    // The callback is tested at the click, so it may be set after construction or left empty. The
    // port is also read at that moment.
    connect(m_ui->IDC_HW_DIAGNOSTICS, &QPushButton::clicked, this, [this] {
        if (openDiagnostics)
            openDiagnostics(m_configuredPort);
    });
    connect(m_ui->IDC_SYSTEM_INFO, &QPushButton::clicked, this, [this] {
        if (openSystemInformation)
            openSystemInformation();
    });
    connect(m_ui->IDC_BLUETOOTH, &QPushButton::clicked, this, [this] {
        if (openBluetooth)
            openBluetooth(m_hardware);
    });

    UpdateEnablement();
    m_timer.setInterval(1000);
    // Ports can open and close while the page is shown, so the buttons are checked again every
    // second.
    connect(&m_timer, &QTimer::timeout, this, &CPortSettingsDlg::UpdateEnablement);
    m_timer.start();
}

// Defined here because unique_ptr needs the complete Ui type to delete it.
CPortSettingsDlg::~CPortSettingsDlg() = default;

std::u16string CPortSettingsDlg::AppSetting(const char* name) const { return Setting(m_appId, name); }

std::uint32_t CPortSettingsDlg::ReadOption(const char16_t* name, std::uint32_t fallback) const
{
    CKavroServiceConnection* connection = m_host.Connection();
    // Without a connection every option shows its fallback.
    return connection ? connection->GetDwordSettingOr(name, fallback) : fallback;
}

QWidget* CPortSettingsDlg::Control(int id) const { return FindDialogControl(*this, id); }

int CPortSettingsDlg::SelectedPort() const
{
    const int index = m_ui->IDC_PORT_LIST->currentIndex();
    // Gives 0 when no entry is selected, as for kOEMPort.
    return index < 0 ? 0 : m_ui->IDC_PORT_LIST->itemData(index).toInt();
}

int CPortSettingsDlg::CurrentMode() const
{
    if (m_ui->IDC_AUTODETECT->isChecked())
        return kModeAutodetect;
    // Connect-to is the answer whenever neither of the other two is checked.
    return m_ui->IDC_EXTENDED_CAPTURE->isChecked() ? kModeExtended : kModeConnectTo;
}

bool CPortSettingsDlg::IsHeldOpen(std::int32_t port) const
{
    CKavroServiceConnection* connection = m_host.Connection();
    return connection && connection->IsPortOpen(port);
}

std::int32_t CPortSettingsDlg::ChosenPort() const
{
    // Extended capture ignores the list; the other modes, autodetect included, return the selected
    // entry.
    if (CurrentMode() == kModeExtended)
        return (m_oem & kOEMOwnPort) ? kOEMPort : kExtendedPort;
    return SelectedPort();
}

void CPortSettingsDlg::RebuildPortList()
{
    QComboBox* list = m_ui->IDC_PORT_LIST;
    list->clear();
    const QString connectedSuffix = QStringLiteral(" (") + FrontendString(frontend_strings::kConnected) + u')';
    for (const SSerialPort& port : m_host.SerialPorts()) {
        QString text = QString::fromStdU16String(port.name);
        if (IsHeldOpen(port.number))
            text += connectedSuffix;
        // Finds the first entry with a higher number, which keeps serial ports in rising order:
        // with 1 and 5 listed, port 3 goes in at index 1. The USB entries are appended afterwards
        // and so come last.
        int before = list->count();
        for (int i = 0; i < list->count(); ++i)
            if (list->itemData(i).toInt() > port.number) {
                before = i;
                break;
            }
        list->insertItem(before, text, port.number);
    }
    // Kept as a member because StorePortChoice looks up the receiver's system in it.
    m_usb = m_host.FillUsbReceiverList();
    int found = 0;
    for (const SAppPortSlot& receiver : m_usb) {
        // Slots without a port are skipped before counting, so the numbers shown have no gaps.
        if (receiver.port == 0)
            continue;
        QString text = FrontendString(frontend_strings::kUsb) + QString::number(++found);
        if (IsHeldOpen(receiver.port))
            text += connectedSuffix;
        list->addItem(text, receiver.port);
    }
    int selected = list->currentIndex();
    // Without a receiver one unnumbered USB entry is added, so the list is never empty and USB can
    // still be chosen.
    if (found == 0) {
        list->addItem(FrontendString(frontend_strings::kUsb), kFirstUsbPort);
        selected = list->count() - 1;
    }
    // The kOEMPort value has no entry, so nothing is selected. For other ports a match in the list
    // wins; without one, the selection stays on the USB entry just added or on the entry the combo
    // box made current.
    if (m_configuredPort == kOEMPort)
        selected = -1;
    else
        for (int i = 0; i < list->count(); ++i)
            if (list->itemData(i).toInt() == m_configuredPort) {
                selected = i;
                break;
            }
    list->setCurrentIndex(selected);
}

void CPortSettingsDlg::OnModeChanged()
{
    const int mode = CurrentMode();
    m_ui->IDC_PORT_LIST->setEnabled(mode == kModeConnectTo);
    m_ui->IDC_REFRESH_PORTS->setEnabled(mode == kModeConnectTo);
    // RebuildPortList puts a USB entry last, so the last index shows USB for extended capture;
    // with a port of its own the list shows nothing.
    if (mode == kModeExtended)
        m_ui->IDC_PORT_LIST->setCurrentIndex((m_oem & kOEMOwnPort) ? -1 : m_ui->IDC_PORT_LIST->count() - 1);
}

void CPortSettingsDlg::UpdateEnablement()
{
    m_ui->IDC_DETECT_DEVICE->setEnabled(true);
    m_ui->IDC_CLOSE_CONNECTIONS->setEnabled(m_host.Slot(kSlotMouse).IsOpen() || m_host.Slot(kSlotCapture).IsOpen());
    // Diagnostics and Bluetooth need the configured port to be a USB port that is open now, and
    // the reseller's features can still rule out either one.
    const bool usbHeld = IsUsbPortNumber(m_configuredPort) && IsHeldOpen(m_configuredPort);
    m_ui->IDC_HW_DIAGNOSTICS->setEnabled(usbHeld && (m_oem & kOEMNoDiagnostics) == 0);
    m_ui->IDC_BLUETOOTH->setEnabled(usbHeld && (m_oem & kOEMNoBluetooth) == 0);
}

void CPortSettingsDlg::UpdateStatusLine()
{
    CKavroServiceConnection* connection = m_host.Connection();
    if (!connection || m_configuredPort == kOEMPort)
        return;
    // Text and hardware data are cleared first, so each early return below leaves an empty status
    // line and not the state of an earlier port.
    m_ui->IDC_STATUS->clear();
    m_hardware = SDeviceHardwareInfo {};
    const QString portText = m_configuredPort < kFirstUsbPort
        ? FormatFrontendString(frontend_strings::kComPort, { QString::number(m_configuredPort) })
        : FrontendString(frontend_strings::kUsb);
    std::uint32_t status = 0;
    if (m_appId == kAppPelsor) {
        // For this program the port is never opened just to look; without an open mouse slot the
        // line stays empty.
        if (!m_host.Slot(kSlotMouse).IsOpen())
            return;
        status = connection->GetHardwareInfo(m_configuredPort, 0, &m_hardware);
    } else {
        status = connection->GetHardwareInfo(m_configuredPort, 0, &m_hardware);
        if (status == 7) {
            // Not open: open it for a moment to read what is there.
            if (connection->OpenPort(m_configuredPort, 0, kSlotEventMask) != 0)
                return;
            status = connection->GetHardwareInfo(m_configuredPort, 0, &m_hardware);
            // Closed again at once, so that showing the page does not keep the port occupied.
            connection->ClosePort(m_configuredPort);
        }
    }
    if (status != 0) {
        // A failed read may leave partial data behind; clearing it keeps the board test and the
        // Bluetooth page from using it.
        m_hardware = SDeviceHardwareInfo {};
        return;
    }
    // Type 5 shows no text, but m_hardware keeps what was read.
    const std::uint32_t type = U32At(m_hardware, 12);
    if (type == 5)
        return;
    if (type == 51) {
        m_ui->IDC_STATUS->setText(QStringLiteral("Vobrix"));
        return;
    }
    m_ui->IDC_STATUS->setText(
        FormatFrontendString(frontend_strings::kHardwareConnected, { VersionText(m_hardware), portText })
        + QString::asprintf(" (ID=0x%02X,PID=0x%02X,HID=0x%02X,CID=0x%02X)", type, U32At(m_hardware, 16),
            unsigned(m_hardware.bytes[42]), unsigned(m_hardware.bytes[43])));
}

void CPortSettingsDlg::OnDetectDevice()
{
    if (CKavroServiceConnection* connection = m_host.Connection()) {
        // The receiver's system goes with its port, as on OK: a fixed USB port is found again by
        // the system stored for it, so without it the slots went back to the receiver before.
        const std::int32_t port = ChosenPort();
        // Stored before the slots reconnect below, so the new choice is in place when they do.
        StorePortChoice(*connection, CurrentMode(), port);
        // From here on the page shows, and OK compares with, what is stored and connected.
        m_configuredPort = port;
    }
    // Both slots are closed before either one connects, so neither still holds the old port. This
    // happens without a connection too, only with nothing stored.
    m_host.CloseSlot(kSlotMouse);
    m_host.CloseSlot(kSlotCapture);
    m_host.ConnectSlot(kSlotMouse, true, false);
    m_host.ConnectSlot(kSlotCapture, true, false);
    UpdateEnablement();
    RebuildPortList();
    UpdateStatusLine();
}

void CPortSettingsDlg::StorePortChoice(CKavroServiceConnection& connection, int mode, std::int32_t port) const
{
    connection.SetDwordSetting(AppSetting("Autodetect"), mode == kModeAutodetect ? 1 : 0);
    // A serial port, or a USB port with no receiver in m_usb, leaves the stored system version as
    // it was.
    if (IsUsbPortNumber(port))
        for (const SAppPortSlot& receiver : m_usb)
            if (receiver.port == port) {
                connection.SetBinarySetting(AppSetting("PortSystemVersion"), receiver.systemVersion.data(),
                    static_cast<std::int32_t>(receiver.systemVersion.size()));
                break;
            }
    connection.SetDwordSetting(AppSetting("PortNumber"), static_cast<std::uint32_t>(port));
}

void CPortSettingsDlg::OnCloseConnections()
{
    m_host.BroadcastCommand(true, MakeInterAppWParam(kCmdDeviceHandOver, 4), kAppPelsor, true);
    // Rebuilt so that the connected marks follow the ports' new state.
    RebuildPortList();
    UpdateStatusLine();
}

bool CPortSettingsDlg::ApplyOptions(bool validateOnly)
{
    // A validating call neither stores anything nor touches m_changed.
    if (validateOnly)
        return true;
    const int mode = CurrentMode();
    const std::int32_t port = ChosenPort();
    const std::array<bool, 4> checks = { m_ui->IDC_LOW_BATTERY->isChecked(), m_ui->IDC_CONNECTING_STATUS->isChecked(),
        m_ui->IDC_AUTOLAUNCH->isChecked(), m_ui->IDC_DETECT_FAIL->isChecked() };
    // The port counts only outside autodetect: with autodetect on before and after, a different
    // list entry alone is no change.
    m_changed = (mode == kModeAutodetect) != m_initialAutodetect || (mode != kModeAutodetect && port != m_initialPort)
        || checks != m_initialChecks;
    if (!m_changed)
        return true;
    CKavroServiceConnection* connection = m_host.Connection();
    if (!connection)
        return true;
    StorePortChoice(*connection, mode, port);
    connection->SetDwordSetting(Setting(kAppPelsor, "ShowLowBatMsg"), checks[0] ? 1 : 0);
    connection->SetDwordSetting(Setting(kAppPelsor, "ShowSystemCnxMsg"), checks[1] ? 1 : 0);
    connection->SetDwordSetting(Setting(kAppPelsor, "Autolaunch"), checks[2] ? 1 : 0);
    // One check box sets autolaunch for both programs, although the constructor reads back only
    // the kAppPelsor value.
    connection->SetDwordSetting(Setting(kAppTavrin, "Autolaunch"), checks[2] ? 1 : 0);
    connection->SetDwordSetting(kDetectFailSetting, checks[3] ? 1 : 0);
    // Done after storing, so the slots are closed with the extended port already in the settings.
    if (port == kExtendedPort)
        m_host.CloseUsbSlots();
    return true;
}
