#pragma once
// CPrinterTarget: a printer of the system (the print service's queues, as the system print
// dialog lists them) or a PDF file, as a target a device context prints on. The person chooses
// the printer, copies and pages in the system print dialog.

#include <QString>

#include <functional>
#include <memory>

class CDC;
class QPrinter;
class QWidget;

class CPrinterTarget {
public:
    CPrinterTarget();
    ~CPrinterTarget();
    CPrinterTarget(const CPrinterTarget&) = delete;
    CPrinterTarget& operator=(const CPrinterTarget&) = delete;

    // Shows the system print dialog for a document of pageCount pages; false when the person
    // cancelled. firstPage and lastPage come back as the pages to print (1-based).
    bool Choose(QWidget* parent, const QString& documentName, int pageCount, int& firstPage, int& lastPage);
    // Answers the print dialog in its place (tests): sets up the target and the pages, true for Print.
    using Responder = std::function<bool(CPrinterTarget& target, int pageCount, int& firstPage, int& lastPage)>;
    static Responder SetResponder(Responder responder);
    // The printer set-up (paper and orientation of the chosen printer); false when the person
    // cancelled. A responder answers it in its place (tests).
    bool SetUp(QWidget* parent);
    using SetUpResponder = std::function<bool(CPrinterTarget& target)>;
    static SetUpResponder SetSetUpResponder(SetUpResponder responder);
    // Takes the printer (or PDF file), paper and orientation of another target's set-up.
    void CopySetUp(const CPrinterTarget& other);
    void SetLandscape(bool landscape);
    bool IsLandscape() const;
    // Prints into a PDF file instead of a printer.
    void PrintToPdfFile(const QString& path);
    // Paper size in millimetres (portrait); the printer's default paper when never set.
    void SetPaperSize(double widthMm, double heightMm);
    void SetDocumentName(const QString& name);

    // Makes dc a printer context on this target; its pages begin with StartDoc/StartPage.
    // False when the printer cannot be used.
    bool Attach(CDC& dc);
    QString PrinterName() const;
    bool PrintsToFile() const;

private:
    std::unique_ptr<QPrinter> m_printer;
};
