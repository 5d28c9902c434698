/*
 * Brings pages of another document file into this document, by two routes that share one reader.
 * ImportPagesFromFile tests a file and reads it into an array the caller holds. ImportFile gives
 * those pages new ids and hands them over as new pages, while InsertTemplate copies the first
 * page's objects onto a page that already exists. Both attach what was read to the document and
 * fill in a missing page size before they use it. The dialogs come through one process-wide
 * pointer, which may be null; the methods that take several files run the single-file ones in a
 * loop.
 */
#include "capture/document/DocumentImport.h"

#include "capture/document/DocFileHeader.h"
#include "capture/document/DocumentFileCheck.h"
#include "capture/document/DocumentHints.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/GoToPageLink.h"
#include "capture/document/HostQuestions.h"
#include "capture/document/ImportDialogs.h"
#include "capture/document/ImportDocument.h"
#include "capture/document/PageArray.h"
#include "capture/document/VersionLine.h"
#include "capture/document/VersionStateGuard.h"
#include "capture/model/BackgroundProps.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "platform/base/Archive.h"
#include "platform/base/File.h"
#include "platform/base/FileExtension.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

namespace {

// Not owned here: whoever installs it keeps it alive until another, or null, is installed. While
// it is null there is no beep, ChooseAndImport does nothing, an import that has to ask for its
// pages counts as cancelled, and the background question is answered with no.
IImportDialogs* g_importDialogs = nullptr;

// The first version no import can read.
constexpr uint32_t kNewerVersion = 784;
// In this one version a 16-bit page count of zero is followed by a reserved word and then the
// count itself.
constexpr int kImportReservedBeforeCountVersion = 515;
// From this version on, a word that tells whether there is a master page follows the 16-bit count.
constexpr int kImportMasterPageVersion = 771;

// Kept in lower case with the dot: ChooseAndImport builds the second spelling by upper-casing
// these. An entry added here is both accepted by name and offered in the file chooser.
const char16_t* const kDocumentExtensions[] = { u".qsa", u".wbd", u".qsax", u".iwb" };
constexpr char16_t kTemplateExtension[] = u".tsb";

// Points go-to-page links of the pages at the new ids of the pages they named.
void RepairLinks(CPage& page, const std::map<int32_t, int32_t>& newIdOf)
{
    // With newIdOf holding 3 -> 12, a link to page 3 becomes a link to page 12. A link to a page
    // that was not imported has no entry and stays as it is, as does a hyperlink that parses to a
    // negative number.
    for (CObject* item : page.GetObjects()) {
        auto* object = static_cast<CWBObject*>(item);
        const int32_t target = ParseGoToPageLink(object->GetHyperlink());
        const auto found = target < 0 ? newIdOf.end() : newIdOf.find(target);
        if (found != newIdOf.end())
            object->SetHyperlink(MakeGoToPageLink(found->second));
    }
}

} // namespace

// The host may be null: filter texts then keep their product names unsubstituted, and
// InsertTemplate changes the page size without asking.
CDocumentImport::CDocumentImport(IImportDocument& doc, IHostQuestions* host)
    : m_doc(doc)
    , m_host(host)
{
}

void CDocumentImport::Beep()
{
    if (g_importDialogs)
        g_importDialogs->Beep();
}

void IImportDialogs::Install(IImportDialogs* dialogs) { g_importDialogs = dialogs; }

IImportDialogs* IImportDialogs::Installed() { return g_importDialogs; }

bool CDocumentImport::IsDocumentFileName(const CString& path)
{
    const CString extension = GetFileExtension(path);
    return std::any_of(std::begin(kDocumentExtensions), std::end(kDocumentExtensions),
        [&](const char16_t* known) { return extension.CompareNoCase(known) == 0; });
}

bool CDocumentImport::IsTemplateFileName(const CString& path)
{
    return GetFileExtension(path).CompareNoCase(kTemplateExtension) == 0;
}

void CDocumentImport::ChooseAndImport()
{
    if (!g_importDialogs)
        return;
    // Qt's file chooser matches case-sensitively, so both spellings are offered.
    const auto entry = [this](unsigned id, const char16_t* pattern) {
        CString text = LoadDocumentString(id);
        if (m_host)
            text = m_host->SubstituteProductNames(text);
        // Whatever the text has from its first parenthesis on is replaced by the given pattern:
        // "Boards (*.x)" with "*.WBD *.wbd" gives "Boards (*.WBD *.wbd)". A text without a
        // parenthesis gets a space before the pattern.
        const int open = text.Find(u'(');
        const CString name = open > 0 ? text.Left(open) : text + u" ";
        return name + u"(" + pattern + u")";
    };
    // The dialog shows the first entry: every document the import takes, this program's own
    // files among them, whatever their extension's case.
    CString every;
    for (const char16_t* extension : kDocumentExtensions) {
        const CString pattern = CString(u"*") + extension;
        CString upper = pattern;
        upper.MakeUpper();
        every += (every.IsEmpty() ? CString() : CString(u" ")) + upper + u" " + pattern;
    }
    const CString filter = CString(u"All Documents (") + every + u");;" + entry(kIdsCaptureFileFilter, u"*.WBD *.wbd")
        + u";;" + entry(kIdsSiblingFileFilter, u"*.QSA *.qsa");
    CString path;
    // The two -1 make ImportPagesFromFile ask for the pages and the place to insert them.
    if (g_importDialogs->ChooseImportFile(filter, path))
        ImportFile(path, -1, -1);
}

// Refuses by the header first, then by a trial read of the first page, and only then asks for
// pages and reads them. Every failure goes through fail, which empties pages again, so a caller
// never sees half a file.
int CDocumentImport::ImportPagesFromFile(
    const CString& path, CPageArray& pages, int& boardWidth, int& boardHeight, int first, int last, bool showErrors)
{
    m_doc.FinishReadingPages();
    pages.RemoveAll();
    pages.DeleteMasterPage();
    const auto fail = [&](unsigned id, const CString& detail = CString()) {
        pages.RemoveAll();
        pages.DeleteMasterPage();
        if (showErrors)
            m_doc.ShowMessage(
                id, detail.IsEmpty() ? LoadDocumentString(id) : LoadDocumentString(id) + u"\n\n" + detail);
        return -1;
    };

    // Stays in force until the pages are loaded, since they are read by the state the probe and
    // the header set. The file check below has a guard of its own and so leaves that state as the
    // probe made it.
    CVersionStateGuard state;
    // The probe also scans a file older than the current version for movies, as opening does,
    // so its movie records are read the way they were written.
    const SFileHeaderProbe probe = ProbeDocFile(path);
    if (!probe.exists || !probe.hasHeader)
        return fail(kIdsCannotOpenImport);
    // Version 783 is still read, 784 is refused.
    if (probe.version >= kNewerVersion)
        return fail(kIdsFileFromNewerVersion);
    // A file damaged where its first page lies is refused before the person chooses its pages.
    if (const SOpenCheck check = CDocumentFileCheck::Check(path); !check.detail.IsEmpty())
        return fail(kIdsImportFailed, check.detail);
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return fail(kIdsCannotOpenImport);

    int insertion = 0;
    std::unique_ptr<CArchive> reading;
    // What is wrong with the file, where the reading stood when it failed.
    const auto damage = [&](const std::exception& failure) {
        // Asked for before the file is aborted, while there is still a position to ask for.
        const ULONGLONG position = ReadPosition(file, reading.get());
        file.Abort();
        return fail(kIdsImportFailed, DescribeReadFailure(failure, path, position));
    };
    try {
        reading = std::make_unique<CArchive>(&file, CArchive::load, 4096);
        CArchive& ar = *reading;
        CString creator; // the document's own creator text stays as it is
        const uint32_t version = ReadDocFileHeader(ar, creator);
        if (LastModifierVersion.major == 1) {
            LastModifierVersion.major = 2;
            LastModifierVersion.minor = 4;
        }
        // The importing document keeps its own users and times; the file's board places its pages.
        const SDocFileFields fields = ReadDocFileFields(ar, static_cast<int>(std::min<uint32_t>(version, INT_MAX)));
        WORD count16 = 0;
        ar >> count16;
        DWORD_PTR count = count16;
        WORD hasMaster = 0;
        if (version >= static_cast<uint32_t>(kImportMasterPageVersion))
            ar >> hasMaster;
        // For version 515 with the words 0, reserved, then a count of 40, count becomes 40. The
        // test needs the version as well, because a zero count in another version has no such
        // words behind it and means there are no pages.
        if (count == 0 && version == static_cast<uint32_t>(kImportReservedBeforeCountVersion)) {
            WORD reserved = 0;
            ar >> reserved;
            count = ar.ReadCount();
        }
        if (count == 0) {
            file.Abort();
            return fail(kIdsUnknownVersion);
        }
        // One -1 is enough to ask for both ends of the range.
        if (first == -1 || last == -1) {
            SImportChoice choice;
            const int fileCount = static_cast<int>(std::min<DWORD_PTR>(count, INT_MAX));
            // A cancel gives no message, and pages needs no clearing: it was emptied at the start
            // and LoadPages has not run yet.
            if (!g_importDialogs
                || !g_importDialogs->ChooseImportPages(
                    path, fileCount, m_doc.GetPageCount(), std::max(m_doc.GetCurrentPageNumber(), 0), choice)) {
                file.Abort();
                return -1;
            }
            // The dialog counts pages from 1, the loading from 0: pages 2 to 4 become 1 to 3. The
            // insertion index is the number of pages that stay in front, so after page 3 gives 3
            // and before page 3 gives 2.
            first = choice.first - 1;
            last = choice.last - 1;
            insertion = choice.after ? choice.targetPage : choice.targetPage - 1;
        }
        pages.LoadPages(ar, count, std::max(first, 0), std::max(last, 0), hasMaster != 0);
        pages.RemoveEmptyEntries();
        // Set only once the pages are read; on a failure or cancel the caller's values stay as
        // they were. A negative size in the file becomes 0.
        boardWidth = std::max(fields.boardWidth, 0);
        boardHeight = std::max(fields.boardHeight, 0);
    } catch (const CException& failure) {
        return damage(failure);
    } catch (const std::bad_alloc& failure) {
        return damage(failure);
    }
    reading->Abort();
    file.Abort();
    return insertion;
}

// Reads into an array of its own first, so each early return leaves the document's pages alone.
// Only then are the pages attached, sized, given new ids and handed over in one call.
bool CDocumentImport::ImportFile(const CString& path, int first, int last)
{
    m_doc.FinishReadingPages();
    const bool isTemplate = IsTemplateFileName(path);
    if ((!isTemplate && !IsDocumentFileName(path)) || !m_doc.CanAddPages()) {
        Beep();
        return false;
    }
    CPageArray imported;
    int boardWidth = 0;
    int boardHeight = 0;
    int index = ImportPagesFromFile(path, imported, boardWidth, boardHeight, first, last, true);
    // Nothing read, cancelled or failed: the document, its modified flag and its page stay.
    if (index < 0 || imported.GetSize() == 0)
        return false;

    m_doc.BeginImport(
        GetFileExtension(path).CompareNoCase(CString(u".") + LoadDocumentString(kIdsSiblingExtension)) == 0);
    IPageDocumentLink& link = m_doc.PageLink();
    const bool sibling = m_doc.IsFromSiblingDocument();
    if (isTemplate)
        index = m_doc.GetCurrentPageNumber(); // after the current page
    // 0 inserts before the first page, the page count after the last.
    index = std::clamp(index, 0, m_doc.GetPageCount());

    CPage* master = imported.GetMasterPage();
    // A master page without content is dropped here, so the pages below are initialized with null
    // instead of an empty master.
    if (master && CPage::IsEmpty(master, true)) {
        imported.DeleteMasterPage();
        master = nullptr;
    }
    if (master)
        master->AttachToDocument(&link, sibling);
    const bool ownMasterHasContent = !CPage::IsEmpty(m_doc.GetMasterPage(), true);

    // Every page gets its new id before any is inserted, so links between the imported pages
    // can follow them.
    std::vector<std::unique_ptr<CPage>> ready;
    std::map<int32_t, int32_t> newIdOf;
    bool outOfIds = false;
    // Taken from the end, so ready runs from the last page to the first: three pages arrive as 3,
    // 2, 1.
    for (int i = imported.GetSize() - 1; i >= 0; --i) {
        std::unique_ptr<CPage> page = imported.RemoveAt(i);
        if (page->GetWidth(false) == 0 || page->GetHeight(false) == 0)
            page->SetPageSize(boardWidth, boardHeight);
        page->AttachToDocument(&link, sibling);
        page->AdjustLegacyTextScale(CurrentLegacyTextVersions());
        const int oldId = page->GetPageId();
        try {
            page->SetPageId(m_doc.NextPageId());
        } catch (const CMemoryException&) {
            // Pages that already have an id are still inserted; this one and those before it in
            // the file are dropped, and the message follows after the insertion.
            outOfIds = true;
            break;
        }
        // Should two pages of the file carry the same old id, emplace keeps the first one met,
        // which is the later page in the file, and links lead there.
        newIdOf.emplace(oldId, page->GetPageId());
        page->InitializeFrom(master, ownMasterHasContent, true, true, true, true, page->HasEmptyBackground());
        ready.push_back(std::move(page));
    }
    for (auto& page : ready)
        RepairLinks(*page, newIdOf);

    const bool added = m_doc.InsertImportedPages(index, std::move(ready));
    if (outOfIds)
        m_doc.ShowMessage(kIdsInsufficientMemory, LoadDocumentString(kIdsInsufficientMemory));
    // Shown at once, and to the participants, who follow the host's pages and could not turn to
    // the new page themselves.
    if (added)
        m_doc.GoToPage(index, false, true, true);
    return added;
}

void CDocumentImport::MergeFiles(const std::vector<CString>& paths)
{
    // The explicit 0, 0 keeps the page dialog away. The result is not looked at, so a file that
    // fails does not stop the next.
    for (const CString& path : paths)
        ImportFile(path, 0, 0);
}

bool CDocumentImport::InsertTemplate(const CString& path, int pageId)
{
    IPageDocumentLink& link = m_doc.PageLink();
    CPage* target = pageId == -1 ? m_doc.GetCurrentPage() : link.GetPageById(pageId);
    // Tested before the file is read, so nobody is asked anything for a page that cannot take the
    // objects.
    if (!target || target->IsCurrentLayerBlocked(true, true))
        return false;
    if (!IsDocumentFileName(path) && !IsTemplateFileName(path))
        return false;
    CPageArray imported;
    int boardWidth = 0;
    int boardHeight = 0;
    if (ImportPagesFromFile(path, imported, boardWidth, boardHeight, 0, 0, true) < 0)
        return false;
    // Has to come before the master pointer is taken, which would otherwise point at a deleted
    // page.
    if (imported.GetMasterPage() && CPage::IsEmpty(imported.GetMasterPage(), true))
        imported.DeleteMasterPage();
    CPage* master = imported.GetMasterPage();
    CPage* source = imported.GetAt(0);
    if (!source)
        return false;
    const bool sibling = m_doc.IsFromSiblingDocument();
    source->AttachToDocument(&link, sibling);
    if (master)
        master->AttachToDocument(&link, sibling);
    if (source->GetWidth(false) == 0 || source->GetHeight(false) == 0)
        source->SetPageSize(boardWidth, boardHeight);
    source->AdjustLegacyTextScale(CurrentLegacyTextVersions());

    // Measured only after the file's board size has stood in for a missing page size; otherwise a
    // size of 0 would be compared with the target's.
    const int width = source->GetWidth(true);
    const int height = source->GetHeight(true);
    // In another's meeting the page keeps the size the meeting gave it: the objects come alone.
    if ((width != target->GetWidth(true) || height != target->GetHeight(true)) && m_doc.CanAddPages()
        && (!m_host
            || m_host->AskYesNoCaptioned(kIdsTemplateSizeQuestion, LoadDocumentString(kIdsTemplateSizeQuestion),
                LoadDocumentString(kIdsTemplateSizeCaption)))) {
        target->SetPageSize(width, height);
        link.GetChangeListener().OnPageSizeChanged(IModelChangeListener::SChange::OfPage(), *target);
        m_doc.UpdateAllViews(SDocumentHints::kHintPageSizeChanged, target->GetPageId());
    }
    if (CPage::IsEmpty(source, true) && !master)
        return false;

    const bool sourceHasBackground = !source->HasEmptyBackground();
    // A template without a background leaves the page's own alone, and an empty background is
    // replaced without a question. Only when both have one is the person asked; cancel ends the
    // placement before any object is copied.
    bool replaceBackground = false;
    if (sourceHasBackground) {
        if (!target->HasEmptyBackground()) {
            const int answer = g_importDialogs
                ? g_importDialogs->AskYesNoCancel(kIdsReplaceBackground, LoadDocumentString(kIdsReplaceBackground))
                : IImportDialogs::kNo;
            if (answer == IImportDialogs::kCancel)
                return false;
            replaceBackground = answer == IImportDialogs::kYes;
        } else {
            replaceBackground = true;
        }
    }

    target->BeginUndoGroup();
    if (replaceBackground) {
        SWBBackgroundProps settings;
        source->GetBackgroundProps(settings);
        target->SetBackgroundPicture(source->GetBackgroundImageData(), settings, true);
    }
    // The template's objects above its background, under new ids, on the target's active layer
    // where they lie on the template.
    std::vector<CWBObject*> placed;
    for (CObject* item : source->GetObjects()) {
        const auto* object = static_cast<const CWBObject*>(item);
        // The background went over through SetBackgroundPicture, or was declined, so it must not
        // come along as an ordinary object.
        if (object->GetType() == CWBObject::kTypeBackground)
            continue;
        CWBObject* copy = object->Clone(link.NewObjectId());
        if (!copy)
            continue;
        copy->SetLayerId(target->GetActiveLayerId());
        placed.push_back(copy);
    }
    // A copy, so the renumbering leaves the template's own map alone. It needs all the clones in
    // placed, and the renumbered map serves twice: for the target's groups here and for the
    // meeting's messages below.
    CGroupMap groups = source->GetGroupMap();
    groups.Renumber(placed, link);
    for (const auto& [group, parent] : groups.GetParents())
        target->GetGroupMap().SetParent(group, parent);
    for (const auto& [group, text] : groups.GetTexts())
        target->GetGroupMap().SetGroupText(group, text);
    for (CWBObject* object : placed)
        target->AddObject(object, false, 0, -1);
    target->EndUndoGroup();

    // The template's master page comes onto the target in layers of its own.
    std::set<int> layersBefore;
    for (int i = 0; i < target->GetLayers().GetCount(); ++i)
        layersBefore.insert(target->GetLayers().GetAt(i).id);
    // Counted after the template's own objects were added, so the master's objects can be told
    // from them: with 5 before and 8 after, indexes 5 to 7 are announced below and none of placed
    // is sent twice. This holds only while CopyObjectsFrom appends to the end of the list.
    const int objectsBefore = target->GetObjectCount();
    // The background is tested after a possible replacement, so what counts is the page as it now
    // stands. A document file brings its master page in either case.
    if (master && (target->HasEmptyBackground() || !IsTemplateFileName(path)))
        target->CopyObjectsFrom(master, true, true);

    // Group parents are all sent before the members of any group, and the new layers before the
    // master's objects. Groups are taken from the renumbered map rather than the target's, so
    // groups the page already had are not sent again.
    if (m_doc.IsInMeeting()) {
        if (replaceBackground && target->GetBackground())
            link.GetChangeListener().OnObjectAdded(
                IModelChangeListener::SChange::Of(*target->GetBackground()), *target->GetBackground(), *target);
        for (CWBObject* object : placed)
            link.GetChangeListener().OnObjectAdded(IModelChangeListener::SChange::Of(*object), *object, *target);
        for (const auto& [group, parent] : groups.GetParents())
            target->SendPageValuePair(group, parent);
        for (const auto& [group, parent] : groups.GetParents())
            target->SendGroupMembers(group);
        for (int i = 0; i < target->GetLayers().GetCount(); ++i)
            if (const int id = target->GetLayers().GetAt(i).id; !layersBefore.count(id))
                link.GetChangeListener().OnLayerAdded(IModelChangeListener::SChange::OnLayer(id), *target, id);
        for (int i = objectsBefore; i < target->GetObjectCount(); ++i)
            link.GetChangeListener().OnObjectAdded(IModelChangeListener::SChange::Of(*target->GetObjects().GetAt(i)),
                *target->GetObjects().GetAt(i), *target);
    }
    m_doc.TemplatePlaced();
    return true;
}

void CDocumentImport::InsertTemplates(const std::vector<CString>& paths)
{
    // With -1 the current page is looked up afresh for each file, and one that is refused does not
    // stop the rest.
    for (const CString& path : paths)
        InsertTemplate(path, -1);
}
