/*
 * Asks for a page range in the file to import and for the page of the open document beside which
 * it goes. The constructor fills the controls with a clamped proposal and fits the labels and
 * title to the file. OK runs accept, which reads the controls back, checks them against the page
 * counts and only then stores the result that the getters return. A refused entry goes to the
 * message sink and leaves the dialog open.
 */
#include "capture/app/MultipageMeetingImportDlg.h"

#include "platform/base/QtString.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "ui_MultipageMeetingImportDlg.h"

#include <QFileInfo>

#include <algorithm>

namespace {

enum : unsigned { kIdsQuostaImport = 11206, kIdsWhiteboardImport = 11207, kIdsIncorrectRange = 11258 };

const CMultipageMeetingImportDlg::SText kImportTexts[] = {
    { kIdsQuostaImport, u"Quosta File Import" },
    { kIdsWhiteboardImport, u"Whiteboard File Import" },
    { kIdsIncorrectRange, u"Incorrect page range or page number" },
};

QString ImportDialogText(unsigned id)
{
    // The dialog's texts join the program's table when first asked for; the program's own text
    // of an id wins.
    static const bool added = CStringTable::Instance().AddAll(CMultipageMeetingImportDlg::StringTable());
    (void)added;
    return ToQString(CStringTable::Instance().Get(id));
}

} // namespace

std::span<const CMultipageMeetingImportDlg::SText> CMultipageMeetingImportDlg::StringTable() { return kImportTexts; }

CMultipageMeetingImportDlg::CMultipageMeetingImportDlg(
    const QString& path, int filePageCount, int documentPageCount, int proposedPage, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::MultipageMeetingImportDlg>())
    , m_filePageCount(filePageCount)
    , m_documentPageCount(documentPageCount)
{
    m_ui->setupUi(this);
    m_message = [](const QString& text) { AfxMessageBox(FromQString(text), MB_OK | MB_ICONWARNING); };
    const QString name = GetFileNameFromPath(path);

    m_first = 1;
    m_last = static_cast<unsigned>(std::max(filePageCount, 1));
    // A proposal of 0 counts as page 1, and one past the end is cut to the last page: 9 in a
    // document of 4 pages gives 4. The outer max keeps 1 for a document of 0 pages.
    m_insertPage
        = static_cast<unsigned>(std::max(1, std::min(proposedPage == 0 ? 1 : proposedPage, documentPageCount)));
    m_position = kAfter;

    // The ranges come before the values because a Qt number control clamps setValue to the range
    // it has at that moment.
    m_ui->IDC_IMPORT_FIRST->setRange(1, std::max(filePageCount, 1));
    m_ui->IDC_IMPORT_LAST->setRange(1, std::max(filePageCount, 1));
    m_ui->IDC_IMPORT_TARGET->setRange(1, std::max(documentPageCount, 1));
    m_ui->IDC_IMPORT_FIRST->setValue(static_cast<int>(m_first));
    m_ui->IDC_IMPORT_LAST->setValue(static_cast<int>(m_last));
    m_ui->IDC_IMPORT_TARGET->setValue(static_cast<int>(m_insertPage));
    m_ui->IDC_IMPORT_AFTER->setChecked(true);

    const CString fileInfo = FormatMessageText(FromQString(m_ui->IDC_IMPORT_FILE_INFO->text()),
        { FromQString(name), FromQString(QString::number(filePageCount)) });
    m_ui->IDC_IMPORT_FILE_INFO->setText(ToQString(fileInfo));
    QString documentInfo = m_ui->IDC_IMPORT_DOC_INFO->text();
    documentInfo.replace(QStringLiteral("%d"), QString::number(documentPageCount));
    m_ui->IDC_IMPORT_DOC_INFO->setText(documentInfo);

    const bool whiteboard = QFileInfo(path).suffix().compare(QStringLiteral("wbd"), Qt::CaseInsensitive) == 0;
    setWindowTitle(whiteboard ? ImportDialogText(kIdsWhiteboardImport) : ImportDialogText(kIdsQuostaImport));
    // accept is virtual, so this connection still reaches the override with its checks.
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

CMultipageMeetingImportDlg::~CMultipageMeetingImportDlg() = default;

QString CMultipageMeetingImportDlg::GetFileNameFromPath(const QString& path)
{
    // lastIndexOf gives -1 for a separator that is absent, so a bare name starts at 0 and is
    // returned whole.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

void CMultipageMeetingImportDlg::accept()
{
    const int first = m_ui->IDC_IMPORT_FIRST->value();
    const int last = m_ui->IDC_IMPORT_LAST->value();
    const int page = m_ui->IDC_IMPORT_TARGET->value();
    // With a file of 0 pages the range is refused whatever is entered, since last would have to be
    // below 1; a document of 0 pages still accepts page 1.
    if (first < 1 || first > last || last > m_filePageCount || page < 1 || page > std::max(m_documentPageCount, 1)) {
        m_message(ImportDialogText(kIdsIncorrectRange));
        return;
    }
    m_first = static_cast<unsigned>(first);
    m_last = static_cast<unsigned>(last);
    m_insertPage = static_cast<unsigned>(page);
    m_position = m_ui->IDC_IMPORT_BEFORE->isChecked() ? kBefore : kAfter;
    QDialog::accept();
}
