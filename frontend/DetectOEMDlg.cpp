/*
 * Shows a warning dialog that can only be acknowledged, with the same picture, stay-on-top flag
 * and show sequence as CDetectDlg. It reads no setting and stores none.
 */
#include "frontend/DetectOEMDlg.h"

#include "frontend/DetectDlg.h"
#include "frontend/ProductNameTexts.h"
#include "ui_DetectOEMDlg.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

CDetectOEMDlg::CDetectOEMDlg(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DetectOEMDlg>())
{
    m_ui->setupUi(this);
    ShowProductNames(*this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_ui->IDC_DETECT_PICTURE->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    // No handler is connected to this button here, so it is hidden.
    m_ui->ID_HELP->hide();
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
}

CDetectOEMDlg::~CDetectOEMDlg() = default;

void CDetectOEMDlg::showEvent(QShowEvent* event)
{
    // Shares CDetectDlg's formula, so both dialogs follow one placement rule.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(CDetectDlg::CentredPosition(screen->geometry(), size()));
    QDialog::showEvent(event);
    raise();
    activateWindow();
}
