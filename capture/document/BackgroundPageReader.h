#pragma once
// CBackgroundPageReader: reads the remaining page records of an open document file on a worker
// thread, while the document already shows its first page. Pages are handed over in file order
// as they are read; the master page, which follows the pages in the file, once reading ends.
// The worker only reads: the pages become the document's on the thread that takes them.

#include "platform/base/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CArchive;
class CFile;
class CPage;
class CPageRecordReader;

class CBackgroundPageReader {
public:
    // Where the first page's reading left off.
    struct SSource {
        std::unique_ptr<CFile> file;
        std::unique_ptr<CArchive> archive; // over file, after the records already read
        std::unique_ptr<CPageRecordReader> records; // the reader of those records
        int loadVersion = 0;
        bool oldFileHasFlashMovies = false;
        DWORD_PTR pageRecords = 0; // page records still to read
        bool hasMasterPage = false;
    };

    // ready is called on the worker whenever pages wait where there were none, and once when
    // reading ends; it must only hand the news to the taking thread.
    CBackgroundPageReader(SSource source, std::function<void()> ready);
    // Stops the worker between two records and waits for it.
    ~CBackgroundPageReader();
    CBackgroundPageReader(const CBackgroundPageReader&) = delete;
    CBackgroundPageReader& operator=(const CBackgroundPageReader&) = delete;

    // The pages read since the last call, in file order; records without a page are left out.
    std::vector<std::unique_ptr<CPage>> TakePages();
    // Once finished: the master page, or null.
    std::unique_ptr<CPage> TakeMasterPage();
    bool IsFinished() const;
    // Once finished: whether reading stopped at a record it could not read.
    bool HasFailed() const;
    void WaitUntilFinished();

private:
    void Run();
    // Queues a page (or the master page) and tells the taker when the queue was empty.
    void Hand(std::unique_ptr<CPage> page);

    SSource m_source;
    std::function<void()> m_ready;
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_lock;
    std::condition_variable m_finishedSignal;
    std::vector<std::unique_ptr<CPage>> m_pages; // guarded by m_lock
    std::unique_ptr<CPage> m_master; // guarded by m_lock
    bool m_finished = false; // guarded by m_lock
    bool m_failed = false; // guarded by m_lock
    std::thread m_thread; // last: starts once everything above is in place
};

// A document's pages being read in the background, with what the document keeps beside them.
struct SBackgroundPageRead {
    std::unique_ptr<CBackgroundPageReader> reader;
    uint16_t fileUserId = 0;
    std::map<int32_t, int32_t> newIdOf; // the file's page ids and those given here
};
