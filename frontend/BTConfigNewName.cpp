/*
 * Lets the user edit a copy of the current name and takes it over only when OK finds it not empty.
 */
#include "frontend/BTConfigNewName.h"

#include "frontend/FrontendStrings.h"
#include "ui_BTConfigNewName.h"

#include <QMessageBox>

CBTConfigNewName::CBTConfigNewName(const QString& current, int maxLength, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::BTConfigNewName>())
    , m_name(current)
{
    m_ui->setupUi(this);
    m_ui->IDC_BT_CURRENT_NAME->setText(current);
    // The limit is set before the text, so a current name that is too long is cut in the edit.
    m_ui->IDC_BT_NEW_NAME->setMaxLength(maxLength);
    m_ui->IDC_BT_NEW_NAME->setText(current);
    message = [this](unsigned text, unsigned caption) {
        QMessageBox::warning(this, FrontendString(caption), FrontendString(text));
    };
    connect(m_ui->IDOK, &QPushButton::clicked, this, &CBTConfigNewName::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

CBTConfigNewName::~CBTConfigNewName() = default;

void CBTConfigNewName::SetName(const QString& text) { m_ui->IDC_BT_NEW_NAME->setText(text); }

void CBTConfigNewName::accept()
{
    const QString name = m_ui->IDC_BT_NEW_NAME->text();
    if (name.isEmpty()) {
        if (message)
            message(frontend_strings::kBtNameEmpty, frontend_strings::kBtError);
        // Returning without QDialog::accept keeps the dialog open for another try. m_name still
        // holds the name passed in, as it does after Cancel.
        return;
    }
    m_name = name;
    QDialog::accept();
}
