#include "capture/meetings/dialogs/DlgInitialData.h"

#include "ui_DlgInitialData.h"

#include <QCloseEvent>
#include <QPushButton>

#include <algorithm>

CDlgInitialData::CDlgInitialData(int steps, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgInitialData>())
{
    m_ui->setupUi(this);
    m_ui->IDC_SYNC_PROGRESS->setRange(0, std::max(steps, 0));
    m_ui->IDC_SYNC_PROGRESS->setValue(0);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

CDlgInitialData::~CDlgInitialData() = default;

void CDlgInitialData::StepIt()
{
    QProgressBar* bar = m_ui->IDC_SYNC_PROGRESS;
    // Like a progress control's step: past the end it starts again.
    int next = bar->value() + 1;
    if (next > bar->maximum())
        next = bar->minimum() + (next - bar->maximum());
    bar->setValue(next);
}

int CDlgInitialData::Position() const { return m_ui->IDC_SYNC_PROGRESS->value(); }

void CDlgInitialData::closeEvent(QCloseEvent* event)
{
    // The close box ends the dialog as done, not as cancelled.
    event->ignore();
    accept();
}
