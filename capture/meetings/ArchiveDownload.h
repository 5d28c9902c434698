#pragma once
// CArchiveDownload: fetches a retrieved meeting's file from the address the
// archive gave ("http://" + location) into a temporary file, reporting its
// progress. The network work runs in the background of the event loop; the
// user-interface thread never waits for it. Never more than the announced
// size is taken.

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kavro::meetings {

class CArchiveDownload {
public:
    enum EResult { kDone = 1000, kTransferFailed = 1001, kDiskFailed = 1002 };
    // progress: 0..100; finished: the result and, when done, the file's path.
    CArchiveDownload(std::function<void(int)> progress, std::function<void(EResult, const std::string&)> finished);
    ~CArchiveDownload();

    void Start(const std::u16string& location, uint32_t size);
    bool IsRunning() const { return m_reply != nullptr; }
    void Cancel();

private:
    void OnData();
    void Finish(EResult result);

    std::function<void(int)> m_progress;
    std::function<void(EResult, const std::string&)> m_finished;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    uint32_t m_size = 0;
    uint64_t m_received = 0;
    qint64 m_lastReport = -1;
};

} // namespace kavro::meetings
