#pragma once
// CBackgroundPageReader: reads the remaining page records of an open document file as a job of
// the job system, while the document already shows its first page. Pages are handed over in file
// order as they are read; the master page, which follows the pages in the file, once reading
// ends. The job only reads: the pages become the document's on the thread that takes them.

#include "capture/model/LegacyTextVersions.h"
#include "platform/base/String.h"
#include "platform/base/WinTypes.h"
#include "platform/system/JobSystem.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CArchive;
class CFile;
class CPage;
class CPageRecordReader;
class CPointBlock;

class CBackgroundPageReader {
public:
    // Where the first page's reading left off.
    struct SSource {
        std::unique_ptr<CFile> file;
        std::unique_ptr<CArchive> archive; // over file, after the records already read
        std::unique_ptr<CPageRecordReader> records; // the reader of those records
        std::shared_ptr<CPointBlock> points; // where the point lists go, or null
        int loadVersion = 0;
        bool oldFileHasFlashMovies = false;
        DWORD_PTR pageRecords = 0; // page records still to read
        bool hasMasterPage = false;
        uint16_t fileUserId = 0; // the file's user, whose highest object counter each SReadPage carries
    };

    // A page read, with what the taker would otherwise learn by walking its objects: walked on
    // the reading thread, which has just made them, it costs a fraction of what it costs on
    // another processor, whose caches hold none of them.
    struct SReadPage {
        std::unique_ptr<CPage> page;
        uint32_t highestObjectCounter = 0; // of the file's user, as CPage::GetMaxObjectCounterForUser
        bool unreadablePictures = false; // as CPage::HasUnreadablePictures
        bool movies = false; // whether an object is a movie
        bool goToPageLinks = false; // whether an object's link is a go-to-page link
    };

    // ready is called on the reading thread when pages wait that the taker has not been told of
    // (at most every kTellInterval, the first time kTellInterval after reading starts), and once
    // when reading ends; it must only hand the news to the taking thread.
    CBackgroundPageReader(SSource source, std::function<void()> ready);
    // Stops the reading between two records and waits for it.
    ~CBackgroundPageReader();
    CBackgroundPageReader(const CBackgroundPageReader&) = delete;
    CBackgroundPageReader& operator=(const CBackgroundPageReader&) = delete;

    // The pages read since the last call, in file order; records without a page are left out.
    std::vector<SReadPage> TakePages();
    // Once finished: the master page, or null.
    std::unique_ptr<CPage> TakeMasterPage();
    bool IsFinished() const;
    // Once finished: whether reading stopped at a record it could not read.
    bool HasFailed() const;
    // Returns once reading has ended; a job not yet started runs on the calling thread.
    void WaitUntilFinished();

private:
    // Each wake-up of the taking thread costs it more than taking many pages at once (it wakes
    // with cold caches, 0.2-0.3 ms on a loaded machine): pages read in quick succession are told
    // of together, and a reading shorter than the interval wakes it once, at its end. The page
    // count a person sees still grows twenty times a second in a long reading. A page not told of
    // at once is told of with the first page read after the interval, or when reading ends.
    static constexpr std::chrono::milliseconds kTellInterval { 50 };

    void Run(const kavro::CJobControl& control);
    // Queues a page and tells the taker, unless it was told of waiting pages already or was told
    // less than kTellInterval ago.
    void Hand(std::unique_ptr<CPage> page);

    SSource m_source;
    std::function<void()> m_ready;
    mutable std::mutex m_lock;
    std::vector<SReadPage> m_pages; // guarded by m_lock
    std::unique_ptr<CPage> m_master; // guarded by m_lock
    bool m_finished = false; // guarded by m_lock
    bool m_failed = false; // guarded by m_lock
    bool m_told = false; // the taker was told of pages it has not taken yet; guarded by m_lock
    std::chrono::steady_clock::time_point m_lastTold; // guarded by m_lock
    kavro::CJobSystem::CHandle m_job; // last: starts once everything above is in place
};

// A document's pages being read in the background, with what the document keeps beside them.
struct SBackgroundPageRead {
    std::unique_ptr<CBackgroundPageReader> reader;
    uint16_t fileUserId = 0;
    std::map<int32_t, int32_t> newIdOf; // the file's page ids and those given here
    // Whether a page of the file has a go-to-page link: without one, no link needs repairing
    // (those the person makes meanwhile name the pages' new ids already).
    bool goToPageLinks = false;
    // The file's program versions, for its text boxes: the process-wide ones are reset once
    // the first pages are in.
    SLegacyTextVersions versions;
    // What the file holds, and where it is, for a reading that fails half-way.
    size_t pagesInFile = 0;
    bool masterInFile = false;
    CString path;
};
