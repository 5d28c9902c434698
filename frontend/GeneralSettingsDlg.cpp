/*
 * Runs the settings page for the stylus buttons and for starting calibration. The constructor
 * loads both button actions through the host's service connection, and ApplyOptions later compares
 * the boxes with those loaded values to decide whether to store and announce anything. A timer
 * keeps the calibrate button in step with the slot meanwhile. The stylus picture uses magenta as
 * its transparent colour, which is replaced by the page's button colour.
 */
#include "frontend/GeneralSettingsDlg.h"

#include "common/InterAppComm.h"
#include "common/KavroServiceConnection.h"
#include "frontend/FrontendStrings.h"
#include "ui_GeneralSettingsDlg.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr const char16_t* kActionBig = u"PortSettings\\ActionButtonBig";
constexpr const char16_t* kActionSmall = u"PortSettings\\ActionButtonSmall";
constexpr QRgb kMagenta = 0xFFFF00FF;

// The built-in picture: a stylus with its two side buttons on magenta.
QImage BuiltInStylus()
{
    QImage image(200, 64, QImage::Format_RGB32);
    image.fill(kMagenta);
    QPainter painter(&image);
    // Smoothed edges would blend with the magenta background, and such mixed pixels would not
    // match the exact colour that MaskedOnFace replaces.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(QColor(0x40, 0x48, 0x58));
    painter.drawRoundedRect(QRect(30, 22, 150, 20), 8, 8);
    painter.setBrush(QColor(0xB0, 0xB0, 0xB0));
    const QPoint tip[] = { QPoint(30, 24), QPoint(6, 32), QPoint(30, 40) };
    painter.drawPolygon(tip, 3);
    painter.setBrush(QColor(0x30, 0x80, 0xE0));
    painter.drawRect(QRect(70, 16, 28, 7)); // the big button
    painter.drawRect(QRect(106, 17, 16, 6)); // the small button
    return image;
}

} // namespace

CGeneralSettingsDlg::CGeneralSettingsDlg(IDeviceSettingsHost& host, std::function<void()> endSheet, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::GeneralSettingsDlg>())
    , m_host(host)
    , m_endSheet(std::move(endSheet))
{
    m_ui->setupUi(this);
    // Called once here so that the button is right before the first timer tick, a second later.
    UpdateCalibrateButton();
    m_ui->IDC_STYLUS_PICTURE->setPixmap(
        QPixmap::fromImage(StylusPicture(QCoreApplication::applicationDirPath(), palette().color(QPalette::Button))));
    // The position in this list is the stored value: 0 is Off, 1 Left Click, up to 5 for Show/Hide
    // Tool Palette.
    const QStringList actions = FrontendString(frontend_strings::kButtonActions).split(u';');
    m_ui->IDC_ACTION_BIG->addItems(actions);
    m_ui->IDC_ACTION_SMALL->addItems(actions);
    // Without a service both members keep their initial values, and the boxes show those.
    if (CKavroServiceConnection* connection = m_host.Connection()) {
        m_readBig = static_cast<int>(connection->GetDwordSettingOr(kActionBig, kDefaultBig));
        m_readSmall = static_cast<int>(connection->GetDwordSettingOr(kActionSmall, kDefaultSmall));
    }
    m_ui->IDC_ACTION_BIG->setCurrentIndex(m_readBig);
    m_ui->IDC_ACTION_SMALL->setCurrentIndex(m_readSmall);
    m_ui->IDC_BATTERY->hide();
    m_ui->IDC_BATTERY_LABEL->hide();
    connect(m_ui->IDC_CALIBRATE, &QPushButton::clicked, this, [this] {
        // The sheet is ended before calibration is requested; a page without a sheet may pass an
        // empty function.
        if (m_endSheet)
            m_endSheet();
        m_host.RequestCalibration();
    });
    connect(m_ui->IDC_RESTORE_DEFAULT, &QPushButton::clicked, this, [this] {
        // Changes the boxes only; nothing is stored until ApplyOptions runs.
        m_ui->IDC_ACTION_BIG->setCurrentIndex(kDefaultBig);
        m_ui->IDC_ACTION_SMALL->setCurrentIndex(kDefaultSmall);
    });
    // The slot can open or close while the page is up, so its state is polled every second.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CGeneralSettingsDlg::UpdateCalibrateButton);
    m_timer.start();
}

CGeneralSettingsDlg::~CGeneralSettingsDlg() = default;

void CGeneralSettingsDlg::UpdateCalibrateButton() { m_ui->IDC_CALIBRATE->setEnabled(m_host.Slot(kSlotMouse).IsOpen()); }

QImage CGeneralSettingsDlg::MaskedOnFace(QImage picture, const QColor& face)
{
    // The loop reads each line as 32-bit QRgb values, so a picture loaded in another depth has to
    // be converted first.
    picture = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // Compares colour without the top byte: 0xFFFF00FF and 0x00FF00FF both count as magenta,
        // while 0xFFFE00FF does not.
        for (int x = 0; x < picture.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (kMagenta & 0xFFFFFF))
                line[x] = face.rgb();
    }
    return picture;
}

QImage CGeneralSettingsDlg::StylusPicture(const QString& programFolder, const QColor& face)
{
    // A bitmap beside the program replaces the built-in drawing; a file that is absent or cannot
    // be read gives a null image. Either picture goes through the same masking.
    QImage picture(programFolder + QStringLiteral("/StylusPen_vobrix.bmp"));
    if (picture.isNull())
        picture = BuiltInStylus();
    return MaskedOnFace(std::move(picture), face);
}

bool CGeneralSettingsDlg::ApplyOptions(bool validateOnly)
{
    // This page has nothing to validate, since the boxes offer only listed actions.
    if (validateOnly)
        return true;
    const int big = m_ui->IDC_ACTION_BIG->currentIndex();
    const int small = m_ui->IDC_ACTION_SMALL->currentIndex();
    // Compared with the values loaded by the constructor; when both are equal, nothing is written
    // and no program is told.
    m_changed = big != m_readBig || small != m_readSmall;
    if (!m_changed)
        return true;
    if (CKavroServiceConnection* connection = m_host.Connection()) {
        connection->SetDwordSetting(kActionBig, static_cast<std::uint32_t>(big));
        connection->SetDwordSetting(kActionSmall, static_cast<std::uint32_t>(small));
    }
    // Sent after both settings are written, without waiting for answers and not to this program
    // itself. It goes out even when there was no connection to store them.
    m_host.BroadcastCommand(false, MakeInterAppWParam(kCmdDeviceHandOver, 5), kAppPelsor, false);
    return true;
}
