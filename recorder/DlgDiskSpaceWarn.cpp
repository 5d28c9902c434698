/*
 * Shows the free disk space and turns the user's answer into the dialog's accepted or rejected
 * result. The text is built by static functions, so it can be had without a dialog.
 */
#include "recorder/DlgDiskSpaceWarn.h"

#include "recorder/RecorderStrings.h"
#include "ui_DlgDiskSpaceWarn.h"

using namespace kavro::recorder;

CDlgDiskSpaceWarn::CDlgDiskSpaceWarn(int64_t freeMB, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgDiskSpaceWarn>())
{
    m_ui->setupUi(this);
    m_ui->IDC_DISK_TEXT->setText(WarningText(freeMB));
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgDiskSpaceWarn::~CDlgDiskSpaceWarn() = default;

QString CDlgDiskSpaceWarn::SizeText(int64_t freeMB)
{
    // Whole-number division picks the unit: 1023 gives 0 and stays in MB, 1536 gives 1 and shows
    // as 1.50.
    if (freeMB / 1024 != 0)
        return QString::asprintf("%.02f ", double(freeMB) / 1024.0) + RecorderText(46);
    return QString::number(freeMB) + u' ' + RecorderText(45);
}

QString CDlgDiskSpaceWarn::WarningText(int64_t freeMB)
{
    // The extra advice appears only below 500 MB; at exactly 500 its place stays empty.
    const QString advice = freeMB < 500 ? RecorderText(70) : QString();
    return RecorderText(63).arg(SizeText(freeMB), advice);
}

QString CDlgDiskSpaceWarn::Text() const { return m_ui->IDC_DISK_TEXT->text(); }
