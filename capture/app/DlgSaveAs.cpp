/*
 * Extends Qt's file dialog with a page range and paper size, and turns the chosen filter into a
 * save type and a file extension. The constructor hangs the extra controls below the file list and
 * hands the dialog to CDlgWithPageInfo, which finds the paper controls in it. A change of filter
 * or radio button then updates which controls are enabled or visible. On accept the paper size is
 * checked first, then the page range, and only then does the file dialog's own accept run.
 */
#include "capture/app/DlgSaveAs.h"

#include "capture/render/DocumentExport.h"
#include "capture/render/PaperSizes.h"
#include "ui_DlgSaveAsOptions.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QRegularExpression>

QStringList CDlgSaveAs::Filters(int mode)
{
    if (mode == 2)
        return { QStringLiteral("HTML File (*.HTM)") };
    if (mode == 3)
        return { QStringLiteral("Template (*.tsb)") };
    // The order counts, because GetSaveAsType passes on the position in this list. The texts must
    // also differ from each other: both PDF entries share *.pdf, so the extension alone can't tell
    // them apart.
    return { QStringLiteral("Capture File (*.wbd)"), QStringLiteral("PDF File (*.pdf)"),
        QStringLiteral("Vector PDF File (*.pdf)"), QStringLiteral("Bitmap (*.bmp)"), QStringLiteral("GIF (*.gif)"),
        QStringLiteral("JPEG (*.jpg)"), QStringLiteral("TIFF (*.tif)"), QStringLiteral("Metafile (*.emf)"),
        QStringLiteral("Presentation (*.odp)"), QStringLiteral("Presentation Show (*.odp)") };
}

CDlgSaveAs::CDlgSaveAs(int pageCount, int firstPage, int lastPage, bool rangeLocked, int mode, QWidget* parent)
    : QFileDialog(parent, QStringLiteral("Save As"))
    , m_ui(std::make_unique<Ui::DlgSaveAsOptions>())
    , m_pageCount(pageCount)
    , m_mode(mode)
    , m_rangeLocked(rangeLocked)
    , m_firstPage(firstPage)
    , m_lastPage(lastPage)
{
    // Our own dialog, so that the range and paper controls can sit below the file list.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(Filters(mode));
    auto* options = new QWidget(this);
    m_ui->setupUi(options);
    // Qt's own dialog, unlike a native one, has a grid layout; the options take a new row across
    // its full width.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(options, grid->rowCount(), 0, 1, grid->columnCount());
    m_ui->IDC_FIRST_PAGE->setText(QString::number(firstPage));
    m_ui->IDC_LAST_PAGE->setText(QString::number(lastPage));
    // A template always covers the given page, so the choice is set to from-to here and
    // UpdateRangeControls leaves it alone in this mode.
    if (mode == 3) {
        m_rangeChoice = 2;
        m_ui->IDC_PAGE_RANGE->setChecked(true);
    }
    for (QRadioButton* radio : { m_ui->IDC_ALL_PAGES, m_ui->IDC_SELECTED_PAGES, m_ui->IDC_PAGE_RANGE })
        connect(radio, &QRadioButton::toggled, this, [this] { UpdateRangeControls(); });
    connect(this, &QFileDialog::filterSelected, this, [this] { OnTypeChanged(); });
    // Must come before OnTypeChanged, since the paper controls can't be found, and so not hidden,
    // until the base class knows the dialog.
    InitPageInfoControls(*this);
    OnTypeChanged();
    if (mode == 3) {
        for (QWidget* control :
            std::initializer_list<QWidget*> { m_ui->IDC_FIRST_PAGE, m_ui->IDC_LAST_PAGE, m_ui->IDC_TO_LABEL,
                m_ui->IDC_ALL_PAGES, m_ui->IDC_SELECTED_PAGES, m_ui->IDC_PAGE_RANGE, m_ui->IDC_PAGE_RANGE_LABEL })
            control->setEnabled(false);
    }
}

CDlgSaveAs::~CDlgSaveAs() = default;

int CDlgSaveAs::GetSaveAsType() const
{
    if (m_mode == 3)
        return CDocumentExport::kTypeDocument;
    return CDocumentExport::MapSaveAsTypeIndex(static_cast<int>(Filters(m_mode).indexOf(selectedNameFilter())), m_mode);
}

QString CDlgSaveAs::GetPath() const
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return {};
    QString path = files.first();
    // Any dot in the name counts as an extension: with the filter *.HTM, "report" becomes
    // "report.htm", but "report.v2" stays as it is.
    if (!QFileInfo(path).fileName().contains(u'.')) {
        const QRegularExpressionMatch pattern
            = QRegularExpression(QStringLiteral("\\*(\\.\\w+)")).match(selectedNameFilter());
        // Filters may show their pattern in capitals; the name gets the extension in small letters.
        if (pattern.hasMatch())
            path += pattern.captured(1).toLower();
    }
    return path;
}

bool CDlgSaveAs::IsPageInfoWanted() const
{
    // In mode 3 the type is the document type, so the paper controls stay hidden and
    // ValidatePageInfo has nothing to check.
    const int type = GetSaveAsType();
    return type == CDocumentExport::kTypePicturePdf || type == CDocumentExport::kTypeVectorPdf
        || type == CDocumentExport::kTypeMetafile;
}

void CDlgSaveAs::ShowMessage(const QString& text)
{
    if (m_message)
        m_message(text);
    else
        CDlgWithPageInfo::ShowMessage(text);
}

void CDlgSaveAs::OnTypeChanged()
{
    if (m_mode != 3) {
        m_ui->IDC_ALL_PAGES->setEnabled(true);
        // With one page or a locked range there is nothing to choose, so only "all pages" remains
        // enabled.
        const bool choice = m_pageCount > 1 && !m_rangeLocked;
        m_ui->IDC_SELECTED_PAGES->setEnabled(choice);
        m_ui->IDC_PAGE_RANGE->setEnabled(choice);
        UpdateRangeControls();
    }
    ShowPageInfoControls();
}

void CDlgSaveAs::UpdateRangeControls()
{
    if (m_mode == 3)
        return;
    // Neither of the other two buttons being checked means all pages, 0.
    m_rangeChoice = m_ui->IDC_PAGE_RANGE->isChecked() ? 2 : m_ui->IDC_SELECTED_PAGES->isChecked() ? 1 : 0;
    const bool pages = m_rangeChoice == 2 && m_pageCount > 1;
    m_ui->IDC_FIRST_PAGE->setEnabled(pages);
    m_ui->IDC_LAST_PAGE->setEnabled(pages);
    m_ui->IDC_TO_LABEL->setEnabled(pages);
}

void CDlgSaveAs::accept()
{
    UpdateRangeControls();
    // toInt gives 0 for text that is not a number. In mode 3 the disabled fields still hold the
    // constructor's pages, so reading them back changes nothing.
    m_firstPage = m_ui->IDC_FIRST_PAGE->text().trimmed().toInt();
    m_lastPage = m_ui->IDC_LAST_PAGE->text().trimmed().toInt();
    if (!ValidatePageInfo())
        return;
    if (m_mode != 3 && !CPaperSizes::IsValidPageRange(m_rangeChoice == 2, m_firstPage, m_lastPage, m_pageCount)) {
        ShowMessage(QStringLiteral("First and last page numbers must be from 1 to %1 and the first number must be "
                                   "less than or equal to the last one.")
                        .arg(m_pageCount));
        return;
    }
    // The file dialog makes its own checks here, such as asking before an existing file is
    // replaced, and may stay open.
    QFileDialog::accept();
}
