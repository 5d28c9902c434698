/*
 * Lets the user pick an attachment format, a page range and, where the format needs it, a paper
 * size. Changes to the controls are copied into members as they happen, and accept reads them once
 * more before checking them. The paper controls are run by CDlgWithPageInfo, which asks
 * IsPageInfoWanted whether to show and check them and calls OnPageInfoShown afterwards.
 */
#include "capture/app/DlgSendAs.h"

#include "capture/render/PaperSizes.h"
#include "ui_DlgSendAs.h"

CDlgSendAs::CDlgSendAs(int pageCount, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::DlgSendAs>())
    , m_pageCount(pageCount)
    , m_lastPage(pageCount)
{
    m_ui->setupUi(this);
    // The entries must stay in the order of the Format enum, because the list position is stored
    // as the format without any mapping.
    m_ui->IDC_SEND_FORMAT->addItems({ QStringLiteral("Capture File (*.WBD)"), QStringLiteral("PDF File (*.PDF)"),
        QStringLiteral("Vector PDF File (*.PDF)"), QStringLiteral("Bitmap (*.BMP)"), QStringLiteral("GIF (*.GIF)"),
        QStringLiteral("JPEG (*.JPG)"), QStringLiteral("TIFF (*.TIF)"), QStringLiteral("Metafile (*.emf)"),
        QStringLiteral("Presentation (*.odp)"), QStringLiteral("Presentation Show (*.odp)") });
    m_ui->IDC_SEND_FORMAT->setCurrentIndex(m_format);
    m_ui->IDC_FIRST_PAGE->setText(QString::number(m_firstPage));
    m_ui->IDC_LAST_PAGE->setText(QString::number(m_lastPage));
    m_ui->IDC_SELECTED_PAGES->setEnabled(pageCount > 1);
    m_ui->IDC_PAGE_RANGE->setEnabled(pageCount > 1);
    for (QRadioButton* radio : { m_ui->IDC_ALL_PAGES, m_ui->IDC_SELECTED_PAGES, m_ui->IDC_PAGE_RANGE })
        connect(radio, &QRadioButton::toggled, this, [this] { UpdateRangeControls(); });
    // Each change of format shows or hides the paper controls and, through OnPageInfoShown, also
    // renews their label.
    connect(m_ui->IDC_SEND_FORMAT, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_format = index;
        ShowPageInfoControls();
    });
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    UpdateRangeControls();
    // The base class has to find its controls before ShowPageInfoControls can hide them for the
    // starting format, kDocument.
    InitPageInfoControls(*this);
    ShowPageInfoControls();
}

CDlgSendAs::~CDlgSendAs() = default;

bool CDlgSendAs::IsPageInfoWanted() const
{
    return m_format == kPicturePdf || m_format == kVectorPdf || m_format == kMetafile;
}

void CDlgSendAs::OnPageInfoShown()
{
    m_ui->IDC_PAPER_LABEL->setText(
        m_format == kMetafile ? QStringLiteral("&Fit To Size:") : QStringLiteral("PD&F Paper Size:"));
}

void CDlgSendAs::ShowMessage(const QString& text)
{
    if (m_message)
        m_message(text);
    else
        CDlgWithPageInfo::ShowMessage(text);
}

void CDlgSendAs::UpdateRangeControls()
{
    m_rangeChoice = m_ui->IDC_PAGE_RANGE->isChecked() ? 2 : m_ui->IDC_SELECTED_PAGES->isChecked() ? 1 : 0;
    // The number fields are open only for a from-to range in a document of more than one page.
    const bool pages = m_rangeChoice == 2 && m_pageCount > 1;
    m_ui->IDC_FIRST_PAGE->setEnabled(pages);
    m_ui->IDC_LAST_PAGE->setEnabled(pages);
    m_ui->IDC_TO_LABEL->setEnabled(pages);
}

bool CDlgSendAs::ReadRange()
{
    // Separate flags are needed because toInt returns 0 on failure, which alone would look like a
    // typed 0. Both fields are read whatever range is chosen, and the members change only when
    // both hold integers.
    bool firstOk = false, lastOk = false;
    const int first = m_ui->IDC_FIRST_PAGE->text().trimmed().toInt(&firstOk);
    const int last = m_ui->IDC_LAST_PAGE->text().trimmed().toInt(&lastOk);
    if (!firstOk || !lastOk) {
        ShowMessage(QStringLiteral("Please enter an integer."));
        return false;
    }
    m_firstPage = first;
    m_lastPage = last;
    return true;
}

void CDlgSendAs::accept()
{
    UpdateRangeControls();
    m_format = m_ui->IDC_SEND_FORMAT->currentIndex();
    // The range is read first and a failure there skips the paper check, so the user gets one
    // message at a time. Returning without QDialog::accept keeps the dialog open.
    if (!ReadRange() || !ValidatePageInfo())
        return;
    if (!CPaperSizes::IsValidPageRange(m_rangeChoice == 2, m_firstPage, m_lastPage, m_pageCount)) {
        ShowMessage(QStringLiteral("First and last page numbers must be from 1 to %1 and the first number must be "
                                   "less than or equal to the last one.")
                        .arg(m_pageCount));
        return;
    }
    QDialog::accept();
}
