#pragma once
// CMultipageMeetingImportDlg: asks which pages of another document file to import and where to
// put them: before or after a page of the open document. It closes with OK only for a range
// inside the file and a page inside the document.

#include <QDialog>

#include <functional>
#include <memory>
#include <span>

namespace Ui {
class MultipageMeetingImportDlg;
}

class CMultipageMeetingImportDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kBefore = 0, kAfter = 1 };
    struct SText {
        unsigned id;
        const char16_t* text;
    };
    // The dialog's texts, as they join the program's string table.
    static std::span<const SText> StringTable();

    // proposedPage is the document's current page number; 0 means the first page.
    CMultipageMeetingImportDlg(
        const QString& path, int filePageCount, int documentPageCount, int proposedPage, QWidget* parent = nullptr);
    ~CMultipageMeetingImportDlg() override;

    // 1-based; valid after OK.
    unsigned GetFirstPage() const { return m_first; }
    unsigned GetLastPage() const { return m_last; }
    unsigned GetInsertPage() const { return m_insertPage; }
    int GetPosition() const { return m_position; }
    // Where messages go (a message box unless replaced).
    void SetMessageSink(std::function<void(const QString&)> sink) { m_message = std::move(sink); }
    // The name and extension of a path.
    static QString GetFileNameFromPath(const QString& path);

    void accept() override;

private:
    std::unique_ptr<Ui::MultipageMeetingImportDlg> m_ui;
    std::function<void(const QString&)> m_message;
    int m_filePageCount;
    int m_documentPageCount;
    unsigned m_first = 1;
    unsigned m_last = 1;
    unsigned m_insertPage = 1;
    int m_position = kAfter;
};
