/*
 * Asks for a file, a type and a page range in the Save As dialog, then has the pages written. Run
 * goes through CDocumentExport and, when the whole document went into a document file, makes the
 * document take over the new path and title; SaveAsTemplate writes one page through the document
 * itself. Both end playback first, choose a starting folder, run the dialog through Execute and
 * remember the folder that was used. The installed responder is the one piece of state shared
 * between calls.
 */
#include "capture/app/SaveAsCommand.h"
#include "platform/base/QtString.h"

#include "capture/app/DlgSaveAs.h"
#include "capture/app/ProfileStore.h"
#include "capture/document/WBDoc.h"
#include "capture/model/PageRange.h"
#include "capture/render/DocumentExport.h"
#include "capture/render/PaperSizes.h"
#include "platform/ui/FileDialog.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace {

// Held inside a function so that it is built at first use, whatever the order in which other
// static objects are set up. The reference lets the setter replace it.
CSaveAsCommand::Runner& DialogResponder()
{
    static CSaveAsCommand::Runner responder;
    return responder;
}

int Execute(CDlgSaveAs& dialog, const CSaveAsCommand::Runner& runner)
{
    // A runner given with the call wins over the installed responder; the real dialog opens only
    // when both are empty.
    if (runner)
        return runner(dialog);
    if (DialogResponder())
        return DialogResponder()(dialog);
    return dialog.exec();
}

} // namespace

CSaveAsCommand::Runner CSaveAsCommand::SetDialogResponder(Runner responder)
{
    // Passing the returned runner back in later restores what was installed before.
    return std::exchange(DialogResponder(), std::move(responder));
}

void CSaveAsCommand::ApplyImageSizeSettings(const CProfileStore& settings, CDocumentExport& exporter)
{
    CString width, height;
    settings.ReadString(u"Settings", u"SaveAsImageWidth", width);
    settings.ReadString(u"Settings", u"SaveAsImageHeight", height);
    int keep = 1;
    settings.ReadInt(u"Settings", u"SaveAsImageKeepAspectRatio", keep);
    exporter.SetImageSizeSettings(CPaperSizes::ParseFraction(std::u16string(width.GetString(), width.GetLength())),
        CPaperSizes::ParseFraction(std::u16string(height.GetString(), height.GetLength())), keep != 0);
}

bool CSaveAsCommand::Run(CWBDoc& document, int mode, bool wholeDocumentOnly, QWidget* parent, const Runner& runner,
    CProfileStore* settings, const SHooks* hooks)
{
    document.BroadcastPlaybackEnd();
    const int pageCount = document.GetPageCount();
    CDlgSaveAs dialog(pageCount, 1, pageCount, wholeDocumentOnly, mode, parent);
    int folderChosen = 0;
    if (settings)
        settings->ReadInt(u"Settings", u"QuostaDirSaved", folderChosen);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The platform may name a documents folder that does not exist, hence the isDir test. Without
    // settings there is no telling whether a save was accepted before, so StartingFolder decides.
    if (settings && folderChosen == 0 && !documents.isEmpty() && QFileInfo(documents).isDir())
        dialog.setDirectory(documents);
    else
        dialog.setDirectory(ToQString(CFileDialog::StartingFolder(CFileDialog::kDocuments)));
    dialog.selectFile(ToQString(CDocumentExport::CleanTitle(document.GetTitle())));
    if (Execute(dialog, runner) != QDialog::Accepted)
        return false;
    // Written on acceptance, before the path and the export are looked at, so even a save that
    // fails afterwards ends the preference for the documents folder.
    if (settings)
        settings->WriteInt(u"Settings", u"QuostaDirSaved", 1);
    const QString path = dialog.GetPath();
    if (path.isEmpty())
        return false;
    CFileDialog::SetLastFolder(CFileDialog::kDocuments, FromQString(QFileInfo(path).absolutePath()));
    CPageRange range(1, pageCount);
    if (dialog.GetRangeChoice() == 1) {
        // The pages chosen in the page list.
        range = document.GetViewPageRange();
    } else if (dialog.GetRangeChoice() == 2) {
        // A zero stands for an open end, and a reversed range shrinks to its first page. With 10
        // pages, 0 and 25 become 1 to 10, while 8 and 3 become 8 to 8.
        const int first = dialog.GetFirstPage() == 0 ? 1 : std::max(1, dialog.GetFirstPage());
        const int last = dialog.GetLastPage() == 0 ? pageCount : std::min(pageCount, dialog.GetLastPage());
        range = CPageRange(first, std::max(last, first));
    }
    const int type = dialog.GetSaveAsType();
    // The paper pair: the chosen paper, else the board's own proportions.
    const bool paged = type == CDocumentExport::kTypePicturePdf || type == CDocumentExport::kTypeVectorPdf
        || type == CDocumentExport::kTypeMetafile;
    const double first_mm = paged ? dialog.GetPageWidth() : 0;
    const double second_mm = paged ? dialog.GetPageHeight() : 0;
    CDocumentExport exporter(document);
    if (settings)
        ApplyImageSizeSettings(*settings, exporter);
    if (hooks && hooks->writing)
        hooks->writing(FromQString(path));
    const bool ok = exporter.Export(type, FromQString(path), range, first_mm, second_mm, true);
    // Type and count must both match. Of 5 pages, a document file with pages 2 to 5 counts 4 and
    // is partial; a PDF with all 5 is an export and does not count either.
    const bool wholeDocument = type == CDocumentExport::kTypeDocument && range.GetCount() == pageCount;
    if (ok && wholeDocument) {
        // Done only after a successful write, so a failed or partial save leaves the document tied
        // to its old file.
        document.SetPathName(FromQString(QFileInfo(path).absoluteFilePath()));
        document.SetTitle(FromQString(QFileInfo(path).fileName()));
    }
    // Called after the path and title have changed, so the receiver finds the document in its new
    // state. It also hears of partial saves and exports, but not of failures.
    if (ok && hooks && hooks->written)
        hooks->written(FromQString(QFileInfo(path).absoluteFilePath()), type, wholeDocument);
    return ok;
}

bool CSaveAsCommand::SaveAsTemplate(CWBDoc& document, int pageNumber, QWidget* parent, const Runner& runner,
    const CString& folder, CProfileStore* settings)
{
    document.BroadcastPlaybackEnd();
    // Every negative number means the current page; 0 and numbers past the end are refused before
    // a dialog appears.
    const int page = pageNumber < 0 ? document.GetCurrentPageNumber() : pageNumber;
    if (page < 1 || page > document.GetPageCount())
        return false;
    CDlgSaveAs dialog(document.GetPageCount(), page, page, true, 3, parent);
    int folderChosen = 0;
    if (settings)
        settings->ReadInt(u"Settings", u"QuostaTemplDirSaved", folderChosen);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A folder given by the caller goes before the settings. The flag here is separate from the
    // one of Run, so accepting a Save As does not change where the first template starts.
    if (!folder.IsEmpty())
        dialog.setDirectory(ToQString(folder));
    else if (settings && folderChosen == 0 && !documents.isEmpty() && QFileInfo(documents).isDir())
        dialog.setDirectory(documents);
    else
        dialog.setDirectory(ToQString(CFileDialog::StartingFolder(CFileDialog::kTemplates)));
    // The page number keeps the proposals for several pages of one document apart: title "Plan"
    // and page 4 propose "Plan4".
    dialog.selectFile(ToQString(CDocumentExport::CleanTitle(document.GetTitle())) + QString::number(page));
    if (Execute(dialog, runner) != QDialog::Accepted)
        return false;
    if (settings)
        settings->WriteInt(u"Settings", u"QuostaTemplDirSaved", 1);
    if (dialog.GetPath().isEmpty())
        return false;
    CFileDialog::SetLastFolder(CFileDialog::kTemplates, FromQString(QFileInfo(dialog.GetPath()).absolutePath()));
    // A template is one page in a file of its own: the document loses nothing and stays modified,
    // so the partial-save question of Save As has no place here.
    const CPageRange range(page, page);
    return document.SavePagesToFile(FromQString(dialog.GetPath()), &range, false, false);
}
