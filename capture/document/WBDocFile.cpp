// CWBDoc: the document file. Writing goes through a crash-safe file; reading builds the new
// content apart from the document and adopts it only once the whole file has been read.

#include "capture/document/BackgroundPageReader.h"
#include "capture/document/DocFileHeader.h"
#include "capture/document/DocumentFileCheck.h"
#include "capture/document/DocumentPageList.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/GoToPageLink.h"
#include "capture/document/PageRecordReader.h"
#include "capture/document/VersionLine.h"
#include "capture/document/VersionStateGuard.h"
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/ObjectBlock.h"
#include "capture/model/Page.h"
#include "capture/model/PageRange.h"
#include "capture/model/PointBlock.h"
#include "platform/base/Archive.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/FileExtension.h"
#include "platform/system/BackgroundCall.h"
#include "platform/system/ThreadCallQueue.h"
#include "platform/ui/StringTable.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace {

// The archive's buffer when a document is read: a system call for every 256 KiB.
constexpr int kReadBufferBytes = 256 * 1024;
// The archive's buffer when a document is written: a large document goes out in a few dozen
// writes rather than thousands.
constexpr int kWriteBufferBytes = 1024 * 1024;
// From this size on, a document's point lists are read into one block of large pages.
constexpr ULONGLONG kPointBlockFileBytes = 4u << 20;
// Room the archive's list of numbered objects is made with, per byte of such a file.
constexpr ULONGLONG kBytesPerObjectRecord = 512;

CString ExtensionOf(const CString& path)
{
    const CString extension = GetFileExtension(path);
    return extension.IsEmpty() ? extension : extension.Mid(1);
}

CString FileNameOf(const CString& path)
{
    const int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    return path.Mid(slash + 1);
}

void WriteNarrow(CArchive& ar, const CString& text)
{
    const std::string bytes = text.ToAnsi();
    ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

} // namespace

struct CWBDoc::SLoadedDocument {
    CString creatorText;
    SDocFileFields fields;
    int documentVersion = kCurrentDocumentVersion;
    bool openedAsSibling = false;
    CPageArray pages;
};

std::vector<CPage*> CWBDoc::WriteFileHeader(CArchive& ar, const CPageRange& range)
{
    // Every page of the file is in the document before any is written.
    FinishReadingPages();
    ar << static_cast<WORD>(kCurrentDocumentVersion);
    ar.Write(kDocumentMagic, kDocumentMagicLength);
    WriteNarrow(ar, CString(kCreatorPrefix) + m_creatorText);
    WriteNarrow(ar, CString(kModifierPrefix) + m_modifierText);

    ar << static_cast<WORD>(m_highestUserId) << static_cast<int32_t>(GetBoardWidth())
       << static_cast<int32_t>(GetBoardHeight()) << static_cast<WORD>(m_userId);
    if (m_creationTime >= INT32_MIN && m_creationTime <= INT32_MAX
        && static_cast<uint32_t>(static_cast<int32_t>(m_creationTime)) != kLongTimeMarker) {
        ar << static_cast<int32_t>(m_creationTime);
    } else {
        ar << kLongTimeMarker << static_cast<LONGLONG>(m_creationTime);
    }
    ar << static_cast<int32_t>(GetElapsedMs()) << int32_t { 0 };

    // Only pages that exist are counted, so that a range reaching past the last page still
    // gives a count that matches the records that follow.
    const int pageCount = m_pages.GetSize();
    int32_t lowest = 0;
    int32_t highest = -1;
    range.GetBounds(lowest, highest);
    lowest = std::max(lowest, 1);
    highest = std::min(highest, pageCount);
    std::vector<CPage*> chosen;
    for (int32_t number = lowest; number <= highest; ++number)
        if (range.Contains(number))
            if (CPage* page = m_pages.GetAt(number - 1))
                chosen.push_back(page);
    ar.WriteCount(chosen.size());
    ar << static_cast<WORD>(m_pages.GetMasterPage() ? 1 : 0);
    return chosen;
}

void CWBDoc::WriteFileEnd(CArchive& ar)
{
    if (CPage* master = m_pages.GetMasterPage())
        ar.WriteObject(master);
    ar.Write(kDocumentTrailer, sizeof kDocumentTrailer - 1);
}

bool CWBDoc::WriteDocument(CArchive& ar, const CPageRange& range, bool background, bool clearModified)
{
    struct SWriteScope {
        CWBDoc& doc;
        ~SWriteScope()
        {
            DocumentStoreVersion = -1;
            doc.m_backgroundSave = false;
        }
    } scope { *this };
    DocumentStoreVersion = kCurrentDocumentVersion;
    m_userInterrupted = false;
    m_backgroundSave = background;

    for (CPage* page : WriteFileHeader(ar, range)) {
        ar.WriteObject(page);
        if (background && IsUserInterrupting())
            return false;
    }
    WriteFileEnd(ar);

    if (!background && clearModified)
        CDocument::SetModifiedFlag(FALSE);
    return true;
}

std::unique_ptr<CAtomicFile> CWBDoc::CreateSaveFile() { return std::make_unique<CAtomicFile>(); }

bool CWBDoc::SavePagesToFile(const CString& path, const CPageRange* range, bool background, bool clearModified)
{
    FinishReadingPages();
    CommitOpenEdits();
    const CPageRange all(1, m_pages.GetSize());
    if (!range)
        range = &all;
    std::unique_ptr<CAtomicFile> file = CreateSaveFile();
    // The file this save replaces is freed on a background thread rather than the saving one.
    file->SetReleaseReplaced(kavro::CBackgroundThreads::Run);
    if (!file->Open(path, CFile::modeCreate | CFile::modeWrite)) {
        ShowMessage(kIdsFailedToSave, LoadDocumentString(kIdsFailedToSave));
        return false;
    }
    try {
        CArchive ar(file.get(), CArchive::store, kWriteBufferBytes);
        // The modified flag is cleared only once the file is safely in place.
        if (!WriteDocument(ar, *range, background, false)) {
            ar.Abort();
            file->Abort();
            return false;
        }
        ar.Close();
        file->Commit();
    } catch (const CException&) {
        file->Abort();
        ShowMessage(kIdsFailedToSave, LoadDocumentString(kIdsFailedToSave));
        return false;
    } catch (const std::bad_alloc&) {
        file->Abort();
        ShowMessage(kIdsFailedToSave, LoadDocumentString(kIdsFailedToSave));
        return false;
    }
    if (!background && clearModified)
        CDocument::SetModifiedFlag(FALSE);
    return true;
}

bool CWBDoc::OnSaveDocument(const CString& path) { return SavePagesToFile(path, nullptr, false, true); }

void CWBDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WriteDocument(ar, CPageRange(1, m_pages.GetSize()), false, true);
        return;
    }
    LoadDocument(ar, -1);
}

void CWBDoc::ReadDocumentHeader(CArchive& ar, int documentVersion, SLoadedDocument& loaded)
{
    loaded.creatorText = m_creatorText;
    loaded.openedAsSibling = m_openedAsSibling;
    const uint32_t word = ReadDocFileHeader(ar, loaded.creatorText);
    loaded.documentVersion
        = documentVersion >= 0 ? documentVersion : static_cast<int>(std::min<uint32_t>(word, INT_MAX));
    loaded.fields = ReadDocFileFields(ar, loaded.documentVersion);
}

void CWBDoc::LoadDocument(CArchive& ar, int documentVersion)
{
    CVersionStateGuard state;
    SLoadedDocument loaded;
    ReadDocumentHeader(ar, documentVersion, loaded);
    loaded.pages.Serialize(ar, DocumentLoadVersion);
    loaded.pages.RemoveEmptyEntries();

    StopReadingPages();
    AdoptLoadedDocument(loaded, true);
    state.Commit();
}

void CWBDoc::LoadFirstPage(std::unique_ptr<CFile>& file, std::unique_ptr<CArchive>& ar, int documentVersion,
    std::shared_ptr<CPointBlock> points)
{
    CVersionStateGuard state;
    SLoadedDocument loaded;
    ReadDocumentHeader(*ar, documentVersion, loaded);
    DWORD_PTR count = 0;
    bool hasMasterPage = false;
    CPageArray::ReadListHeader(*ar, DocumentLoadVersion, count, hasMasterPage);
    auto records = std::make_unique<CPageRecordReader>();
    DWORD_PTR read = 0;
    while (read < count && loaded.pages.GetSize() == 0) {
        if (std::unique_ptr<CPage> page = records->ReadPage(*ar))
            loaded.pages.Add(std::move(page));
        ++read;
    }

    StopReadingPages();
    auto background = std::make_unique<SBackgroundPageRead>();
    background->fileUserId = loaded.fields.userId;
    background->versions = CurrentLegacyTextVersions();
    background->newIdOf = AdoptLoadedDocument(loaded, false);
    background->goToPageLinks = m_pages.GetSize() > 0 && HoldsGoToPageLinks(*m_pages.GetAt(0));
    background->pagesInFile = static_cast<size_t>(count);
    background->masterInFile = hasMasterPage;
    if (read < count || hasMasterPage) {
        if (!m_backgroundReadCalls)
            m_backgroundReadCalls = std::make_unique<kavro::CThreadCallQueue>();
        CBackgroundPageReader::SSource source;
        source.file = std::move(file);
        source.archive = std::move(ar);
        source.records = std::move(records);
        source.points = std::move(points);
        source.loadVersion = DocumentLoadVersion;
        source.oldFileHasFlashMovies = OldFileHasFlashMovies;
        source.pageRecords = count - read;
        source.hasMasterPage = hasMasterPage;
        source.fileUserId = loaded.fields.userId;
        kavro::CThreadCallQueue* calls = m_backgroundReadCalls.get();
        background->reader = std::make_unique<CBackgroundPageReader>(
            std::move(source), [this, calls] { calls->Post([this] { TakeReadPages(); }); });
        m_backgroundRead = std::move(background);
    }
    state.Commit();
}

void CWBDoc::StopReadingPages() { m_backgroundRead.reset(); }

void CWBDoc::FinishReadingPages()
{
    if (!m_backgroundRead)
        return;
    m_backgroundRead->reader->WaitUntilFinished();
    TakeReadPages();
}

void CWBDoc::TakeReadPages()
{
    if (!m_backgroundRead)
        return;
    const CChangeOriginScope origin(&GetChangeListener(), EChangeOrigin::kFileRead);
    SBackgroundPageRead& read = *m_backgroundRead;
    // Finished is asked before the pages are taken, so no page read before the end is left.
    const bool finished = read.reader->IsFinished();
    std::vector<CBackgroundPageReader::SReadPage> pages = read.reader->TakePages();
    // What the reader learnt from the page's objects is taken from it, not walked for again.
    const auto adopt = [this, &read](CPage& page, uint32_t highest, bool unreadablePictures) {
        page.AttachToDocument(this, m_openedAsSibling);
        if (unreadablePictures)
            m_unreadablePicturesFound = true;
        if (page.AdjustLegacyTextScale(read.versions))
            m_legacyAdjusted = true;
        if (highest > m_objectCounter)
            m_objectCounter = static_cast<uint16_t>(highest);
    };
    for (CBackgroundPageReader::SReadPage& taken : pages) {
        std::unique_ptr<CPage>& page = taken.page;
        adopt(*page, taken.highestObjectCounter, taken.unreadablePictures);
        // The movies' walk is left out where the reader found none; the redraw is asked for alike.
        if (taken.movies)
            page->SyncFlashObjects(0, 0);
        else
            page->FlushRedraw(false, true);
        read.goToPageLinks = read.goToPageLinks || taken.goToPageLinks;
        const int32_t fileId = page->GetPageId();
        page->SetPageId(NextPageId());
        read.newIdOf.emplace(fileId, page->GetPageId());
        m_pages.Add(std::move(page));
    }
    if (!finished) {
        if (!pages.empty())
            UpdatePageIndicator();
        return;
    }
    if (std::unique_ptr<CPage> master = read.reader->TakeMasterPage()) {
        adopt(*master, master->GetMaxObjectCounterForUser(read.fileUserId), master->HasUnreadablePictures());
        read.goToPageLinks = read.goToPageLinks || HoldsGoToPageLinks(*master);
        m_pages.SetMasterPage(std::move(master));
    }
    const bool failed = read.reader->HasFailed();
    const std::map<int32_t, int32_t> newIdOf = std::move(read.newIdOf);
    const size_t pagesInFile = read.pagesInFile;
    const bool masterLost = read.masterInFile && !m_pages.GetMasterPage();
    const bool repairLinks = read.goToPageLinks;
    const CString path = read.path.IsEmpty() ? GetPathName() : read.path;
    m_backgroundRead.reset();
    if (repairLinks)
        RepairGoToPageLinks(newIdOf);
    // Text boxes of an older program were brought to this scale: the file is offered for saving.
    if (m_legacyAdjusted)
        CDocument::SetModifiedFlag(TRUE);
    if (failed) {
        // The pages read stay; a save must not put them in place of the whole file, so the
        // document has no file now and is named as what it is.
        SetPathName(CString());
        SetTitle(FileNameOf(path).IsEmpty() ? GetTitle() : PartlyReadTitle(path));
        m_titleSet = true;
        CDocument::SetModifiedFlag(TRUE);
    }
    UpdateAllViews(kHintPageListChanged, 0);
    UpdatePageIndicator();
    if (failed && m_host) {
        m_host->OnFileReadInPart(path);
        CString kept, total;
        kept.Format(u"%d", m_pages.GetSize());
        total.Format(u"%d", static_cast<int>(pagesInFile));
        // Shown as it is: the path may hold what product names would be put in for.
        CString text = FormatMessageText(LoadDocumentString(kIdsReadInPart), { path, kept, total });
        if (masterLost)
            text += u" " + LoadDocumentString(kIdsMasterPageUnread);
        // For a file named on the command line it shows over the window once that is up.
        m_host->ShowNotice(kIdsReadInPart, text);
    }
    TellOfUnreadablePictures();
}

CString CWBDoc::PartlyReadTitle(const CString& path)
{
    CString name = FileNameOf(path);
    const int dot = name.ReverseFind(u'.');
    if (dot > 0)
        name = name.Left(dot);
    return FormatMessageText(LoadDocumentString(kIdsPartlyReadTitle), { name });
}

void CWBDoc::NoteUnreadablePictures(const CPage& page)
{
    if (page.HasUnreadablePictures())
        m_unreadablePicturesFound = true;
}

void CWBDoc::TellOfUnreadablePictures()
{
    if (!m_unreadablePicturesFound || m_unreadablePicturesTold)
        return;
    m_unreadablePicturesTold = true;
    if (m_host)
        m_host->ShowNotice(kIdsPictureUnreadable,
            m_host->SubstituteProductNames(
                FormatMessageText(LoadDocumentString(kIdsPictureUnreadable), { GetTitle() })));
}

std::map<int32_t, int32_t> CWBDoc::AdoptLoadedDocument(SLoadedDocument& loaded, bool repairLinks)
{
    // The page list's steps are the replaced document's: undone here they would bring its
    // pages into this one, or move and take this one's pages that happen to share their ids.
    m_pageList->ClearHistory();
    m_pages = std::move(loaded.pages);
    m_masterPageMode = false;
    m_currentIndex = 0;
    m_rememberedPageId = -1;
    m_boardPageIndex = -1;
    m_highestUserId = loaded.fields.highestUserId;
    // A negative size from a damaged file would turn every page inside out.
    m_boardRect = CRect(0, 0, std::max(loaded.fields.boardWidth, 0), std::max(loaded.fields.boardHeight, 0));
    m_userId = loaded.fields.userId;
    m_creationTime = loaded.fields.creationTime;
    m_startTick = TickNow();
    if (loaded.documentVersion >= kElapsedTimeVersion)
        m_startTick -= static_cast<uint32_t>(loaded.fields.elapsedMs);
    m_creatorText = loaded.creatorText;
    m_openedAsSibling = loaded.openedAsSibling;
    m_objectCounterWrapped = false;

    const SLegacyTextVersions versions = CurrentLegacyTextVersions();
    auto adopt = [this, &versions](CPage* page) {
        page->AttachToDocument(this, m_openedAsSibling);
        NoteUnreadablePictures(*page);
        if (page->AdjustLegacyTextScale(versions))
            m_legacyAdjusted = true;
        const uint32_t highest = page->GetMaxObjectCounterForUser(m_userId);
        if (highest > m_objectCounter)
            m_objectCounter = static_cast<uint16_t>(highest);
    };
    for (int i = 0; i < m_pages.GetSize(); ++i) {
        CPage* page = m_pages.GetAt(i);
        adopt(page);
        if (i > 0)
            page->SyncFlashObjects(0, 0);
    }
    LastModifierVersion.major = 2;
    LastModifierVersion.minor = 4;
    if (CPage* master = m_pages.GetMasterPage())
        adopt(master);
    std::map<int32_t, int32_t> newIdOf = AssignFreshPageIds();
    // Otherwise the links wait for the pages still to come.
    if (repairLinks)
        RepairGoToPageLinks(newIdOf);
    UpdateAllViews(kHintPageListChanged, 0);
    UpdateAllViews(kHintBoardPageChanged, m_boardPageIndex);
    return newIdOf;
}

SOpenCheck CWBDoc::CheckOpenable(const CString& path) { return CDocumentFileCheck::Check(path); }

void CWBDoc::ShowOpenFailure(const CString& path, unsigned reasonId) const
{
    SOpenCheck refusal;
    refusal.reasonId = reasonId;
    ShowOpenFailure(path, refusal);
}

void CWBDoc::ShowOpenFailure(const CString& path, const SOpenCheck& refusal) const
{
    if (!m_host)
        return;
    // The product's names go into the reason before the path does: the path shows as it is,
    // and a path naming a document file would keep the names out of the whole text.
    const CString reason = refusal.detail.IsEmpty()
        ? m_host->SubstituteProductNames(LoadDocumentString(refusal.reasonId))
        : refusal.detail;
    m_host->ShowMessage(refusal.reasonId, FormatMessageText(LoadDocumentString(kIdsCannotOpenFile), { path, reason }));
}

bool CWBDoc::OnOpenDocument(const CString& path)
{
    m_legacyAdjusted = false;
    m_unreadablePicturesFound = false;
    m_unreadablePicturesTold = false;
    const CChangeOriginScope origin(&GetChangeListener(), EChangeOrigin::kFileRead);
    const SFileHeaderProbe probe = ProbeDocFile(path);
    if (const unsigned refusal = RefusalOfProbe(probe, path)) {
        ShowOpenFailure(path, refusal);
        return false;
    }
    const CString extension = ExtensionOf(path);
    const bool lenient = IsLenientDocumentFile(path);
    const uint32_t current = static_cast<uint32_t>(kCurrentDocumentVersion);
    const int documentVersion = DocumentVersionOf(probe, path);
    const bool sibling = extension.CompareNoCase(LoadDocumentString(kIdsSiblingExtension)) == 0;

    auto file = std::make_unique<CFile>();
    if (!file->Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        ShowOpenFailure(path, kIdsFileNotFound);
        return false;
    }
    const bool wasSibling = m_openedAsSibling;
    std::unique_ptr<CArchive> ar;
    // A failed read names what is wrong with the file, where the reading stood.
    const auto refuse = [&](const std::exception& failure) {
        m_openedAsSibling = wasSibling;
        SOpenCheck refusal;
        refusal.reasonId = kIdsFailedToOpen;
        refusal.detail = DescribeReadFailure(failure, path, file ? ReadPosition(*file, ar.get()) : 0);
        ShowOpenFailure(path, refusal);
        return false;
    };
    try {
        ar = std::make_unique<CArchive>(file.get(), CArchive::load, kReadBufferBytes);
        m_openedAsSibling = sibling;
        // The points never take more room than the file (four bytes a point either way).
        const ULONGLONG length = file->GetLength();
        std::shared_ptr<CPointBlock> points
            = length >= kPointBlockFileBytes ? CPointBlock::Create(static_cast<size_t>(length)) : nullptr;
        if (points) {
            // The archive numbers every object it reads: its list made here at once, in this
            // thread's memory, rather than grown a step at a time in new memory of the worker
            // that reads the other pages. An object record takes some hundreds of bytes.
            ar->ReserveLoadEntries(static_cast<size_t>(length / kBytesPerObjectRecord));
        }
        if (m_readsPagesInBackground) {
            // The first page's points stay out of the block: its first large page costs more than
            // the page itself, and the page is what the person waits for.
            LoadFirstPage(file, ar, documentVersion, std::move(points));
        } else {
            std::optional<CObjectBlock::CReadingScope> objects;
            if (points)
                objects.emplace();
            const CPointBlock::CReadingScope reading(std::move(points));
            LoadDocument(*ar, documentVersion);
            ar->Abort();
        }
    } catch (const CException& failure) {
        return refuse(failure);
    } catch (const std::bad_alloc& failure) {
        return refuse(failure);
    }
    // Unless the background reader took them over, the archive goes before its file.
    ar.reset();
    if (file)
        file->Abort();

    if (m_backgroundRead)
        m_backgroundRead->path = path;
    m_documentVersion = documentVersion;
    OnUserIdAssigned(static_cast<uint16_t>(m_highestUserId + 1));
    // An older file is offered for saving in the current version.
    const bool older = probe.version < current && !lenient;
    CDocument::SetModifiedFlag((older || m_legacyAdjusted) ? TRUE : FALSE);
    m_lastModificationTick = m_lastSaveTick = TickNow();
    SetPathName(path);
    SetTitle(FileNameOf(path));
    m_titleSet = true;
    UpdatePageIndicator();
    if (CPage* page = GetCurrentPage())
        page->SyncFlashObjects(1, 1);
    TellOfUnreadablePictures();
    return true;
}
