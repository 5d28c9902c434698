#include "capture/meetings/dialogs/UserInfoDlg.h"

#include "capture/meetings/MeetingStrings.h"
#include "ui_UserInfoDlg.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include <arpa/inet.h>

using namespace kavro::meetings;

namespace {
QString UserInfoText(int id) { return QString::fromStdU16String(LoadMeetingString(id)); }
} // namespace

CUserInfoDlg::CUserInfoDlg(const SParticipantInfo& participant, bool inMeeting, QWidget* parent, Resolver resolver)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::UserInfoDlg>())
{
    m_ui->setupUi(this);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    m_ui->IDC_USER_NAME->setText(QString::fromStdU16String(participant.name));
    m_ui->IDC_USER_ANNOTATE->setText(UserInfoText(participant.mayAnnotate ? IDS_PARTICIPANT_YES : IDS_PARTICIPANT_NO));
    m_ui->IDC_USER_NOTES->setText(QString::fromStdU16String(participant.notes));
    const QString notInMeeting = UserInfoText(IDS_NOT_IN_MEETING);
    if (!inMeeting) {
        for (QLabel* l :
            { m_ui->IDC_USER_ROLE, m_ui->IDC_USER_CONNECTED, m_ui->IDC_USER_ADDRESS, m_ui->IDC_USER_DOMAIN })
            l->setText(notInMeeting);
        return;
    }
    m_ui->IDC_USER_ROLE->setText(UserInfoText(participant.organizer ? IDS_ROLE_ORGANIZER : IDS_ROLE_PARTICIPANT));
    const QTime at = QDateTime::fromSecsSinceEpoch(participant.connectedAt).time();
    // The time of day in the person's format, without seconds.
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    // Cuts the seconds together with the separator before them: "h:mm:ss AP" becomes "h:mm AP" and
    // "HH.mm.ss" becomes "HH.mm".
    format.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    m_ui->IDC_USER_CONNECTED->setText(QLocale().toString(at, format).left(200));
    const QString address = QString::fromStdU16String(participant.address);
    m_ui->IDC_USER_ADDRESS->setText(address);

    in_addr parsed {};
    const QByteArray ascii = address.toLatin1();
    // inet_pton takes only the dotted IPv4 form, so an IPv6 address or a host name counts as not
    // valid.
    const bool valid
        = !address.isEmpty() && !address.startsWith(u'-') && inet_pton(AF_INET, ascii.constData(), &parsed) == 1;
    if (valid && parsed.s_addr == 0) {
        m_ui->IDC_USER_ADDRESS->setText(notInMeeting);
        m_ui->IDC_USER_DOMAIN->setText(notInMeeting);
        return;
    }
    // The address label keeps the text as it was given; only the host name is reported as unknown,
    // and no look-up starts.
    if (!valid) {
        m_ui->IDC_USER_DOMAIN->setText(UserInfoText(IDS_HOST_NAME_UNKNOWN));
        return;
    }
    // Set before the resolver runs, so a resolver that answers at once overwrites this text and
    // not the other way round.
    m_ui->IDC_USER_DOMAIN->setText(UserInfoText(IDS_HOST_NAME_SEARCHING));
    if (!resolver)
        resolver = &CUserInfoDlg::ResolveWithQt;
    // The answer reaches the label only while the dialog lives.
    QPointer<QLabel> domain = m_ui->IDC_USER_DOMAIN;
    resolver(address, this, [domain](const QString& host) {
        if (domain)
            domain->setText(host.isEmpty() ? UserInfoText(IDS_HOST_NAME_UNKNOWN) : host);
    });
}

CUserInfoDlg::~CUserInfoDlg() = default;

QString CUserInfoDlg::DomainName() const { return m_ui->IDC_USER_DOMAIN->text(); }

void CUserInfoDlg::ResolveWithQt(const QString& address, QObject* context, std::function<void(QString)> done)
{
    // Qt runs the look-up on its own threads and drops the answer when the
    // context object is gone.
    QHostInfo::lookupHost(address, context, [address, done](const QHostInfo& info) {
        QString host = info.error() == QHostInfo::NoError ? info.hostName() : QString();
        // A reverse look-up that finds no name gives the address back.
        if (host == address || !QHostAddress(host).isNull())
            host.clear();
        // An empty host stands for a failed look-up as well as for a missing name; the
        // constructor's callback shows both as unknown.
        done(host);
    });
}
