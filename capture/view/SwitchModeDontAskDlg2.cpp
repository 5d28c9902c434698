/*
 * Builds a small modal warning with two buttons, each ending the dialog with its own answer code.
 * DoModal runs it and reduces whatever exec returns to one of the two answers.
 */
#include "capture/view/SwitchModeDontAskDlg2.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

CSwitchModeDontAskDlg2::CSwitchModeDontAskDlg2(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("IDD_LINK_NOT_FOUND"));
    setWindowTitle(QStringLiteral("Hyperlink"));
    auto* layout = new QGridLayout(this);
    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral("The hyperlink could not be found."), this);
    text->setObjectName(QStringLiteral("IDC_LINK_NOT_FOUND_TEXT"));
    text->setProperty("controlId", int(kIdText));
    layout->addWidget(text, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_editRemove = new QPushButton(QStringLiteral("&Edit/Remove Hyperlink"), this);
    // The property carries the control id, not the answer: this button has id 6 and answer 7,
    // while Cancel has id 7 and answer 6.
    m_editRemove->setProperty("controlId", int(kIdEditRemove));
    m_editRemove->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setProperty("controlId", int(kIdCancel));
    buttons->addWidget(m_editRemove);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons, 1, 0, 1, 2);
    // Escape and the window's close button answer Cancel.
    connect(m_editRemove, &QPushButton::clicked, this, [this] { done(kEditRemove); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kCancel); });
}

int CSwitchModeDontAskDlg2::DoModal()
{
    const int answer = exec();
    // Escape makes exec return QDialog's Rejected, 0, which is neither answer; everything but
    // kEditRemove therefore becomes kCancel.
    return answer == kEditRemove ? kEditRemove : kCancel;
}
