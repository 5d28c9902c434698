/*
 * Collects the options for hosting a meeting, either on this computer or on a listed server. The
 * constructor loads the stored options into the fields and connects the handlers afterwards;
 * UpdateEnabled then keeps the dependent fields in step with the password box and the choice of
 * host. accept() runs its checks before writing anything, so a refused OK leaves the settings
 * untouched. The server choice lives in m_selection, which is loaded, changed and saved separately
 * from the other options.
 */
#include "capture/meetings/dialogs/DlgHostMeeting.h"

#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/dialogs/DlgAddServer.h"
#include "capture/meetings/dialogs/DlgWithServerSelection.h"
#include "platform/ui/DialogHelp.h"
#include "ui_DlgHostMeeting.h"

#include <QRegularExpressionValidator>
#include <QSysInfo>

using namespace kavro::meetings;

namespace {
constexpr const char16_t* kBoardOptions = u"Board Options";
}

// The settings store is kept by reference and written in accept(), so it must outlive the dialog.
CDlgHostMeeting::CDlgHostMeeting(IServerSettingsStore& settings, std::u16string builtInDescription, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgHostMeeting>())
    , m_settings(settings)
    , m_selection(true, true, builtInDescription)
    , m_message(&CDlgAddServer::ShowMessage)
{
    m_ui->setupUi(this);
    ConnectDialogHelp(*this, 172);
    // This keeps out anything but digits; an empty or unusable number is caught in accept().
    m_ui->IDC_LOCAL_PORT->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_ui->IDC_LOCAL_PORT));
    // The selection has to be loaded before the combo box is filled from it.
    m_selection.Init(m_settings);
    FillServerCombo(*m_ui->IDC_SERVER_COMBO, m_selection);

    auto text = [this](const char16_t* name) {
        std::u16string value;
        m_settings.ReadString(kBoardOptions, name, value);
        return QString::fromStdU16String(value);
    };
    // fallback serves as both the default handed to ReadInt and the variable for its result; any
    // number other than 0 counts as on.
    auto flag = [this](const char16_t* name, int fallback) {
        m_settings.ReadInt(kBoardOptions, name, fallback);
        return fallback != 0;
    };
    // Names that do not fit are dropped rather than cut; empty ones become
    // the computer's name.
    const QString host = QSysInfo::machineHostName().left(20);
    QString meeting = text(u"Name"), myName = text(u"MyName");
    // A stored name of 20 characters is kept, while one of 21 leaves the field blank, and accept()
    // then insists on a new name.
    meeting = meeting.size() > 20 ? QString() : (meeting.isEmpty() ? host : meeting);
    myName = myName.size() > 20 ? QString() : (myName.isEmpty() ? host : myName);
    m_ui->IDC_MEETING_NAME->setText(meeting);
    m_ui->IDC_MY_NAME->setText(myName);
    m_ui->IDC_NOTES->setText(text(u"Comments").left(100));
    const QString password
        = QString::fromStdU16String(m_settings.ReadProtectedString(kBoardOptions, u"Password")).left(20);
    // Both fields get the stored password, so an unchanged one passes the comparison in accept().
    m_ui->IDC_PASSWORD->setText(password);
    m_ui->IDC_CONFIRM->setText(password);
    m_ui->IDC_USE_PASSWORD->setChecked(flag(u"UsePassword", 0));
    m_ui->IDC_PUBLISH->setChecked(flag(u"PublishMtgName", 0));
    int port = 80;
    m_settings.ReadInt(kBoardOptions, u"LocalServerPort", port);
    m_ui->IDC_LOCAL_PORT->setText(QString::number(port));
    m_ui->IDC_SEND_INVITATION->setChecked(flag(u"SendInvitation", 0));
    m_ui->IDC_ARCHIVE->setChecked(flag(u"ArchiveMeetingSrv", 0));
    m_ui->IDC_SYNCH_IMMEDIATELY->setChecked(flag(u"SynchParticipImmed", 1));
    m_ui->IDC_DENY_MISMATCHED->setChecked(false); // asked anew each time
    m_ui->IDC_OPEN_TO_NETWORK->setChecked(flag(u"LocalServerOpen", 0));
    (m_selection.LocalHost() ? m_ui->IDC_MY_PC : m_ui->IDC_OTHER_SERVER)->setChecked(true);
    // The toggle handlers are not connected yet, so the loaded state has to be applied by hand.
    UpdateEnabled();

    connect(m_ui->IDOK, &QPushButton::clicked, this, &CDlgHostMeeting::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->IDC_USE_PASSWORD, &QCheckBox::toggled, this, &CDlgHostMeeting::UpdateEnabled);
    // This button toggles when it is switched on and when it is switched off, so one connection
    // covers both choices of host.
    connect(m_ui->IDC_MY_PC, &QRadioButton::toggled, this, &CDlgHostMeeting::UpdateEnabled);
    // clicked, unlike toggled, is not sent for setChecked calls, so the note appears only when a
    // person ticks the box.
    connect(m_ui->IDC_DENY_MISMATCHED, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked && m_message)
            m_message(this, IDS_DENY_MISMATCHED_NOTE);
    });
    // activated reports a choice made by a person, not one set by code. Text typed into the box is
    // picked up in accept() instead.
    connect(m_ui->IDC_SERVER_COMBO, &QComboBox::activated, this, [this](int index) { m_selection.SelectEntry(index); });
    // The description is captured by value because the constructor's parameter is gone by the time
    // the button is clicked.
    connect(m_ui->IDC_BROWSE_SERVERS, &QPushButton::clicked, this, [this, builtInDescription] {
        BrowseServers(this, m_settings, builtInDescription, m_selection, *m_ui->IDC_SERVER_COMBO);
    });
}

CDlgHostMeeting::~CDlgHostMeeting() = default;

// Disabling a field leaves its content alone, and accept() still stores it. The archive setting,
// for example, is kept while this computer is the host.
void CDlgHostMeeting::UpdateEnabled()
{
    const bool password = m_ui->IDC_USE_PASSWORD->isChecked();
    m_ui->IDC_PASSWORD->setEnabled(password);
    m_ui->IDC_CONFIRM->setEnabled(password);
    const bool local = m_ui->IDC_MY_PC->isChecked();
    m_ui->IDC_SERVER_COMBO->setEnabled(!local);
    m_ui->IDC_BROWSE_SERVERS->setEnabled(!local);
    m_ui->IDC_ARCHIVE->setEnabled(!local);
    m_ui->IDC_LOCAL_PORT->setEnabled(local);
    m_ui->IDC_OPEN_TO_NETWORK->setEnabled(local);
}

// Reports a problem and moves the focus to the field at fault. The false result lets a check
// report and leave in one return statement; accept() discards it.
bool CDlgHostMeeting::Refuse(int messageId, QWidget* focus)
{
    if (m_message)
        m_message(this, messageId);
    focus->setFocus();
    return false;
}

void CDlgHostMeeting::accept()
{
    const bool usePassword = m_ui->IDC_USE_PASSWORD->isChecked();
    const QString password = m_ui->IDC_PASSWORD->text();
    // A result of 0 is treated below as "no usable port".
    const int localPort = ParseServerPort(m_ui->IDC_LOCAL_PORT->text().toStdU16String());
    if (m_ui->IDC_MEETING_NAME->text().isEmpty())
        return (void)Refuse(IDS_ENTER_MEETING_NAME, m_ui->IDC_MEETING_NAME);
    if (m_ui->IDC_MY_NAME->text().isEmpty())
        return (void)Refuse(IDS_ENTER_YOUR_NAME, m_ui->IDC_MY_NAME);
    // A mismatch is reported before the length: "abcdef" against "abcdeg" is refused as different,
    // and "abc" entered twice as too short. Neither check runs while the password box is off.
    if (usePassword && m_ui->IDC_CONFIRM->text() != password)
        return (void)Refuse(IDS_PASSWORDS_DIFFER, m_ui->IDC_CONFIRM);
    if (usePassword && password.size() < 6)
        return (void)Refuse(IDS_PASSWORD_TOO_SHORT, m_ui->IDC_PASSWORD);
    // The port matters only when this computer is the host, so a bad one does not stop a meeting
    // on another server.
    if (m_ui->IDC_MY_PC->isChecked() && localPort == 0)
        return (void)Refuse(IDS_INVALID_PORT, m_ui->IDC_LOCAL_PORT);

    auto writeText = [this](const char16_t* name, const QString& value) {
        m_settings.WriteString(kBoardOptions, name, value.toStdU16String());
    };
    auto writeFlag = [this](const char16_t* name, bool value) { m_settings.WriteInt(kBoardOptions, name, value); };
    writeText(u"MyName", m_ui->IDC_MY_NAME->text());
    writeText(u"Comments", m_ui->IDC_NOTES->text());
    writeText(u"Name", m_ui->IDC_MEETING_NAME->text());
    // The password is written whether or not its box is ticked; the box has its own flag.
    m_settings.WriteProtectedString(kBoardOptions, u"Password", password.toStdU16String());
    writeFlag(u"UsePassword", usePassword);
    writeFlag(u"PublishMtgName", m_ui->IDC_PUBLISH->isChecked());
    // With another server chosen the port may still be unusable here; the stored one is then left
    // as it is.
    if (localPort != 0)
        m_settings.WriteInt(kBoardOptions, u"LocalServerPort", localPort);
    writeFlag(u"LocalServerOpen", m_ui->IDC_OPEN_TO_NETWORK->isChecked());
    writeFlag(u"SendInvitation", m_ui->IDC_SEND_INVITATION->isChecked());
    writeFlag(u"ArchiveMeetingSrv", m_ui->IDC_ARCHIVE->isChecked());
    writeFlag(u"SynchParticipImmed", m_ui->IDC_SYNCH_IMMEDIATELY->isChecked());
    // Written for others to read: the constructor does not load it and starts with the box clear.
    writeFlag(u"RequestLatestVersion", m_ui->IDC_DENY_MISMATCHED->isChecked());
    // The host choice is set first because the next test reads it back. The combo's text is taken
    // over only for another server, and Save comes last so that it stores both.
    m_selection.SetLocalHost(m_ui->IDC_MY_PC->isChecked());
    if (!m_selection.LocalHost())
        m_selection.SetTypedText(m_ui->IDC_SERVER_COMBO->currentText().trimmed().toStdU16String());
    m_selection.Save(m_settings);
    QDialog::accept();
}
