// CWBDoc: files dropped or pasted onto a page.

#include "capture/document/WBDoc.h"

#include "capture/document/DocumentImport.h"
#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/WBDocHost.h"

#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <climits>
#include <filesystem>

namespace {

// What nothing could be placed from is refused with a beep.
bool RefuseDrop()
{
    MessageBeep();
    return false;
}

} // namespace

// The files go on without a drop point: INT_MIN for both coordinates and -1 for the page. With
// refuse set nothing is tried and the drop ends in a beep.
bool CWBDoc::DropFiles(const std::vector<CString>& paths, bool refuse)
{
    if (refuse)
        return RefuseDrop();
    return InsertPictureFiles(paths, INT_MIN, INT_MIN, -1);
}

// Page id -1 means the current page. Only the missing right to annotate beeps; an unknown page or
// a blocked current layer gives a quiet false.
bool CWBDoc::CanPlaceOnPage(int pageId)
{
    if (!m_meeting->CanAnnotate()) {
        MessageBeep();
        return false;
    }
    CPage* page = pageId == -1 ? GetCurrentPage() : GetPageById(pageId);
    return page && !page->IsCurrentLayerBlocked(true, true);
}

bool CWBDoc::InsertImageFile(const CString& path, int x, int y, int pageId)
{
    if (!CanPlaceOnPage(pageId))
        return false;
    CString chosen = path;
    // Kept before the dialog fills in chosen, since only a file picked there is reported when it
    // cannot be placed. A path given by the caller fails with false alone.
    const bool asked = chosen.IsEmpty();
    if (asked && (!m_host || !m_host->ChooseImageOrDocumentFile(chosen) || chosen.IsEmpty()))
        return false;
    if (InsertPictureFiles({ chosen }, x, y, pageId))
        return true;
    // The person chose this file: a file that places nothing is told of, not passed over.
    if (asked && m_host) {
        const std::u16string name = std::filesystem::path(chosen.ToUtf8()).filename().u16string();
        m_host->ShowMessage(kIdsPictureCannotBePlaced,
            FormatMessageText(LoadDocumentString(kIdsPictureCannotBePlaced), { CString(name.c_str()) }));
    }
    return false;
}

bool CWBDoc::PasteFiles(const std::vector<CString>& paths, int x, int y, int pageId)
{
    if (paths.empty() || !CanPlaceOnPage(pageId))
        return false;
    // A lone document or template is opened rather than placed, so x and y play no part for it.
    // Two documents pasted together skip this branch and go to InsertPictureFiles as a list.
    if (paths.size() == 1
        && (CDocumentImport::IsDocumentFileName(paths.front()) || CDocumentImport::IsTemplateFileName(paths.front())))
        return OpenDroppedFiles(paths, pageId);
    if (InsertPictureFiles(paths, x, y, pageId))
        return true;
    return RefuseDrop();
}

bool CWBDoc::OpenDroppedFiles(const std::vector<CString>& paths, int pageId)
{
    if (!m_meeting->CanAnnotate()) {
        CDocumentImport::Beep();
        return false;
    }
    if (paths.size() == 1) {
        if (CDocumentImport::IsDocumentFileName(paths.front()))
            return m_import->ImportFile(paths.front(), -1, -1);
        if (CDocumentImport::IsTemplateFileName(paths.front()))
            return m_import->InsertTemplate(paths.front(), pageId);
        // A lone file of another kind is left to the caller, without a beep.
        return false;
    }
    // Several files are inserted together as pictures, and pageId is not used for them.
    return InsertPictureFiles(paths, INT_MIN, INT_MIN, -1);
}
