/*
 * Builds a modal question from a text id and turns its two buttons into the dialog result,
 * accepted or rejected.
 */
#include "recorder/MsgBox.h"

#include "recorder/RecorderStrings.h"
#include "ui_MsgBox.h"

#include <QStyle>

CMsgBox::CMsgBox(int bitmapId, int messageId, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::MsgBox>())
{
    m_ui->setupUi(this);
    setWindowTitle(kavro::recorder::RecorderText(kavro::recorder::kStrAppName));
    m_ui->IDC_MSG_TEXT->setText(kavro::recorder::RecorderText(messageId));
    m_ui->IDC_MSG_PICTURE->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    // The id does not choose the icon above; it is only kept as a property.
    m_ui->IDC_MSG_PICTURE->setProperty("bitmapId", bitmapId);
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because deleting m_ui needs the complete Ui::MsgBox, which the header only
// forward-declares.
CMsgBox::~CMsgBox() = default;

QString CMsgBox::Text() const { return m_ui->IDC_MSG_TEXT->text(); }
