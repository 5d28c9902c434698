/*
 * Dialogs for archiving a meeting on a server: its settings, its access period, a new name when
 * the first is taken, and a timed wait for a reply. The settings dialogs ask the server for its
 * limits when they open, keep the edits in their controls and members, and write them to the
 * caller's record once accept has passed its checks. The access period dialog works on copies of
 * the dates, which the settings dialog fetches after OK. The settings and wait dialogs register
 * with the shared command sender and later put the former recipient back, so nested dialogs must
 * end in reverse order of opening.
 */
#include "capture/meetings/dialogs/ArchiveDialogs.h"

#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/dialogs/DlgAddServer.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "platform/ui/DialogHelp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

using namespace kavro::meetings;

namespace {

constexpr int kMinimumArchiveSecret = 5;
constexpr std::time_t kArchiveDay = 86400;

QString ArchiveText(int id) { return QString::fromStdU16String(LoadArchiveString(id)); }

// Puts the arguments into a message text, the first for %1, the second for %2 and so on.
QString ArchiveFill(int id, std::initializer_list<QString> arguments)
{
    QString text = ArchiveText(id);
    int n = 1;
    for (const QString& a : arguments) {
        // For n = 1 the pattern "%%1!d!" becomes "%1!d!". This longer form must go first:
        // replacing plain "%1" before it would leave "!d!" behind in the text.
        text.replace(QStringLiteral("%%1!d!").arg(n), a);
        text.replace(QStringLiteral("%%1").arg(n), a);
        ++n;
    }
    return text;
}

// Gives a control its object name and its number, and returns it with its own type so that
// creating, naming and storing fit in one expression.
template <class W> W* ArchiveControl(W* widget, const char* name, int id)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setProperty("controlId", id);
    return widget;
}

// Zero means that no date is set; a time that IsPackableTime refuses counts as not set too.
bool IsDateSet(std::time_t t) { return t > 0 && IsPackableTime(t); }

// The default way to show a message. The dialogs call it through m_message, which can be exchanged
// for another function.
void ArchiveMessageSink(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, QApplication::applicationDisplayName(), text);
}

// The calendar day of a time in the local time zone. TimeOfDate is the way back, at local midnight
// unless an hour and minute are given.
QDate DateOfTime(std::time_t t) { return QDateTime::fromSecsSinceEpoch(t).date(); }

std::time_t TimeOfDate(const QDate& date, int hour = 0, int minute = 0)
{
    return QDateTime(date, QTime(hour, minute)).toSecsSinceEpoch();
}

} // namespace

// --- the settings dialogs

CArchiveMeetingGeneric::CArchiveMeetingGeneric(CArchiveCommandsSender& sender, SMeetingRecord& record, QWidget* parent)
    : QDialog(parent)
    , m_sender(sender)
    , m_record(record)
    , m_message(&ArchiveMessageSink)
{
    // Messages from the sender reach this dialog from here on. The former recipient is kept for
    // the destructor, so the sender must live longer than the dialog.
    m_previous = m_sender.SetRecipient(this);
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QGridLayout;
    nameRow->addWidget(new QLabel(tr("&Name:")), 0, 0);
    m_name = ArchiveControl(new QLineEdit, "IDC_ARCHIVE_NAME", 1192);
    m_name->setMaxLength(static_cast<int>(archive::kMaxNameLength));
    // The label was created without a variable, so it is fetched from the grid; as its buddy the
    // edit gets the focus from the label's shortcut.
    static_cast<QLabel*>(nameRow->itemAtPosition(0, 0)->widget())->setBuddy(m_name);
    nameRow->addWidget(m_name, 0, 1);
    m_publish = ArchiveControl(new QCheckBox(tr("&Publish meeting name")), "IDC_PUBLISH", 1285);
    nameRow->addWidget(m_publish, 1, 1);
    layout->addLayout(nameRow);

    auto* security = ArchiveControl(new QGroupBox(tr("Access Security")), "IDC_SECURITY_GROUP", 1362);
    auto* grid = new QGridLayout(security);
    m_passwordRequired
        = ArchiveControl(new QCheckBox(tr("Password is required to &retrieve meeting")), "IDC_PASSWORD_REQUIRED", 1286);
    grid->addWidget(m_passwordRequired, 0, 0, 1, 2);
    // Builds one hidden-text row and returns label and edit together, because both are switched on
    // and off as one group later.
    auto secretRow = [&](int row, const QString& caption, const char* name, int id, int labelId) {
        auto* label = ArchiveControl(new QLabel(caption), (std::string(name) + "_LABEL").c_str(), labelId);
        auto* edit = ArchiveControl(new QLineEdit, name, id);
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(static_cast<int>(archive::kMaxSecretLength));
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        return std::pair { label, edit };
    };
    auto [pl, p] = secretRow(1, tr("Pa&ssword:"), "IDC_PASSWORD", 1287, 1292);
    auto [pcl, pc] = secretRow(2, tr("Con&firm password:"), "IDC_PASSWORD_CONFIRM", 1288, 1293);
    m_password = p;
    m_passwordConfirm = pc;
    m_passwordWidgets = { pl, p, pcl, pc };
    m_codeRequired = ArchiveControl(
        new QCheckBox(tr("Security code is required to change or &delete meeting")), "IDC_CODE_REQUIRED", 1289);
    grid->addWidget(m_codeRequired, 3, 0, 1, 2);
    auto [cl, c] = secretRow(4, tr("&Code:"), "IDC_CODE", 1290, 1294);
    auto [ccl, cc] = secretRow(5, tr("Conf&irm code:"), "IDC_CODE_CONFIRM", 1291, 1295);
    m_code = c;
    m_codeConfirm = cc;
    m_codeWidgets = { cl, c, ccl, cc };
    layout->addWidget(security);

    auto* period = new QGroupBox(tr("Access Period"));
    auto* periodLayout = new QGridLayout(period);
    m_expiryText = ArchiveControl(new QLabel, "IDC_EXPIRY_TEXT", 1296);
    m_expiryText->setWordWrap(true);
    m_availabilityText = ArchiveControl(new QLabel, "IDC_AVAILABILITY_TEXT", 1297);
    m_availabilityText->setWordWrap(true);
    m_change = ArchiveControl(new QPushButton(tr("&Change...")), "IDC_CHANGE_PERIOD", 1188);
    periodLayout->addWidget(m_expiryText, 0, 0);
    periodLayout->addWidget(m_change, 0, 1, Qt::AlignTop);
    periodLayout->addWidget(m_availabilityText, 1, 0);
    layout->addWidget(period);

    auto* buttons = new QDialogButtonBox;
    m_extra = ArchiveControl(new QPushButton(tr("Revoke Request to Archive")), "IDC_REVOKE", 1194);
    buttons->addButton(m_extra, QDialogButtonBox::ActionRole);
    m_ok = ArchiveControl(buttons->addButton(QDialogButtonBox::Ok), "IDOK", 1);
    ArchiveControl(buttons->addButton(QDialogButtonBox::Cancel), "IDCANCEL", 2);
    ArchiveControl(buttons->addButton(QDialogButtonBox::Help), "ID_HELP", 57670)->setText(tr("&Help"));
    layout->addWidget(buttons);
    ConnectDialogHelp(*this, kTemplateId);
    // accept is virtual, so OK runs the checks of this class before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // clicked is sent for the person's clicks and not for setChecked. The update methods can
    // therefore tick boxes themselves without being called again, but must also refresh what
    // depends on those boxes.
    connect(m_passwordRequired, &QCheckBox::clicked, this, [this] { UpdatePasswordControls(); });
    connect(m_codeRequired, &QCheckBox::clicked, this, [this] { UpdateCodeControls(); });
    connect(m_change, &QPushButton::clicked, this, [this] { ChangeAccessPeriod(); });
}

// Gives the sender back to the recipient found at construction. A dialog opened from this one must
// have released the sender before this runs.
CArchiveMeetingGeneric::~CArchiveMeetingGeneric() { m_sender.SetRecipient(m_previous); }

// Asks the server for its limits and fills the controls from the record. The derived constructors
// call it before their own changes, since it sets the password and code texts. The reply comes
// later through OnArchiveCommand.
void CArchiveMeetingGeneric::Initialise()
{
    SNetMsg169 request;
    request.language = 0x0409;
    m_sender.SendMessage(request.Build()); // the answer may never come: OK then says so
    m_name->setText(QString::fromStdU16String(m_record.name));
    m_publish->setChecked(m_record.publish);
    m_passwordRequired->setChecked(m_record.passwordRequired);
    m_codeRequired->setChecked(m_record.codeRequired);
    m_password->setText(QString::fromStdU16String(m_record.password));
    m_passwordConfirm->setText(QString::fromStdU16String(m_record.password));
    m_code->setText(QString::fromStdU16String(m_record.code));
    m_codeConfirm->setText(QString::fromStdU16String(m_record.code));
    // Working copies: accept writes them to the record, and Cancel drops them.
    m_expiry = m_record.expiry;
    m_from = m_record.availableFrom;
    m_to = m_record.availableTo;
    UpdatePasswordControls();
    UpdateTexts();
}

void CArchiveMeetingGeneric::UpdatePasswordControls()
{
    const bool required = m_passwordRequired->isChecked();
    for (QWidget* w : m_passwordWidgets)
        w->setEnabled(required);
    // A password always brings a security code.
    if (required)
        m_codeRequired->setChecked(true);
    // Runs last because the code fields depend on the box that may just have been ticked.
    // Unticking the password leaves the code box ticked but lets the person change it again.
    UpdateCodeControls();
}

void CArchiveMeetingGeneric::UpdateCodeControls()
{
    // Locked while a password is required, so the code cannot be switched off alone.
    m_codeRequired->setEnabled(!m_passwordRequired->isChecked());
    for (QWidget* w : m_codeWidgets)
        w->setEnabled(m_codeRequired->isChecked());
}

QString CArchiveMeetingGeneric::ExpiryLabel() const { return QString::fromStdU16String(ExpiryText(m_expiry)); }

QString CArchiveMeetingGeneric::AvailabilityLabel() const
{
    return QString::fromStdU16String(AvailabilityText(m_from, m_to));
}

void CArchiveMeetingGeneric::UpdateTexts()
{
    m_expiryText->setText(ExpiryLabel());
    m_availabilityText->setText(AvailabilityLabel());
}

void CArchiveMeetingGeneric::OnArchiveCommand(std::span<const uint8_t> message)
{
    // The first byte is the message type, so the message must hold at least one byte. Other types
    // are ignored here.
    if (message[0] != msg::kArchiveParameters)
        return;
    auto parameters = SNetMsg170::Parse(message);
    if (!parameters)
        return;
    // Set once a reply has been parsed; until then accept refuses, since the limits come from this
    // reply.
    m_parametersReceived = true;
    m_defaultDays = parameters->defaultDays;
    m_maximumDays = parameters->maximumDays;
    // A reply without conditions keeps the text received before.
    if (!parameters->conditions.empty())
        m_conditions = QString::fromStdU16String(parameters->conditions);
    const std::time_t now = std::time(nullptr);
    const std::time_t maximumDate = DateOf(now + static_cast<std::time_t>(m_maximumDays) * kArchiveDay);
    // An expiry that is not set or lies past the server's maximum is replaced by the default. With
    // a default of 30 days and a maximum of 90, an expiry 120 days ahead becomes 30 days ahead,
    // while one 60 days ahead stays.
    if (!(IsDateSet(m_expiry) && m_expiry <= maximumDate)) {
        m_expiry = DateOf(now + static_cast<std::time_t>(m_defaultDays) * kArchiveDay);
        UpdateTexts();
    }
}

void CArchiveMeetingGeneric::ChangeAccessPeriod()
{
    CArchiveMtgEditDates dates(m_maximumDays, m_defaultDays, m_expiry, m_from, m_to, this);
    // The date dialog reports through the same function as this one, so a sink set here also
    // receives its messages.
    dates.SetMessageSink(m_message);
    if (dates.exec() != QDialog::Accepted)
        return;
    // Cancel has returned above, so the dates and both marks change together. OK counts as a
    // change even when the dates are the same; Changes reports the marks to the caller.
    m_expiry = dates.Expiry();
    m_expiryChanged = true;
    m_from = dates.From();
    m_to = dates.To();
    m_periodChanged = true;
    UpdateTexts();
}

// Shows the reason and moves the focus to the field to correct; with a null focus it stays where
// it was. The dialog stays open because accept returns after the call.
bool CArchiveMeetingGeneric::Refuse(const QString& text, QWidget* focus)
{
    m_message(this, text);
    if (focus)
        focus->setFocus();
    return false;
}

// Checks name, password, code, dates and the server's reply in this order, stopping at the first
// failure. The record's fields are written after the last check, so a refused OK leaves them as
// they were.
void CArchiveMeetingGeneric::accept()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        Refuse(ArchiveText(IDS_ARCHIVE_ENTER_NAME), m_name);
        return;
    }
    const bool passwordRequired = m_passwordRequired->isChecked();
    const bool codeRequired = m_codeRequired->isChecked();
    // In the dialog for an archived meeting an untouched placeholder counts as unchanged, so it is
    // neither compared nor measured.
    if (passwordRequired && IsPasswordChanged()) {
        if (m_password->text() != m_passwordConfirm->text()) {
            Refuse(ArchiveText(IDS_ARCHIVE_PASSWORDS_DIFFER), m_password);
            return;
        }
        if (m_password->text().size() < kMinimumArchiveSecret) {
            Refuse(ArchiveFill(IDS_ARCHIVE_PASSWORD_SHORT, { QString::number(kMinimumArchiveSecret) }), m_password);
            return;
        }
    }
    if (codeRequired && IsCodeChanged()) {
        if (m_code->text() != m_codeConfirm->text()) {
            Refuse(ArchiveText(IDS_ARCHIVE_CODES_DIFFER), m_code);
            return;
        }
        if (m_code->text().size() < kMinimumArchiveSecret) {
            Refuse(ArchiveFill(IDS_ARCHIVE_CODE_SHORT, { QString::number(kMinimumArchiveSecret) }), m_code);
            return;
        }
    }
    if (auto error = ValidateArchiveDates(m_expiry, m_from, m_to, m_maximumDays, std::time(nullptr))) {
        Refuse(QString::fromStdU16String(*error), m_change);
        return;
    }
    if (!m_parametersReceived) {
        Refuse(ArchiveText(IDS_ARCHIVE_NO_PARAMETERS), nullptr);
        return;
    }
    m_record.name = name.toStdU16String();
    m_record.publish = m_publish->isChecked();
    // Must come before the two required flags are written below: the comparison of box and record
    // needs the old flags, and afterwards they would always agree.
    NoteAccessChanges();
    // A text left in the disabled fields is not stored when the box is off. For an archived
    // meeting this may be the placeholder; kPasswordChanged in Changes tells whether the text is a
    // new password.
    m_record.password = passwordRequired ? m_password->text().toStdU16String() : std::u16string();
    m_record.code = codeRequired ? m_code->text().toStdU16String() : std::u16string();
    m_record.passwordRequired = passwordRequired;
    m_record.codeRequired = codeRequired;
    m_record.expiry = m_expiry;
    m_record.availableFrom = m_from;
    m_record.availableTo = m_to;
    QDialog::accept();
}

CArchiveMeetingDlg::CArchiveMeetingDlg(CArchiveCommandsSender& sender, SMeetingRecord& record, QWidget* parent)
    : CArchiveMeetingGeneric(sender, record, parent)
{
    Initialise();
    // The record may come from an earlier run of the dialog, so the mark is cleared here; OnExtra
    // sets it.
    m_record.revoke = false;
    setWindowTitle(ArchiveText(IDS_ARCHIVE_CAPTION));
    m_ok->setText(tr("Archive"));
    // One button has two uses: it revokes a request that is active, and otherwise shows the
    // conditions, staying hidden until there are some.
    if (!m_record.requestActive) {
        // The button shows the server's conditions of use once they have come.
        m_extra->setText(ArchiveText(IDS_ARCHIVE_CONDITIONS));
        m_extra->hide();
        m_conditionsTimer = new QTimer(this);
        auto check = [this] {
            if (m_conditions.isEmpty())
                return;
            m_extra->show();
            m_conditionsTimer->stop();
        };
        connect(m_conditionsTimer, &QTimer::timeout, this, check);
        // The conditions arrive in OnArchiveCommand of the base class, so the timer looks for them
        // every two seconds and stops when they are there. The single shot makes a first check as
        // soon as the event loop runs.
        m_conditionsTimer->start(2000);
        QTimer::singleShot(0, this, check);
    }
    connect(m_extra, &QPushButton::clicked, this, [this] { OnExtra(); });
}

void CArchiveMeetingDlg::OnExtra()
{
    if (m_record.requestActive) {
        // Revoking goes through the same checks as OK. The mark is set first, and taken back when
        // accept refused and the dialog is still open.
        m_record.revoke = true;
        accept();
        if (result() != QDialog::Accepted)
            m_record.revoke = false;
        return;
    }
    if (!m_conditions.isEmpty())
        QMessageBox::warning(this, ArchiveText(IDS_ARCHIVE_CONDITIONS), m_conditions);
}

CChangeArchivedMeeting::CChangeArchivedMeeting(CArchiveCommandsSender& sender, SMeetingRecord& record, QWidget* parent)
    : CArchiveMeetingGeneric(sender, record, parent)
{
    Initialise();
    m_extra->hide();
    m_ok->setText(tr("OK"));
    setWindowTitle(ArchiveText(IDS_ARCHIVE_EDIT_CAPTION));
    // No stored password or code comes back from the server: a placeholder stands for it.
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz.,-=+*!~#$^:;|";
    // The alphabet has 50 characters (10 digits, 26 letters, 14 signs), so an index of 0 to 49
    // leaves out the closing zero. Ten random characters are unlikely to equal a text the person
    // types, and the two methods below rely on that to notice a change.
    for (int i = 0; i < 10; ++i)
        m_placeholder += QChar::fromLatin1(alphabet[QRandomGenerator::global()->bounded(50)]);
    // Follows Initialise, which filled these same fields from the record. Both fields get the same
    // text, so they agree until one is edited.
    if (m_record.passwordRequired) {
        m_password->setText(m_placeholder);
        m_passwordConfirm->setText(m_placeholder);
    }
    if (m_record.codeRequired) {
        m_code->setText(m_placeholder);
        m_codeConfirm->setText(m_placeholder);
    }
}

bool CChangeArchivedMeeting::IsPasswordChanged() const
{
    if (!m_record.passwordRequired && m_password->text().isEmpty())
        return false;
    // For a meeting with a password, the ticked box and the untouched placeholder give false.
    // Unticking the box makes the first half true, and typing another text makes the second half
    // true.
    return m_passwordRequired->isChecked() != m_record.passwordRequired || m_password->text() != m_placeholder;
}

bool CChangeArchivedMeeting::IsCodeChanged() const
{
    if (!m_record.codeRequired && m_code->text().isEmpty())
        return false;
    return m_codeRequired->isChecked() != m_record.codeRequired || m_code->text() != m_placeholder;
}

void CChangeArchivedMeeting::NoteAccessChanges()
{
    // Changes is read after the dialog has closed, when the record already holds the new flags, so
    // the answers are kept here.
    m_passwordChanged = IsPasswordChanged();
    m_codeChanged = IsCodeChanged();
}

// Combines the marks into one set of bits for the caller, to be read after the dialog was
// accepted. The period and expiry marks come from ChangeAccessPeriod, the other two from
// NoteAccessChanges.
uint16_t CChangeArchivedMeeting::Changes() const
{
    uint16_t flags = 0;
    if (IsPeriodChanged())
        flags |= archive::kPeriodChanged;
    if (IsExpiryChanged())
        flags |= archive::kExpiryChanged;
    if (m_passwordChanged)
        flags |= archive::kPasswordChanged;
    if (m_codeChanged)
        flags |= archive::kCodeChanged;
    return flags;
}

// --- the access period

CArchiveMtgEditDates::CArchiveMtgEditDates(
    int maximumDays, int defaultDays, std::time_t expiry, std::time_t from, std::time_t to, QWidget* parent)
    : QDialog(parent)
    , m_maximumDays(maximumDays)
    , m_defaultDays(defaultDays)
    , m_expiry(expiry)
    , m_from(from)
    , m_to(to)
    , m_message(&ArchiveMessageSink)
{
    setWindowTitle(tr("Access Period"));
    const std::time_t now = std::time(nullptr);
    m_maximumDate = DateOf(now + static_cast<std::time_t>(std::min(maximumDays, 0xFFFF)) * kArchiveDay);
    m_defaultDate = DateOf(now + static_cast<std::time_t>(defaultDays) * kArchiveDay);
    auto* layout = new QVBoxLayout(this);
    auto* storage = new QGroupBox(tr("Storage"));
    auto* storageGrid = new QGridLayout(storage);
    storageGrid->addWidget(ArchiveControl(new QLabel(tr("Maximum storage time is %1 days (until %2).")
                                                         .arg(maximumDays)
                                                         .arg(QString::fromStdU16String(DateText(m_maximumDate)))),
                               "IDC_MAXIMUM_TEXT", 1382),
        0, 0, 1, 2);
    m_defaultStorage = ArchiveControl(new QRadioButton(tr("Default - %1 days (until %2)")
                                                           .arg(defaultDays)
                                                           .arg(QString::fromStdU16String(DateText(m_defaultDate)))),
        "IDC_DEFAULT_STORAGE", 1369);
    m_untilDate = ArchiveControl(new QRadioButton(tr("Until specific date:")), "IDC_UNTIL_DATE", 1190);
    m_storageDate = ArchiveControl(new QDateEdit, "IDC_STORAGE_DATE", 1370);
    m_storageDate->setCalendarPopup(true);
    // The calendar cannot go past the server's maximum, so a longer storage time cannot be picked
    // here.
    m_storageDate->setMaximumDate(DateOfTime(m_maximumDate));
    storageGrid->addWidget(m_defaultStorage, 1, 0, 1, 2);
    storageGrid->addWidget(m_untilDate, 2, 0);
    storageGrid->addWidget(m_storageDate, 2, 1);
    layout->addWidget(storage);

    auto* period = new QGroupBox(tr("Availability"));
    auto* grid = new QGridLayout(period);
    m_always = ArchiveControl(new QRadioButton(tr("Always (until deleted)")), "IDC_ALWAYS", 1191);
    m_during = ArchiveControl(new QRadioButton(tr("During specific time period:")), "IDC_DURING", 1193);
    grid->addWidget(m_always, 0, 0, 1, 8);
    grid->addWidget(m_during, 1, 0, 1, 8);
    // A day and a time of the period: "Day:", the day, "Time:", hour ":" minute, AM or PM.
    auto timeRow = [&](int row, STimeControls& c, const char* prefix, int firstId) {
        auto* dayLabel = new QLabel(tr("Day:"));
        auto* timeLabel = new QLabel(tr("Time:"));
        auto* colon = new QLabel(":");
        c.day = ArchiveControl(new QDateEdit, (std::string(prefix) + "_DAY").c_str(), firstId);
        c.day->setCalendarPopup(true);
        dayLabel->setBuddy(c.day);
        c.hour = ArchiveControl(new QComboBox, (std::string(prefix) + "_HOUR").c_str(), firstId + 1);
        c.minute = ArchiveControl(new QComboBox, (std::string(prefix) + "_MINUTE").c_str(), firstId + 2);
        // Editable, so that a minute such as 07 can be typed although the list has quarters of an
        // hour. The text can therefore be anything, and ParseTime has to check it.
        for (QComboBox* box : { c.hour, c.minute })
            box->setEditable(true);
        c.hour->addItems({ "12", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11" });
        c.minute->addItems({ "00", "15", "30", "45" });
        c.am = ArchiveControl(new QRadioButton(tr("AM")), (std::string(prefix) + "_AM").c_str(), firstId + 7);
        c.pm = ArchiveControl(new QRadioButton(tr("PM")), (std::string(prefix) + "_PM").c_str(), firstId + 8);
        // Radio buttons with the same parent exclude each other. With a parent of their own, AM
        // and PM form a separate pair; placed directly in the group box they would switch off
        // "Always" and "During".
        auto* half = new QWidget;
        auto* halfLayout = new QHBoxLayout(half);
        halfLayout->setContentsMargins(0, 0, 0, 0);
        halfLayout->addWidget(c.am);
        halfLayout->addWidget(c.pm);
        grid->addWidget(dayLabel, row, 1);
        grid->addWidget(c.day, row, 2);
        grid->addWidget(timeLabel, row, 3);
        grid->addWidget(c.hour, row, 4);
        grid->addWidget(colon, row, 5);
        grid->addWidget(c.minute, row, 6);
        grid->addWidget(half, row, 7);
        return std::vector<QWidget*> { dayLabel, timeLabel, colon, c.day, c.hour, c.minute, c.am, c.pm };
    };
    auto* startLabel = new QLabel(tr("Start"));
    grid->addWidget(startLabel, 2, 0, 1, 8);
    auto startWidgets = timeRow(3, m_start, "IDC_START", 1371);
    startWidgets.push_back(startLabel);
    auto* endLabel = new QLabel(tr("End"));
    grid->addWidget(endLabel, 4, 0);
    m_untilDeleted = ArchiveControl(new QCheckBox(tr("Until deleted")), "IDC_UNTIL_DELETED", 1377);
    grid->addWidget(m_untilDeleted, 4, 1, 1, 7);
    // The End row is kept apart from the other period controls because it depends on "Until
    // deleted" as well; the check box and the "End" label follow the period alone.
    m_endWidgets = timeRow(5, m_end, "IDC_END", 1374);
    m_periodWidgets = startWidgets;
    m_periodWidgets.push_back(m_untilDeleted);
    m_periodWidgets.push_back(endLabel);
    layout->addWidget(period);
    m_summary = ArchiveControl(new QLabel, "IDC_SUMMARY", 1391);
    m_summary->setWordWrap(true);
    m_summary->setMinimumHeight(60);
    layout->addWidget(m_summary);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The values as they came.
    const bool byDefault = !IsDateSet(m_expiry) || DateOf(m_expiry) == m_defaultDate;
    // Reads m_expiry before the lines below shift it by the same six hours. In the other order the
    // picker would get the shift twice and could show another day than the one kept.
    m_storageDate->setDate(DateOfTime(byDefault ? m_defaultDate : DateOf(m_expiry + 6 * 3600)));
    (byDefault ? m_defaultStorage : m_untilDate)->setChecked(true);
    if (!byDefault)
        m_expiry = DateOf(m_expiry + 6 * 3600);
    else
        m_expiry = m_defaultDate;
    // The last minute of the expiry day, shown in the End row when the record has no end.
    m_endTime = TimeOfDate(DateOfTime(m_expiry), 23, 59);
    const bool endSet = IsDateSet(m_to);
    m_untilDeleted->setChecked(!endSet);
    // One date is enough for a limited period: a start without an end ticks "Until deleted", and
    // an end without a start shows today as the start.
    const bool periodOn = IsDateSet(m_from) || IsDateSet(m_to);
    (periodOn ? m_during : m_always)->setChecked(true);
    FillTime(m_start, IsDateSet(m_from) ? m_from : DateOf(now));
    FillTime(m_end, endSet ? m_to : m_endTime);
    UpdateEnabled();
    // Called once by hand because the signals are connected below. Connected earlier, filling the
    // Start row would already run Refresh while the End row is still empty.
    Refresh();

    connect(m_defaultStorage, &QRadioButton::toggled, this, [this] { OnStorageChanged(); });
    connect(m_storageDate, &QDateEdit::dateChanged, this, [this] { OnStorageChanged(); });
    // With "Always" on, Refresh does not read the rows, so the zeros stay. Choosing "During"
    // switches this button off, which sends the same signal, and Refresh takes the dates from the
    // rows again.
    connect(m_always, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_from = m_to = 0;
        UpdateEnabled();
        Refresh();
    });
    // Zero stands for an open end. When the box is unticked, Refresh reads the end from its row,
    // which still shows the former values.
    connect(m_untilDeleted, &QCheckBox::toggled, this, [this](bool open) {
        if (open)
            m_to = 0;
        UpdateEnabled();
        Refresh();
    });
    for (const STimeControls* c : { &m_start, &m_end }) {
        connect(c->day, &QDateEdit::dateChanged, this, [this] { Refresh(); });
        connect(c->hour, &QComboBox::currentTextChanged, this, [this] { Refresh(); });
        connect(c->minute, &QComboBox::currentTextChanged, this, [this] { Refresh(); });
        // AM and PM exclude each other, so a change of either one toggles PM; connecting both
        // would run Refresh twice.
        connect(c->pm, &QRadioButton::toggled, this, [this] { Refresh(); });
    }
}

// Shows a time in a row of controls, in local time and on the 12-hour clock. Seconds are dropped,
// so a time read back by ParseTime is a full minute.
void CArchiveMtgEditDates::FillTime(const STimeControls& c, std::time_t t)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(t);
    c.day->setDate(when.date());
    const int hour = when.time().hour();
    // Hour 0 gives 11 % 12 + 1 = 12, hour 12 gives 23 % 12 + 1 = 12, and hour 13 gives 24 % 12 + 1
    // = 1, shown as "01".
    c.hour->setEditText(QStringLiteral("%1").arg((hour + 11) % 12 + 1, 2, 10, QChar('0')));
    c.minute->setEditText(QStringLiteral("%1").arg(when.time().minute(), 2, 10, QChar('0')));
    (hour > 11 ? c.pm : c.am)->setChecked(true);
}

// Turns a row back into a time. Digits with white space around them are accepted; an hour outside
// 1 to 12 or a minute over 59 gives nullopt.
std::optional<std::time_t> CArchiveMtgEditDates::ParseTime(const STimeControls& c) const
{
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d+)\\s*$"));
    const auto hour = number.match(c.hour->currentText());
    const auto minute = number.match(c.minute->currentText());
    if (!hour.hasMatch() || !minute.hasMatch())
        return std::nullopt;
    const int h = hour.captured(1).toInt();
    const int m = minute.captured(1).toInt();
    if (h < 1 || h > 12 || m < 0 || m > 59)
        return std::nullopt;
    // h % 12 makes 12 count as 0 before the half day is added: 12 AM is hour 0, 12 PM is hour 12,
    // and 3 PM is hour 15.
    return TimeOfDate(c.day->date(), h % 12 + (c.pm->isChecked() ? 12 : 0), m);
}

// Serves both storage choices: the two radio buttons exclude each other, so a change to either one
// toggles the default button, the one connected.
void CArchiveMtgEditDates::OnStorageChanged()
{
    const bool byDefault = m_defaultStorage->isChecked();
    m_storageDate->setEnabled(!byDefault);
    // A picked day becomes its local midnight.
    m_expiry = byDefault ? m_defaultDate : TimeOfDate(m_storageDate->date());
    if (m_untilDeleted->isChecked())
        m_endTime = TimeOfDate(DateOfTime(m_expiry), 23, 59);
    Refresh();
}

// Follows from the radio buttons and "Until deleted", and is called after each of them changes the
// dates. The End row needs both a limited period and an end that is not left open.
void CArchiveMtgEditDates::UpdateEnabled()
{
    const bool periodOn = m_during->isChecked();
    for (QWidget* w : m_periodWidgets)
        w->setEnabled(periodOn);
    for (QWidget* w : m_endWidgets)
        w->setEnabled(periodOn && !m_untilDeleted->isChecked());
    m_storageDate->setEnabled(m_untilDate->isChecked());
}

// Takes the dates from the controls, checks them and shows the result: the error in red, or the
// texts for expiry and availability. It also returns the error, empty when there is none.
QString CArchiveMtgEditDates::Refresh()
{
    QString error;
    if (m_during->isChecked()) {
        // A time that cannot be read leaves m_from at its last value.
        if (auto start = ParseTime(m_start))
            m_from = *start;
        else
            error = tr("Invalid format of the Start meeting availability time.");
        if (!m_untilDeleted->isChecked()) {
            if (auto end = ParseTime(m_end))
                m_to = *end;
            else if (error.isEmpty())
                error = tr("Invalid format of the End meeting availability time.");
        }
    }
    // Checks the dates as they now stand against the server's maximum and the present time. An
    // error found here replaces a message about the format, so the summary shows one error at a
    // time.
    if (auto invalid = ValidateArchiveDates(m_expiry, m_from, m_to, m_maximumDays, std::time(nullptr)))
        error = QString::fromStdU16String(*invalid);
    m_invalid = !error.isEmpty();
    m_summary->setText(m_invalid ? error
                                 : QString::fromStdU16String(ExpiryText(m_expiry)) + "\n\n"
                + QString::fromStdU16String(AvailabilityText(m_from, m_to)));
    m_summary->setStyleSheet(m_invalid ? QStringLiteral("color: rgb(255, 0, 0);") : QString());
    return error;
}

QString CArchiveMtgEditDates::Summary() const { return m_summary->text(); }

void CArchiveMtgEditDates::accept()
{
    // Takes over the controls before the dates are checked. When the check fails, the message is
    // shown and the dialog stays open.
    Refresh();
    if (auto error = ValidateArchiveDates(m_expiry, m_from, m_to, m_maximumDays, std::time(nullptr))) {
        m_message(this, QString::fromStdU16String(*error));
        return;
    }
    QDialog::accept();
}

// --- another name

CArchiveMtgDuplicateName::CArchiveMtgDuplicateName(const QString& taken, const QString& suggested, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Archived Meeting Name"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The following meeting name already exists on the server:")));
    layout->addWidget(ArchiveControl(new QLabel(taken), "IDC_TAKEN_NAME", 1312));
    layout->addWidget(new QLabel(tr("Please enter another name or use the suggested name:")));
    // Starts with the suggestion, so Accept at once takes it over. The suggestion is shown again
    // in a label below, where it stays readable after the edit was changed.
    m_name = ArchiveControl(new QLineEdit(suggested), "IDC_ARCHIVE_NAME", 1192);
    // A suggestion longer than the limit is cut in the edit field, while the label still shows it
    // whole.
    m_name->setMaxLength(static_cast<int>(archive::kMaxNameLength));
    layout->addWidget(m_name);
    layout->addWidget(new QLabel(tr("Suggested name:")));
    layout->addWidget(ArchiveControl(new QLabel(suggested), "IDC_SUGGESTED_NAME", 1313));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(tr("Accept"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The text as it stands in the field, white space at the ends included.
QString CArchiveMtgDuplicateName::Name() const { return m_name->text(); }

// --- the count-down

CArchiveMtgWaitServerResponce::CArchiveMtgWaitServerResponce(
    CArchiveCommandsSender& sender, const QString& prompt, int seconds, uint8_t type, QWidget* parent)
    : QDialog(parent)
    , m_sender(sender)
    , m_remaining(seconds)
    , m_type(type)
{
    setWindowTitle(ArchiveText(IDS_ARCHIVE_CAPTION));
    // The title bar gets no close button, in line with reject, which does nothing.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ArchiveControl(new QLabel(prompt), "IDC_PROMPT", 1313));
    m_countDown = ArchiveControl(new QLabel, "IDC_COUNT_DOWN", 1311);
    layout->addWidget(m_countDown);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // Cancel calls done itself because reject is empty. The results are 1 for a reply, 2 for a
    // time-out and 3 for Cancel.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        Release();
        done(3);
    });
    m_timer = new QTimer(this);
    // One tick a second; the timer is started in exec, so time spent before that does not count.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

CArchiveMtgWaitServerResponce::~CArchiveMtgWaitServerResponce() { Release(); }

// Takes the sender's messages for the time the dialog runs and gives them back before it returns.
// The caller learns from the result how the wait ended.
int CArchiveMtgWaitServerResponce::exec()
{
    m_previous = m_sender.SetRecipient(this);
    m_registered = true;
    m_timer->start();
    const int result = QDialog::exec();
    Release();
    return result;
}

// Escape and a request to close the window also end up here in a QDialog, so neither of them stops
// the wait.
void CArchiveMtgWaitServerResponce::reject()
{
    // The close box does nothing: Cancel is the way out.
}

void CArchiveMtgWaitServerResponce::Release()
{
    // Reached from a reply, the time-out, Cancel, exec and the destructor, so a second call must
    // do nothing. Without the guard it would set m_previous again, even when another recipient has
    // registered since.
    if (!m_registered)
        return;
    m_registered = false;
    m_timer->stop();
    m_sender.SetRecipient(m_previous);
}

void CArchiveMtgWaitServerResponce::Tick()
{
    // Tested before counting down, so 0 is shown for one second: with 3 seconds given, the ticks
    // show 2, 1 and 0, and the fourth one ends the wait. The label is empty until the first tick.
    if (m_remaining == 0) {
        Release();
        done(2);
        return;
    }
    --m_remaining;
    m_countDown->setText(tr("%1 sec(s)").arg(m_remaining));
}

void CArchiveMtgWaitServerResponce::OnArchiveCommand(std::span<const uint8_t> message)
{
    // Messages of another type are dropped while waiting; they are not passed on to the former
    // recipient.
    if (message[0] != m_type)
        return;
    // Copied because the span only refers to the sender's bytes, while the reply is needed after
    // this call.
    m_reply.assign(message.begin(), message.end());
    // Stops the timer and gives the sender back before the dialog ends, so no later tick or
    // message can change the result.
    Release();
    done(1);
}
