/*
 * Fetches one file over HTTP or HTTPS into a newly made private file and reports the outcome
 * through callbacks. Start resets the counters, makes the file and sends the request; after that
 * the reply's signals drive the work, with OnData moving bytes to the file and the finished
 * handler judging the whole. Success and failure both end in Finish, while Cancel ends a download
 * silently. Both clear m_reply, so a null m_reply means that nothing is running.
 */
#include "capture/meetings/ArchiveDownload.h"

#include "platform/system/SystemPaths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QNetworkReply>
#include <QSslConfiguration>

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro::meetings {

namespace {

    constexpr int kTransferTimeoutMs = 30000;

    // Upper-case hex with colons, the form in which Start receives the expected fingerprint, so
    // the two can be compared as strings.
    std::string Fingerprint(const QSslCertificate& certificate)
    {
        return certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper().toStdString();
    }

} // namespace

QString CArchiveDownload::CreateFile(const std::filesystem::path& folder, QFile& file)
{
    if (!EnsurePrivateDirectory(folder))
        return {};
    // "Kav" and a random part, then ".1.wbd" .. ".21.wbd": the first that can be made new.
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        return {};
    std::string base = (folder / "Kav").string();
    // sizeof counts the closing zero, hence the minus one: 62 characters. A random byte of 65
    // gives index 3, the letter D.
    for (unsigned char r : random)
        base += letters[r % (sizeof letters - 1)];
    for (int n = 1; n <= 21; ++n) {
        const std::string candidate = base + "." + std::to_string(n) + ".wbd";
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // O_EXCL refuses a name that exists, even as a symbolic link. Only that error is worth
            // another number; others end the search.
            if (errno == EEXIST)
                continue;
            return {};
        }
        ::fchmod(fd, 0600);
        // Once this succeeds the file owns the descriptor and closes it; until then it has to be
        // closed here.
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(candidate.c_str());
            return {};
        }
        return QString::fromStdString(candidate);
    }
    return {};
}

CArchiveDownload::CArchiveDownload(
    std::function<void(int)> progress, std::function<void(EResult, const std::string&)> finished)
    : m_progress(std::move(progress))
    , m_finished(std::move(finished))
{
}

CArchiveDownload::~CArchiveDownload() { Cancel(); }

void CArchiveDownload::Start(const std::u16string& location, uint32_t size, const std::string& serverFingerprint)
{
    // A download still running is dropped, and its finished callback is not called.
    Cancel();
    m_size = size;
    m_received = 0;
    // Makes the first piece report its progress at once.
    m_lastReport = -1;
    m_fingerprint = serverFingerprint;
    m_path = CreateFile(CacheDirectory(), m_file);
    if (m_path.isEmpty()) {
        // Failures found in Start call the finished callback before Start returns.
        Finish(kDiskFailed);
        return;
    }
    const QString scheme = m_fingerprint.empty() ? QStringLiteral("http") : QStringLiteral("https");
    const QUrl url(scheme + "://" + QString::fromStdU16String(location));
    if (!url.isValid() || url.scheme() != scheme) {
        Finish(kTransferFailed);
        return;
    }
    QNetworkRequest request(url);
    // Redirects are not followed: the 3xx status then fails the check for 200 at the end.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A server that stops sending ends the download rather than keeping it open for ever.
    request.setTransferTimeout(kTransferTimeoutMs);
    m_reply = m_network.get(request);
    if (!m_fingerprint.empty()) {
        // The download server is the meeting server: its certificate must be the one the
        // meeting connection accepted (checked, or trusted by the person), whatever else
        // would vouch for another.
        QObject::connect(m_reply, &QNetworkReply::sslErrors, [this](const QList<QSslError>& errors) {
            if (m_reply && Fingerprint(m_reply->sslConfiguration().peerCertificate()) == m_fingerprint)
                m_reply->ignoreSslErrors(errors);
        });
        // sslErrors comes only when validation complains. This signal also comes for a certificate
        // that validates without errors, so a different one is caught here.
        QObject::connect(m_reply, &QNetworkReply::encrypted, [this] {
            if (m_reply && Fingerprint(m_reply->sslConfiguration().peerCertificate()) != m_fingerprint)
                Finish(kTransferFailed);
        });
    }
    QObject::connect(m_reply, &QNetworkReply::readyRead, [this] { OnData(); });
    QObject::connect(m_reply, &QNetworkReply::finished, [this] {
        // Takes whatever is still unread, so that m_received is final before it is compared with
        // m_size.
        OnData();
        if (!m_reply)
            return; // OnData ended the download
        const bool ok = m_reply->error() == QNetworkReply::NoError
            && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 && m_received == m_size;
        if (!ok)
            Finish(kTransferFailed);
        else
            Finish(IsWrittenWhole() ? kDone : kDiskFailed);
    });
}

bool CArchiveDownload::IsWrittenWhole()
{
    // The last pieces may still wait in the file's buffer: a full disk shows only once they are
    // written out, and a short file is no meeting.
    if (!m_file.flush())
        return false;
    // The order matters: flush hands Qt's buffer to the system, fsync puts it on the disk, and
    // only then is the length compared.
    const int fd = m_file.handle();
    struct stat st { };
    return fd >= 0 && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) == m_received;
}

void CArchiveDownload::OnData()
{
    if (!m_reply)
        return;
    // m_reply is tested on each turn because the progress callback may cancel the download.
    while (m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray piece = m_reply->read(16384);
        // Added in 64 bits, so a size near the 32-bit limit cannot wrap, and checked before
        // writing. With 20000 announced, 16384 received and a piece of 4000, the sum 20384 ends
        // the download.
        if (m_received + static_cast<uint64_t>(piece.size()) > m_size) {
            Finish(kTransferFailed); // more than the archive announced
            return;
        }
        if (m_file.write(piece) != piece.size()) {
            Finish(kDiskFailed);
            return;
        }
        m_received += static_cast<uint64_t>(piece.size());
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // At most one report in 100 ms. The last piece may go unreported, so completion is told by
        // the finished callback and not by a progress of 100.
        if (m_lastReport < 0 || now - m_lastReport > 100) {
            m_lastReport = now;
            if (m_progress)
                m_progress(m_size ? static_cast<int>((m_received * 100 + m_size / 2) / m_size) : 100);
        }
    }
}

void CArchiveDownload::Finish(EResult result)
{
    if (m_reply) {
        // abort can emit finished at once, so the pointer is cleared and the signals are
        // disconnected first, or Finish would be entered again. deleteLater is needed because this
        // may run inside one of the reply's own signals.
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
    const std::string path = m_path.toStdString();
    m_file.close();
    m_path.clear();
    if (result != kDone && !path.empty())
        QFile::remove(QString::fromStdString(path));
    // By now the file is closed and m_path is empty, so the receiver can open the file, and a
    // later Cancel will not remove it.
    if (m_finished)
        m_finished(result, result == kDone ? path : std::string());
}

// Does nothing when no download is running, so the destructor leaves a completed file in place.
void CArchiveDownload::Cancel()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect();
    reply->abort();
    reply->deleteLater();
    m_file.close();
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_path.clear();
}

} // namespace kavro::meetings
