/*
 * Runs the caller's calibration action when the notice is accepted, then closes it; Cancel closes
 * it without running anything.
 */
#include "frontend/AskToCalibrateDlg.h"
#include "frontend/ProductNameTexts.h"

#include "ui_AskToCalibrateDlg.h"

CAskToCalibrateDlg::CAskToCalibrateDlg(std::function<void()> calibrate, QWidget* parent)
    : CSpecialPopupDialog(kVisibleMs, 10, parent)
    , m_ui(std::make_unique<Ui::AskToCalibrateDlg>())
    , m_calibrate(std::move(calibrate))
{
    m_ui->setupUi(this);
    ShowProductNames(*this);
    // Qt deletes the dialog once it closes, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(m_ui->IDOK, &QPushButton::clicked, this, &CAskToCalibrateDlg::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

CAskToCalibrateDlg::~CAskToCalibrateDlg() = default;

void CAskToCalibrateDlg::accept()
{
    if (m_calibrate)
        m_calibrate();
    QDialog::accept();
}
