/*
 * Wraps one QPrinter, which holds nearly all the state: what SetUp, CopySetUp, Choose and the
 * setters change there is what Attach later hands to the device context. Each of the two dialogs
 * can be answered by a responder function instead, kept once per process and asked before a dialog
 * is built. A non-empty output file name is what makes a target count as a PDF file and not a
 * printer.
 */
#include "platform/print/PrinterTarget.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

#include <utility>

namespace {
// A function-local static is built at its first use, so a responder can be installed at any time.
// All targets share it.
CPrinterTarget::Responder& ResponderSlot()
{
    static CPrinterTarget::Responder responder;
    return responder;
}
CPrinterTarget::SetUpResponder& SetUpSlot()
{
    static CPrinterTarget::SetUpResponder responder;
    return responder;
}
} // namespace

// Hands back the previous responder, so that a test can put it back when done.
CPrinterTarget::SetUpResponder CPrinterTarget::SetSetUpResponder(SetUpResponder responder)
{
    return std::exchange(SetUpSlot(), std::move(responder));
}

bool CPrinterTarget::SetUp(QWidget* parent)
{
    if (SetUpSlot())
        return SetUpSlot()(*this);
    QPageSetupDialog dialog(m_printer.get(), parent);
    // The printer's set-up, not a program's page set-up of headers and footers beside it.
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    return dialog.exec() == QDialog::Accepted;
}

// A printer without a name passes on its page layout only. The layout goes last, so that it is set
// on the printer or file chosen just before.
void CPrinterTarget::CopySetUp(const CPrinterTarget& other)
{
    if (other.PrintsToFile())
        PrintToPdfFile(other.m_printer->outputFileName());
    else if (!other.m_printer->printerName().isEmpty())
        m_printer->setPrinterName(other.m_printer->printerName());
    m_printer->setPageLayout(other.m_printer->pageLayout());
}

void CPrinterTarget::SetLandscape(bool landscape)
{
    m_printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool CPrinterTarget::IsLandscape() const { return m_printer->pageLayout().orientation() == QPageLayout::Landscape; }

CPrinterTarget::Responder CPrinterTarget::SetResponder(Responder responder)
{
    return std::exchange(ResponderSlot(), std::move(responder));
}

CPrinterTarget::CPrinterTarget()
    : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
}

CPrinterTarget::~CPrinterTarget() = default;

bool CPrinterTarget::Choose(QWidget* parent, const QString& documentName, int pageCount, int& firstPage, int& lastPage)
{
    m_printer->setDocName(documentName);
    // Clears a page range left by an earlier dialog on the same printer.
    m_printer->setFromTo(0, 0);
    if (ResponderSlot())
        return ResponderSlot()(*this, pageCount, firstPage, lastPage);
    QPrintDialog dialog(m_printer.get(), parent);
    // A document of 0 pages still gets the valid range 1 to 1.
    dialog.setMinMax(1, std::max(pageCount, 1));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, pageCount > 1);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    firstPage = 1;
    lastPage = std::max(pageCount, 1);
    // Example with 10 pages: a chosen range of 3 to 15 becomes 3 to 10, and 8 to 5 becomes 8 to 8,
    // because firstPage is settled first and is the lower bound for lastPage.
    if (m_printer->printRange() == QPrinter::PageRange && m_printer->fromPage() > 0) {
        firstPage = std::clamp(m_printer->fromPage(), 1, lastPage);
        lastPage = std::clamp(m_printer->toPage(), firstPage, lastPage);
    }
    return true;
}

void CPrinterTarget::PrintToPdfFile(const QString& path)
{
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(path);
}

void CPrinterTarget::SetPaperSize(double widthMm, double heightMm)
{
    // A width or height of zero or less leaves the present paper as it is.
    if (widthMm > 0 && heightMm > 0)
        m_printer->setPageSize(QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter));
}

void CPrinterTarget::SetDocumentName(const QString& name) { m_printer->setDocName(name); }

bool CPrinterTarget::Attach(CDC& dc)
{
    if (!m_printer->isValid())
        return false;
    QPrinter* printer = m_printer.get();
    // The new-page function keeps a plain pointer to the QPrinter, so this target must outlive the
    // printing on dc.
    if (!dc.CreateDeviceDC(printer, printer->resolution(), DT_RASPRINTER, [printer] { return printer->newPage(); }))
        return false;
    dc.SetPrinting(true);
    return true;
}

QString CPrinterTarget::PrinterName() const
{
    return PrintsToFile() ? m_printer->outputFileName() : m_printer->printerName();
}

bool CPrinterTarget::PrintsToFile() const { return !m_printer->outputFileName().isEmpty(); }
