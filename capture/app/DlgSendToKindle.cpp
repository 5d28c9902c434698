/*
 * Asks for pages, format, device type and mail address, starting from the stored settings.
 * ReadControls is the one place that copies the controls into the members; it runs on each change
 * of a range button and again in accept. The settings are written only after the range and the
 * address have passed, so a refused or cancelled dialog leaves them as they were.
 */
#include "capture/app/DlgSendToKindle.h"
#include "platform/base/QtString.h"

#include "capture/app/MailHandler.h"
#include "capture/app/ProfileStore.h"
#include "capture/render/PaperSizes.h"
#include "platform/ui/MessageBox.h"
#include "ui_DlgSendToKindle.h"

namespace {

constexpr const char16_t* kSection = u"Settings";

} // namespace

CDlgSendToKindle::CDlgSendToKindle(int pageCount, CProfileStore& settings, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgSendToKindle>())
    , m_settings(settings)
    , m_pageCount(pageCount)
    , m_lastPage(pageCount)
{
    m_ui->setupUi(this);
    // accept calls this without testing it, so a sink set later must not be empty.
    m_message = [](const QString& text) { AfxMessageBox(FromQString(text), MB_OK | MB_ICONWARNING); };
    settings.ReadInt(kSection, u"KindleType", m_deviceType);
    settings.ReadInt(kSection, u"KindleFormat", m_format);
    CString email;
    settings.ReadString(kSection, u"KindleEmailAddr", email);
    m_email = QString::fromStdU16String(std::u16string(email.GetString(), email.GetLength()));

    m_ui->IDC_KINDLE_FORMAT->addItems(
        { QStringLiteral("PDF File (*.PDF)"), QStringLiteral("JPEG (*.JPG)"), QStringLiteral("Bitmap (*.BMP)") });
    // The stored number may be out of range: 7, for instance, selects entry 0, PDF. The
    // UpdateRangeControls call below then brings m_format into line with the list.
    m_ui->IDC_KINDLE_FORMAT->setCurrentIndex(m_format >= 0 && m_format < 3 ? m_format : 0);
    m_ui->IDC_KINDLE_EMAIL->setText(m_email);
    (m_deviceType == 1 ? m_ui->IDC_KINDLE_DX : m_ui->IDC_KINDLE2)->setChecked(true);
    m_ui->IDC_FIRST_PAGE->setText(QString::number(m_firstPage));
    m_ui->IDC_LAST_PAGE->setText(QString::number(m_lastPage));
    m_ui->IDC_SELECTED_PAGES->setEnabled(pageCount > 1);
    m_ui->IDC_PAGE_RANGE->setEnabled(pageCount > 1);
    for (QRadioButton* radio : { m_ui->IDC_ALL_PAGES, m_ui->IDC_SELECTED_PAGES, m_ui->IDC_PAGE_RANGE })
        connect(radio, &QRadioButton::toggled, this, [this] { UpdateRangeControls(); });
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    // This also runs ReadControls, which overwrites the range, format, device and address members,
    // so the controls must be filled before it. Run earlier, it would replace the loaded settings
    // with the controls' initial contents.
    UpdateRangeControls();
}

CDlgSendToKindle::~CDlgSendToKindle() = default;

void CDlgSendToKindle::ReadControls()
{
    m_rangeChoice = m_ui->IDC_PAGE_RANGE->isChecked() ? 2 : m_ui->IDC_SELECTED_PAGES->isChecked() ? 1 : 0;
    // Text that is not a number becomes 0 here without a message; the range check in accept is
    // what judges it.
    m_firstPage = m_ui->IDC_FIRST_PAGE->text().trimmed().toInt();
    m_lastPage = m_ui->IDC_LAST_PAGE->text().trimmed().toInt();
    m_format = m_ui->IDC_KINDLE_FORMAT->currentIndex();
    m_deviceType = m_ui->IDC_KINDLE_DX->isChecked() ? 1 : 0;
    m_email = m_ui->IDC_KINDLE_EMAIL->text().trimmed();
}

void CDlgSendToKindle::UpdateRangeControls()
{
    ReadControls();
    // Reading first matters, since this test uses the range choice that ReadControls has just
    // renewed.
    const bool pages = m_rangeChoice == 2 && m_pageCount > 1;
    m_ui->IDC_FIRST_PAGE->setEnabled(pages);
    m_ui->IDC_LAST_PAGE->setEnabled(pages);
    m_ui->IDC_TO_LABEL->setEnabled(pages);
}

void CDlgSendToKindle::accept()
{
    ReadControls();
    // The flag tells the check whether a from-to range was chosen; the numbers are passed in
    // either case.
    if (!CPaperSizes::IsValidPageRange(m_rangeChoice == 2, m_firstPage, m_lastPage, m_pageCount)) {
        m_message(QStringLiteral("First and last page numbers must be from 1 to %1 and the first number must be "
                                 "less than or equal to the last one.")
                      .arg(m_pageCount));
        return;
    }
    // The address must be present and be one that CMailHandler accepts as plain. The focus goes to
    // the field so that the user can correct it at once.
    if (m_email.isEmpty() || !CMailHandler::IsPlainAddress(m_email)) {
        m_message(QStringLiteral("Please enter your Kindle e-mail address."));
        m_ui->IDC_KINDLE_EMAIL->setFocus();
        return;
    }
    // Device type and format are stored as the same numbers the constructor reads, so renumbering
    // either would change the meaning of settings already saved.
    m_settings.WriteInt(kSection, u"KindleType", m_deviceType);
    m_settings.WriteString(kSection, u"KindleEmailAddr", FromQString(m_email).GetString());
    m_settings.WriteInt(kSection, u"KindleFormat", m_format);
    QDialog::accept();
}
