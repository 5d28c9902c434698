#pragma once
// CArchiveDownload: fetches a retrieved meeting's file from the address the
// archive gave ("http://" + location) into a temporary file, reporting its
// progress. The network work runs in the background of the event loop; the
// user-interface thread never waits for it. Never more than the announced
// size is taken.
// The file is the person's alone: made new (never one that was there) with
// mode 0600 in the person's cache folder, and written through the handle that
// made it. It is done only once all of it is on the disk: a file the disk
// could not take whole is an error, and goes. A meeting retrieved over an
// encrypted connection comes over HTTPS, from the very server whose
// certificate that connection accepted.

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <cstdint>
#include <filesystem>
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

    // serverFingerprint: the SHA-256 fingerprint ("AB:CD:..") of the certificate the retrieve's
    // connection accepted; empty when that connection was clear.
    void Start(const std::u16string& location, uint32_t size, const std::string& serverFingerprint = {});
    bool IsRunning() const { return m_reply != nullptr; }
    void Cancel();

    // A new file for a download: in `folder`, created exclusively, 0600; empty when none can be.
    static QString CreateFile(const std::filesystem::path& folder, QFile& file);

private:
    void OnData();
    // Whether every byte received is on the disk: written out, synced, and as long as received.
    bool IsWrittenWhole();
    void Finish(EResult result);

    std::function<void(int)> m_progress;
    std::function<void(EResult, const std::string&)> m_finished;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    QString m_path; // of m_file, which was opened by its handle
    uint32_t m_size = 0;
    std::string m_fingerprint;
    uint64_t m_received = 0;
    qint64 m_lastReport = -1;
};

} // namespace kavro::meetings
