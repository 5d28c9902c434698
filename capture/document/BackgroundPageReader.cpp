#include "capture/document/BackgroundPageReader.h"

#include "capture/document/GoToPageLink.h"
#include "capture/document/PageRecordReader.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/ObjectBlock.h"
#include "capture/model/Page.h"
#include "capture/model/PointBlock.h"
#include "capture/model/WBObject.h"
#include "platform/base/Archive.h"
#include "platform/base/File.h"

#include <algorithm>
#include <optional>
#include <utility>

CBackgroundPageReader::CBackgroundPageReader(SSource source, std::function<void()> ready)
    : m_source(std::move(source))
    , m_ready(std::move(ready))
    , m_job(kavro::CJobSystem::Shared().Submit(
          kavro::EJobKind::kDocumentRead, [this](const kavro::CJobControl& control) { Run(control); }))
{
}

CBackgroundPageReader::~CBackgroundPageReader()
{
    // A job dropped before it started leaves nothing to wait for.
    if (!m_job.Cancel())
        m_job.Wait();
}

void CBackgroundPageReader::Hand(std::unique_ptr<CPage> page)
{
    SReadPage read;
    read.highestObjectCounter = page->GetMaxObjectCounterForUser(m_source.fileUserId);
    read.unreadablePictures = page->HasUnreadablePictures();
    const auto& objects = page->GetObjects();
    read.movies = std::any_of(objects.begin(), objects.end(),
        [](const CObject* item) { return static_cast<const CWBObject*>(item)->GetType() == CWBObject::kTypeFlash; });
    read.goToPageLinks = HoldsGoToPageLinks(*page);
    read.page = std::move(page);
    bool tell = false;
    {
        std::lock_guard guard(m_lock);
        m_pages.push_back(std::move(read));
        const auto now = std::chrono::steady_clock::now();
        if (!m_told && now - m_lastTold >= kTellInterval) {
            m_told = true;
            m_lastTold = now;
            tell = true;
        }
    }
    if (tell && m_ready)
        m_ready();
}

void CBackgroundPageReader::Run(const kavro::CJobControl& control)
{
    // This thread's records follow the opened file's version while it reads; the thread may be
    // a pool thread or, when the reading is waited for, the document's own.
    const int loadVersion = DocumentLoadVersion;
    const bool oldFileHasFlashMovies = OldFileHasFlashMovies;
    DocumentLoadVersion = m_source.loadVersion;
    OldFileHasFlashMovies = m_source.oldFileHasFlashMovies;
    bool failed = false;
    std::unique_ptr<CPage> master;
    {
        // The first page is in the document already: what follows it soon comes with the end.
        std::lock_guard guard(m_lock);
        m_lastTold = std::chrono::steady_clock::now();
    }
    try {
        // A large document's objects share blocks of memory as its points do: this thread's
        // heap would be new memory, faulted in a page at a time.
        std::optional<CObjectBlock::CReadingScope> objects;
        if (m_source.points)
            objects.emplace();
        const CPointBlock::CReadingScope points(m_source.points);
        CArchive& ar = *m_source.archive;
        for (DWORD_PTR i = 0; i < m_source.pageRecords && !control.IsCancelled(); ++i)
            if (std::unique_ptr<CPage> page = m_source.records->ReadPage(ar))
                Hand(std::move(page));
        if (m_source.hasMasterPage && !control.IsCancelled()) {
            master = m_source.records->ReadPage(ar);
            if (master)
                master->SetPageId(CPage::kMasterPageId);
        }
    } catch (...) {
        // A damaged record, a file that went away, no memory: the pages before it stay.
        failed = true;
    }
    DocumentLoadVersion = loadVersion;
    OldFileHasFlashMovies = oldFileHasFlashMovies;
    // The file is let go here, so the document no longer holds it once reading has ended.
    m_source.archive->Abort();
    m_source.archive.reset();
    m_source.file->Abort();
    m_source.file.reset();
    {
        std::lock_guard guard(m_lock);
        m_master = std::move(master);
        m_failed = failed;
        m_finished = true;
    }
    if (m_ready && !control.IsCancelled())
        m_ready();
}

std::vector<CBackgroundPageReader::SReadPage> CBackgroundPageReader::TakePages()
{
    std::lock_guard guard(m_lock);
    m_told = false;
    return std::exchange(m_pages, {});
}

std::unique_ptr<CPage> CBackgroundPageReader::TakeMasterPage()
{
    std::lock_guard guard(m_lock);
    return std::move(m_master);
}

bool CBackgroundPageReader::IsFinished() const
{
    std::lock_guard guard(m_lock);
    return m_finished;
}

bool CBackgroundPageReader::HasFailed() const
{
    std::lock_guard guard(m_lock);
    return m_failed;
}

void CBackgroundPageReader::WaitUntilFinished() { m_job.Wait(); }
