/*
 * Shows the result of the last version check and edits how often the program checks. The settings
 * section "VersionInfo" is the shared state: the page reads the schedule, version and date from
 * it, and Apply writes the schedule back. OnCheckNow starts a check whose answer arrives later in
 * OnAnswer, which either reads the settings again or shows an error text. The schedule is stored
 * only through Apply, so changing the buttons alone saves nothing.
 */
#include "capture/app/CheckAppVersionSchedDlg.h"

#include "capture/app/OnlineLinkRequest.h"
#include "capture/app/OnlineLinks.h"
#include "capture/app/ProfileStore.h"
#include "capture/app/VersionCheck.h"
#include "capture/resources/Resource.h"
#include "platform/base/QtString.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "ui_CheckAppVersionSchedDlg.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>

namespace {

constexpr const char16_t* kVersionPageSection = u"VersionInfo";
constexpr const char16_t* kUnknown = u"<unknown>";
constexpr const char16_t* kNotLatest = u"You are not using the latest version.\nWe recommend updating the software.";
constexpr const char16_t* kLatest
    = u"You are using the latest version of the application.\nCheck for new versions periodically.";
constexpr const char16_t* kNeverChecked = u"To find out if a newer version of the application is available, check the "
                                          u"website (click Check Version Now)";
constexpr const char16_t* kContacting = u"Contacting the %1 website to obtain version information...";
constexpr const char16_t* kNoVersionFound = u"The website gave no version information.";
constexpr const char16_t* kPositiveInteger = u"Please enter a positive integer.";

QString PageText(const CString& text) { return ToQString(text); }

} // namespace

// Gives five known codes a sentence of their own. Any other code appears as a number within a
// general text, so that 12005 can still be read off the page.
CString VersionCheckErrorText(int errorCode)
{
    switch (errorCode) {
    case 12002:
        return u"The request has timed out.";
    case 12007:
        return u"The server name could not be resolved.";
    case 12029:
        return u"The attempt to connect to the server failed.";
    case 12030:
        return u"The connection with the server has been terminated.";
    case 12031:
        return u"The connection with the server has been reset.";
    default: {
        CString code;
        // The inserts are passed as strings, so the number is turned into text first.
        code.Format(u"%d", errorCode);
        return FormatMessageText(CString(u"Error connecting to the website to check version number (Internet error "
                                         u"code %1!d!).\nCheck that the computer is connected to the Internet."),
            { code });
    }
    }
}

CCheckAppVersionSchedDlg::CCheckAppVersionSchedDlg(CProfileStore& settings, CVersionCheck& check, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::CheckAppVersionSchedDlg>())
    , m_settings(settings)
    , m_check(check)
    , m_linkRequest(std::make_unique<COnlineLinkRequest>())
{
    m_ui->setupUi(this);
    CString current;
    if (!GetAppFileVersion(current))
        current = kUnknown;
    m_currentVersion = PageText(current);
    m_ui->IDC_CURRENT_VERSION->setText(m_currentVersion);
    int frequency = 7;
    m_settings.ReadInt(kVersionPageSection, u"CheckVersionsFreq", frequency);
    // One stored number selects the button: 14 selects the days button and shows 14, 0 or less
    // selects every start, and anything above 1000, such as kNeverValue, selects never.
    if (frequency >= 1 && frequency <= 1000) {
        m_ui->IDC_CHECK_EVERY->setChecked(true);
        m_ui->IDC_CHECK_DAYS->setText(QString::number(frequency));
    } else {
        (frequency > 1000 ? m_ui->IDC_CHECK_NEVER : m_ui->IDC_CHECK_AT_START)->setChecked(true);
        m_ui->IDC_CHECK_DAYS->setText(QStringLiteral("0"));
    }
    // Called by hand because the buttons are connected only below, so the setChecked calls above
    // did not reach it.
    OnScheduleChosen();
    // A change of choice toggles two buttons and so calls this twice, which does no harm as it
    // only reads the current state.
    for (QRadioButton* radio : { m_ui->IDC_CHECK_AT_START, m_ui->IDC_CHECK_EVERY, m_ui->IDC_CHECK_NEVER })
        connect(radio, &QRadioButton::toggled, this, [this] { OnScheduleChosen(); });
    connect(m_ui->IDC_CHECK_NOW, &QPushButton::clicked, this, [this] { OnCheckNow(); });
    connect(m_ui->IDC_UPDATES_WEBSITE, &QPushButton::clicked, this,
        [this] { OpenOnlineLink(*m_linkRequest, &COnlineLinks::GetSoftwareUpdateLink, this); });
    RefreshStatus();
}

CCheckAppVersionSchedDlg::~CCheckAppVersionSchedDlg() = default;

QString CCheckAppVersionSchedDlg::StatusText() const { return m_ui->IDC_STATUS_TEXT->text(); }

void CCheckAppVersionSchedDlg::OnScheduleChosen()
{
    m_ui->IDC_CHECK_DAYS->setEnabled(m_ui->IDC_CHECK_EVERY->isChecked());
}

// Builds all three texts from the settings. Without a stored version, or with a version but no
// date, the status keeps the advice to check now.
void CCheckAppVersionSchedDlg::RefreshStatus()
{
    CString available;
    m_settings.ReadString(kVersionPageSection, u"LastAvailableVersionStr", available);
    QString date = PageText(CString(kUnknown));
    CString status = kNeverChecked;
    if (available.IsEmpty()) {
        available = kUnknown;
    } else {
        // -1 stands for no date.
        int checkedOn = -1;
        m_settings.ReadInt(kVersionPageSection, u"LastVersionCheckedOn", checkedOn);
        if (checkedOn != -1) {
            // The date is stored as seconds since 1970 in UTC and shown in local time.
            const QDateTime when = QDateTime::fromSecsSinceEpoch(checkedOn).toLocalTime();
            const QLocale locale;
            QString time = locale.timeFormat(QLocale::ShortFormat);
            // Cuts the seconds out of the locale's own pattern, written with a colon or a dot:
            // "HH:mm:ss" becomes "HH:mm".
            time.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
            date = locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral("  ")
                + when.time().toString(time);
            status = IsOlderVersion(FromQString(m_currentVersion), available) ? kNotLatest : kLatest;
        }
    }
    m_ui->IDC_AVAILABLE_VERSION->setText(PageText(available));
    m_ui->IDC_DATE_CHECKED->setText(date);
    m_ui->IDC_STATUS_TEXT->setText(PageText(status));
}

void CCheckAppVersionSchedDlg::OnCheckNow()
{
    m_ui->IDC_STATUS_TEXT->setText(PageText(
        FormatMessageText(CString(kContacting), { CStringTable::Instance().Get(tavrin_res::IDS_FAMILY_NAME) })));
    // The answer can come after the page has closed. The QPointer turns null when the page is
    // destroyed, and the answer is then dropped.
    QPointer<CCheckAppVersionSchedDlg> page(this);
    m_check.StartVersionCheck([page](const CVersionCheck::SAnswer& answer) {
        // The outcome travels as an int because the header only forward-declares CVersionCheck and
        // cannot name its nested types.
        if (page)
            page->OnAnswer(int(answer.outcome), answer.errorCode);
    });
}

void CCheckAppVersionSchedDlg::OnAnswer(int outcome, int errorCode)
{
    // The version and date are taken from the settings, not from the answer.
    if (outcome == CVersionCheck::SAnswer::kStored)
        RefreshStatus();
    else if (outcome == CVersionCheck::SAnswer::kNoVersion)
        m_ui->IDC_STATUS_TEXT->setText(PageText(CString(kNoVersionFound)));
    else
        m_ui->IDC_STATUS_TEXT->setText(PageText(VersionCheckErrorText(errorCode)));
}

// Turns the chosen button into the one number that the constructor reads back. With validateOnly
// the same tests run and the same message appears, but nothing is stored.
bool CCheckAppVersionSchedDlg::Apply(bool validateOnly)
{
    int value = 0;
    if (m_ui->IDC_CHECK_EVERY->isChecked()) {
        bool ok = false;
        const QString typed = m_ui->IDC_CHECK_DAYS->text().trimmed();
        const long days = typed.toLong(&ok);
        // toLong accepts a sign, so signs are refused separately: "+5" would otherwise pass as 5
        // and "-0" as 0. The upper limit also keeps the value within an int.
        if (!ok || days < 0 || days > 99999 || typed.startsWith(u'+') || typed.startsWith(u'-')) {
            AfxMessageBox(CString(kPositiveInteger), MB_OK | MB_ICONWARNING);
            // The wrong entry is selected so that typing replaces it, and false tells the caller
            // that nothing was stored.
            m_ui->IDC_CHECK_DAYS->setFocus();
            m_ui->IDC_CHECK_DAYS->selectAll();
            return false;
        }
        value = int(days);
    } else if (m_ui->IDC_CHECK_NEVER->isChecked()) {
        value = kNeverValue;
    }
    // With neither the days nor the never button chosen, value is still 0, which means every
    // start.
    if (!validateOnly)
        m_settings.WriteInt(kVersionPageSection, u"CheckVersionsFreq", value);
    return true;
}
