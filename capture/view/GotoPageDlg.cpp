/*
 * Builds a small modal-style form around one number field and lets it close with OK only when the
 * text parses as a page in range. OK and the arrow keys both read the field through
 * ParsePageNumber, so they agree on what counts as a number. The chosen page changes only on a
 * successful OK; stepping or typing alters just the text.
 */
#include "capture/view/GotoPageDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

CGotoPageDlg::CGotoPageDlg(int currentPage, int pageCount, QWidget* parent)
    : QDialog(parent)
    , m_count(std::max(0, pageCount))
    , m_page(std::clamp(currentPage, 1, std::max(1, pageCount)))
{
    setObjectName(QStringLiteral("IDD_GOTO_PAGE"));
    setWindowTitle(QStringLiteral("Go To Page"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("&Page:"), this), 0, 0);
    m_edit = new QLineEdit(QString::number(m_page), this);
    m_edit->setObjectName(QStringLiteral("IDC_PAGE_NUMBER"));
    m_edit->setProperty("controlId", int(kIdPageNumber));
    m_edit->setMaxLength(16);
    m_edit->selectAll();
    qobject_cast<QLabel*>(layout->itemAtPosition(0, 0)->widget())->setBuddy(m_edit);
    layout->addWidget(m_edit, 0, 1);
    auto* count = new QLabel(QStringLiteral("of %1").arg(m_count), this);
    count->setObjectName(QStringLiteral("IDC_PAGE_COUNT"));
    count->setProperty("controlId", int(kIdPageCount));
    layout->addWidget(count, 0, 2);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("IDC_PAGE_MESSAGE"));
    layout->addWidget(m_message, 1, 0, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGotoPageDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGotoPageDlg::reject);
    layout->addWidget(buttons, 2, 0, 1, 3);
}

std::optional<int> CGotoPageDlg::ParsePageNumber(const QString& text, int count)
{
    const QString digits = text.trimmed();
    // Nine digits reach at most 999999999, which fits a 32-bit int. Leading zeros count too:
    // "0000000012" is refused.
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < 1 || value > count)
        return std::nullopt;
    return value;
}

void CGotoPageDlg::accept()
{
    const std::optional<int> page = ParsePageNumber(m_edit->text(), m_count);
    if (!page) {
        // The dialog stays, with the range it accepts.
        m_message->setText(QStringLiteral("Please enter a page number from 1 to %1.").arg(m_count));
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    // Stored before the base call, which closes the dialog and emits signals whose handlers may
    // read the page.
    m_page = *page;
    QDialog::accept();
}

void CGotoPageDlg::keyPressEvent(QKeyEvent* event)
{
    // Up and down step the number, as a spin would.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        const int step = event->key() == Qt::Key_Up ? 1 : -1;
        // Unusable text steps from the opening page: opened at 4 of 10, "abc" and Up give 5.
        const int now = ParsePageNumber(m_edit->text(), m_count).value_or(m_page);
        m_edit->setText(QString::number(std::clamp(now + step, 1, std::max(1, m_count))));
        m_edit->selectAll();
        return;
    }
    QDialog::keyPressEvent(event);
}
