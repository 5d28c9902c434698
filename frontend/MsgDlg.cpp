/*
 * The form's label alone holds the text. Closing deletes the object, so it must be created with
 * new.
 */
#include "frontend/MsgDlg.h"

#include "ui_MsgDlg.h"

CMsgDlg::CMsgDlg(const QString& text, int visibleMs, QWidget* parent)
    : CSpecialPopupDialog(visibleMs, 10, parent)
    , m_ui(std::make_unique<Ui::MsgDlg>())
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    m_ui->IDC_MSG_TEXT->setText(text);
}

CMsgDlg::~CMsgDlg() = default;

QString CMsgDlg::Text() const { return m_ui->IDC_MSG_TEXT->text(); }
