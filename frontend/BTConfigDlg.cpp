/*
 * Keeps a form of Bluetooth settings in step with a receiver that is reached directly through its
 * library. A connection attempt builds the port, command and Bluetooth objects together, and a
 * failed one tears them down again before the user is asked to retry. Success fills the form from
 * the receiver and unlocks its controls. Edits to the name and passkey change only the form and
 * memory until they are applied, when they are written one after another up to the first failure.
 * The questions and messages go through replaceable callbacks, and the calls to the receiver run
 * on the dialog's own thread.
 */
#include "frontend/BTConfigDlg.h"

#include "frontend/BTConfigNewName.h"
#include "frontend/BTConfigNewPin.h"
#include "frontend/FrontendHelp.h"
#include "frontend/FrontendStrings.h"
#include "frontend/ProductNameTexts.h"
#include "platform/base/CodePage.h"
#include "platform/ui/DialogControl.h"
#include "ui_BTConfigDlg.h"
#include "ui_BTConnectionFailedDlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyle>

namespace {

// The wait cursor while the receiver is asked.
struct SWaitCursor {
    // Qt stacks override cursors, so this push is matched by the pop in the destructor, whichever
    // return path leaves the scope.
    SWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~SWaitCursor() { QApplication::restoreOverrideCursor(); }
};

std::uint32_t DeviceType(const SDeviceHardwareInfo& info)
{
    const auto& b = info.bytes;
    // The type is stored low byte first: bytes 16, 0, 0, 0 give 16, and 0, 1, 0, 0 give 256. Each
    // byte is widened before its shift so that a high top byte cannot overflow a signed int.
    return std::uint32_t(b[12]) | std::uint32_t(b[13]) << 8 | std::uint32_t(b[14]) << 16 | std::uint32_t(b[15]) << 24;
}

} // namespace

CBTConfigDlg::CBTConfigDlg(const SDeviceHardwareInfo& hardware, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::BTConfigDlg>())
    , m_hardware(hardware)
{
    m_ui->setupUi(this);
    ShowProductNames(*this);
    setWindowFlag(Qt::Window);
    setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    message = [this](unsigned text, unsigned caption) {
        // The applied settings are good news; only the failures warn.
        if (caption == frontend_strings::kBtSetupComplete)
            QMessageBox::information(this, FrontendString(caption), FrontendString(text));
        else
            QMessageBox::warning(this, FrontendString(caption), FrontendString(text));
    };
    // exec blocks until the question is answered, so the form can live on the stack. Closing the
    // window counts as a refusal, like Cancel.
    askRetry = [this] {
        QDialog failed(this);
        Ui::BTConnectionFailedDlg form;
        form.setupUi(&failed);
        ShowProductNames(failed);
        connect(form.IDOK, &QPushButton::clicked, &failed, &QDialog::accept);
        connect(form.IDCANCEL, &QPushButton::clicked, &failed, &QDialog::reject);
        return failed.exec() == QDialog::Accepted;
    };
    askName = [this](const QString& current, int maxLength) -> std::optional<QString> {
        CBTConfigNewName dialog(current, maxLength, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Name();
    };
    askPin = [this](const QString& current) -> std::optional<QString> {
        CBTConfigNewPin dialog(current, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Pin();
    };

    m_ui->IDC_BT_NAME->clear();
    m_ui->IDC_BT_PIN->clear();
    m_ui->IDC_BT_APPLY->setEnabled(false);
    m_ui->IDC_BT_DISCOVERABLE->setChecked(false);
    m_ui->IDC_BT_AUTHENTICATION->setChecked(false);
    m_ui->IDC_BT_ENCRYPTION->setChecked(false);
    // Nothing is connected yet, so this also disables the passkey button. RunConnectSequence
    // enables the controls once the receiver has answered.
    ApplyAuthenticationRule();
    m_ui->IDC_BT_CONNECT->setEnabled(!m_connected);
    m_ui->IDC_BT_CHANGE_NAME->setEnabled(m_connected);
    m_ui->IDC_BT_DISCOVERABLE->setEnabled(m_connected);
    m_ui->IDC_BT_AUTHENTICATION->setEnabled(m_connected);

    connect(m_ui->IDC_BT_AUTHENTICATION, &QCheckBox::clicked, this, [this] { ApplyAuthenticationRule(); });
    connect(m_ui->IDC_BT_CONNECT, &QPushButton::clicked, this, &CBTConfigDlg::RunConnectSequence);
    connect(m_ui->IDC_BT_APPLY, &QPushButton::clicked, this, &CBTConfigDlg::ApplyNewSettings);
    connect(m_ui->IDC_BT_CHANGE_NAME, &QPushButton::clicked, this, &CBTConfigDlg::ChangeName);
    connect(m_ui->IDC_BT_CHANGE_PIN, &QPushButton::clicked, this, &CBTConfigDlg::ChangePin);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->ID_HELP, &QPushButton::clicked, this,
        [this] { ShowFrontendHelp(this, QStringLiteral("bluetooth.html")); });

    // The timer fires from the event loop, so the constructor returns first and a caller can still
    // replace the callbacks before the first attempt.
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(500);
    connect(&m_connectTimer, &QTimer::timeout, this, &CBTConfigDlg::RunConnectSequence);
    m_connectTimer.start();
}

CBTConfigDlg::~CBTConfigDlg() { Disconnect(); }

QWidget* CBTConfigDlg::Control(int id) const { return FindDialogControl(*this, id); }

QString CBTConfigDlg::NameText() const { return m_ui->IDC_BT_NAME->text(); }
QString CBTConfigDlg::PinText() const { return m_ui->IDC_BT_PIN->text(); }

// setChecked does not emit clicked, so the rule the click handler would apply is called here by
// hand.
void CBTConfigDlg::SetAuthentication(bool on)
{
    m_ui->IDC_BT_AUTHENTICATION->setChecked(on);
    ApplyAuthenticationRule();
}

void CBTConfigDlg::SetEncryption(bool on) { m_ui->IDC_BT_ENCRYPTION->setChecked(on); }
void CBTConfigDlg::SetDiscoverable(bool on) { m_ui->IDC_BT_DISCOVERABLE->setChecked(on); }

// Encryption can be edited only while authentication is ticked, and the passkey button also needs
// a connection. Only the enabled state changes; the ticks stay as they are. Call it after each
// change to the tick or to m_connected.
void CBTConfigDlg::ApplyAuthenticationRule()
{
    const bool authentication = m_ui->IDC_BT_AUTHENTICATION->isChecked();
    m_ui->IDC_BT_CHANGE_PIN->setEnabled(authentication && m_connected);
    m_ui->IDC_BT_ENCRYPTION->setEnabled(authentication);
}

// Closes the connection and stops the ports while all three objects still exist, because the
// Bluetooth handler was built on raw pointers to the other two. With nothing open it does nothing,
// so it can be called repeatedly.
void CBTConfigDlg::Disconnect()
{
    if (m_bluetooth)
        m_bluetooth->CloseConnection();
    if (m_ports)
        m_ports->Stop();
    m_commands.reset();
    m_bluetooth.reset();
    m_ports.reset();
}

bool CBTConfigDlg::TryConnect()
{
    SWaitCursor wait;
    // An earlier connection is released first, so that the search does not run while this dialog
    // still holds the port.
    Disconnect();
    CCommandHandler* commands = nullptr;
    CPortManager* ports = nullptr;
    if (LookForKavroOnSpecifiedPort(0, &commands, &ports, 0) != SORVIX_OK)
        return false;
    // From here the dialog owns both objects, and every later failure must go through Disconnect
    // to release them.
    m_commands.reset(commands);
    m_ports.reset(ports);
    m_bluetooth = std::make_unique<CKavroBluetoothCommandHandler>(m_commands.get(), m_ports.get());
    if (!m_bluetooth->InitializeConnection()) {
        Disconnect();
        // Only this failure has a message of its own; the others just return false and leave the
        // user with the retry question.
        if (message)
            message(frontend_strings::kBtInitFailed, frontend_strings::kBtConnectionFailure);
        return false;
    }
    CMDHAND_VERSIONstruct version;
    m_commands->GetVersion(version);
    m_commands->SetSerialPassthroughMode(true);
    // The callback is handed this dialog and its buffer, so both must outlive the port manager's
    // use of them; Disconnect stops the ports before they go.
    m_ports->SetDataCallbackFunction(7, this, &CBTConfigDlg::IgnoreData, m_buffer);
    if (!m_bluetooth->QueryDevice()) {
        Disconnect();
        return false;
    }
    return true;
}

void CBTConfigDlg::RunConnectSequence()
{
    // A click on Connect may come before the opening timer fires; stopping it prevents a second
    // attempt straight after this one.
    m_connectTimer.stop();
    for (;;) {
        if (TryConnect()) {
            // Set before ReadSettings, which ends in ApplyAuthenticationRule and would otherwise
            // leave the passkey button disabled.
            m_connected = true;
            ReadSettings();
            m_ui->IDC_BT_APPLY->setEnabled(true);
            m_ui->IDC_BT_CONNECT->setEnabled(false);
            m_ui->IDC_BT_CHANGE_NAME->setEnabled(m_connected);
            m_ui->IDC_BT_DISCOVERABLE->setEnabled(m_connected);
            m_ui->IDC_BT_AUTHENTICATION->setEnabled(m_connected);
            ApplyAuthenticationRule();
            return;
        }
        // Without a callback the answer counts as no. Giving up enables Connect, so the user can
        // start the sequence again later.
        if (!askRetry || !askRetry()) {
            m_ui->IDC_BT_CONNECT->setEnabled(true);
            return;
        }
    }
}

void CBTConfigDlg::ReadSettings()
{
    SWaitCursor wait;
    bool discoverable = false;
    // A value that cannot be read leaves its control as it was, and the remaining values are still
    // asked for.
    if (m_bluetooth->GetDiscoverable(&discoverable))
        m_ui->IDC_BT_DISCOVERABLE->setChecked(discoverable);
    char name[kNameBufferSize] = {};
    if (m_bluetooth->GetFriendlyName(name, sizeof name)) {
        // A name that fills all 128 bytes would have no terminator, so the last byte is forced to
        // zero before the conversion.
        name[sizeof name - 1] = '\0';
        QString text = QString::fromStdU16String(kavro::AnsiToUtf16(name));
        text.remove(u'\r');
        text.remove(u'\n');
        m_ui->IDC_BT_NAME->setText(text);
    }
    SECURITY_MODE mode = SECURITY_NONE;
    // The mode is checked before its bits are used: bit 0 is encryption and bit 1 authentication,
    // so 2 ticks authentication alone and 3 ticks both.
    if (m_bluetooth->GetSecurityMode(mode) && mode >= SECURITY_NONE && mode <= SECURITY_BOTH) {
        m_ui->IDC_BT_ENCRYPTION->setChecked((mode & 1) != 0);
        m_ui->IDC_BT_AUTHENTICATION->setChecked((mode & 2) != 0);
    }
    ApplyAuthenticationRule();
}

void CBTConfigDlg::ChangeName()
{
    // Device type 16 takes names of at most 8 characters, other types 128.
    const int maxLength = DeviceType(m_hardware) == 16 ? 8 : 128;
    if (!askName)
        return;
    // The limit is applied again because askName can be replaced by a callback that ignores it.
    // The new name stays in the form until ApplyNewSettings writes it.
    if (auto name = askName(m_ui->IDC_BT_NAME->text(), maxLength))
        m_ui->IDC_BT_NAME->setText(name->left(maxLength));
}

void CBTConfigDlg::ChangePin()
{
    if (!askPin)
        return;
    if (auto pin = askPin(m_pin)) {
        // The field shows one star for each character kept, so the passkey itself has to be read
        // from m_pin, never from the form.
        m_pin = pin->left(4);
        m_ui->IDC_BT_PIN->setText(QString(m_pin.size(), u'*'));
    }
}

void CBTConfigDlg::ApplyNewSettings()
{
    using namespace frontend_strings;
    if (!m_bluetooth)
        return;
    // If the receiver no longer answers, this only reconnects. A successful reconnection reloads
    // the form from the receiver, so edits must be made and applied again.
    if (!m_bluetooth->QueryDevice()) {
        RunConnectSequence();
        return;
    }
    auto fail = [this](unsigned text) {
        if (message)
            message(text, kBtError);
    };
    const QString name = m_ui->IDC_BT_NAME->text();
    // Each failure ends the run with its own message; settings written before it are not rolled
    // back.
    if (name.isEmpty())
        return fail(kBtNameEmpty);
    std::string ansiName = kavro::Utf16ToAnsi(name.toStdU16String());
    if (ansiName.size() > 500)
        ansiName.resize(500);
    if (!m_bluetooth->SetFriendlyName(ansiName.c_str()))
        return fail(kBtSetNameFailed);
    if (!m_bluetooth->SetDiscoverable(m_ui->IDC_BT_DISCOVERABLE->isChecked()))
        return fail(kBtSetDiscoverableFailed);
    // The inverse of ReadSettings: authentication adds 2 and encryption 1, so both ticked give 3.
    const int mode
        = (m_ui->IDC_BT_AUTHENTICATION->isChecked() ? 2 : 0) | (m_ui->IDC_BT_ENCRYPTION->isChecked() ? 1 : 0);
    if (!m_bluetooth->SetSecurityMode(static_cast<SECURITY_MODE>(mode)))
        return fail(kBtSetSecurityFailed);
    // The receiver's passkey is never read back, so an empty m_pin means none was entered here and
    // the stored one is left alone.
    if (m_ui->IDC_BT_AUTHENTICATION->isChecked() && !m_pin.isEmpty()
        && !m_bluetooth->SetPINCode(kavro::Utf16ToAnsi(m_pin.toStdU16String()).c_str()))
        return fail(kBtSetPinFailed);
    if (message)
        message(kBtApplied, kBtSetupComplete);
}
