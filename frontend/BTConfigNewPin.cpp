/*
 * Offers the current passkey for editing and hands back whatever the edit holds. Nothing is
 * checked or stored here: the caller must look at the dialog's result before using the text, and
 * CBTConfigDlg cuts it to four characters.
 */
#include "frontend/BTConfigNewPin.h"

#include "ui_BTConfigNewPin.h"

CBTConfigNewPin::CBTConfigNewPin(const QString& current, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::BTConfigNewPin>())
{
    m_ui->setupUi(this);
    m_ui->IDC_BT_NEW_PIN->setText(current);
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

CBTConfigNewPin::~CBTConfigNewPin() = default;

QString CBTConfigNewPin::Pin() const { return m_ui->IDC_BT_NEW_PIN->text(); }
void CBTConfigNewPin::SetPin(const QString& text) { m_ui->IDC_BT_NEW_PIN->setText(text); }
