/*
 * Shows a status text in a popup and turns its dismissal into a call of the caller's cancel
 * function.
 */
#include "frontend/SystemCnxStatusDlg.h"

#include "ui_SystemCnxStatusDlg.h"

CSystemCnxStatusDlg::CSystemCnxStatusDlg(int visibleMs, std::function<void()> cancel, QWidget* parent)
    : CSpecialPopupDialog(visibleMs, 4, parent)
    , m_ui(std::make_unique<Ui::SystemCnxStatusDlg>())
    , m_cancel(std::move(cancel))
{
    m_ui->setupUi(this);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &CSystemCnxStatusDlg::reject);
}

CSystemCnxStatusDlg::~CSystemCnxStatusDlg() = default;

void CSystemCnxStatusDlg::SetText(const QString& text)
{
    m_ui->IDC_CNX_TEXT->setText(text);
    // Paints at once, so the text appears even if the caller keeps the event loop waiting.
    m_ui->IDC_CNX_TEXT->repaint();
}

QString CSystemCnxStatusDlg::Text() const { return m_ui->IDC_CNX_TEXT->text(); }

void CSystemCnxStatusDlg::reject()
{
    // Escape arrives here too, through QDialog. An empty function is allowed.
    if (m_cancel)
        m_cancel();
    QDialog::reject();
}
