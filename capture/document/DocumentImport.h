#pragma once
// CDocumentImport: pages taken from other document files (Import/Merge, dropped files, the
// gallery's templates) and templates placed on a page. Nothing of the document changes until the
// other file has been read completely; a refused, cancelled or failed import leaves it as it
// was. The document owns it; it sees the document through IImportDocument. User-interface
// thread only.

#include "platform/base/String.h"

#include <vector>

class CPageArray;
class IImportDocument;
class IHostQuestions;

class CDocumentImport {
public:
    CDocumentImport(IImportDocument& doc, IHostQuestions* host);
    CDocumentImport(const CDocumentImport&) = delete;
    CDocumentImport& operator=(const CDocumentImport&) = delete;

    // ".qsa", ".wbd", ".qsax", ".iwb" and the template extension ".tsb", without regard to case.
    static bool IsDocumentFileName(const CString& path);
    static bool IsTemplateFileName(const CString& path);
    // Import/Merge: the person chooses a document file, then its pages.
    void ChooseAndImport();
    // Reads pages first..last (0-based; -1 asks the user) of a document file into pages, with
    // the file's board size. Returns the insertion index the user chose (0 when no dialog was
    // shown), or -1 on cancel or error; pages is then empty.
    int ImportPagesFromFile(const CString& path, CPageArray& pages, int& boardWidth, int& boardHeight, int first,
        int last, bool showErrors);
    // Imports pages first..last (0-based; -1, -1 asks the user) of a document or template file
    // as new pages with ids of this document. False, with the document untouched, when nothing
    // was imported (refused, cancelled or failed).
    bool ImportFile(const CString& path, int first, int last);
    // The first page of each file as a new page, in order.
    void MergeFiles(const std::vector<CString>& paths);
    // Copies the objects of a file's first page onto the page with the id (-1 the current one);
    // false when nothing was placed.
    bool InsertTemplate(const CString& path, int pageId);
    void InsertTemplates(const std::vector<CString>& paths);
    // The refusal of a file that cannot be imported.
    static void Beep();

private:
    IImportDocument& m_doc;
    IHostQuestions* m_host;
};
