/*
 * Shows a warning dialog whose button handlers lead to QDialog's accept or reject. Both run done,
 * the one place where the check box is written back, so no button has to save it. The Setup button
 * adds a flag that outlives the dialog's result.
 */
#include "frontend/DetectDlg.h"
#include "frontend/FrontendHelp.h"
#include "frontend/ProductNameTexts.h"

#include "common/DeviceServiceConnection.h"
#include "ui_DetectDlg.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace {
constexpr const char16_t* kDetectFailNotification = u"PortSettings\\DetectFailNotification";
}

CDetectDlg::CDetectDlg(IKavroServiceConnection* connection, std::uint32_t oemFeatures, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DetectDlg>())
    , m_connection(connection)
{
    m_ui->setupUi(this);
    ShowProductNames(*this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_ui->IDC_DETECT_PICTURE->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    // A missing setting reads as 1, so the box starts checked. The signed cast makes a stored
    // 0xFFFFFFFF count as -1 and leaves it clear.
    const bool notify
        = !m_connection || static_cast<std::int32_t>(m_connection->GetDwordSettingOr(kDetectFailNotification, 1)) > 0;
    m_ui->IDC_DETECT_NOTIFY->setChecked(notify);
    m_ui->IDC_DETECT_SETUP->setVisible((oemFeatures & kOEMNoSetup) == 0);
    connect(
        m_ui->ID_HELP, &QPushButton::clicked, this, [this] { ShowFrontendHelp(this, QStringLiteral("detect.html")); });
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->IDC_DETECT_SETUP, &QPushButton::clicked, this, [this] {
        // Set before reject, which ends the dialog. Its result equals Cancel's, so only
        // IsSetupRequested tells the two apart.
        m_setupRequested = true;
        reject();
    });
}

CDetectDlg::~CDetectDlg() = default;

QPoint CDetectDlg::CentredPosition(const QRect& desktop, const QSize& dialog)
{
    // A 400x200 dialog on a 1920x1080 desktop at 0,0 lands at x 760, y 440 - 20 = 420.
    return QPoint(desktop.left() + (desktop.width() - dialog.width()) / 2,
        desktop.top() + (desktop.height() - dialog.height()) / 2 - 20);
}

void CDetectDlg::showEvent(QShowEvent* event)
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(CentredPosition(screen->geometry(), size()));
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

void CDetectDlg::done(int result)
{
    if (m_connection)
        m_connection->SetDwordSetting(kDetectFailNotification, m_ui->IDC_DETECT_NOTIFY->isChecked() ? 1 : 0);
    QDialog::done(result);
}
