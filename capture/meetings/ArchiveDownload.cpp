#include "capture/meetings/ArchiveDownload.h"

#include <QDateTime>
#include <QDir>
#include <QNetworkReply>
#include <QTemporaryFile>

namespace kavro::meetings {

namespace {

    // "Kav" and a unique part from the system, then ".1.wbd" .. ".21.wbd": the first free one.
    QString TemporaryPath()
    {
        QTemporaryFile unique(QDir::tempPath() + "/KavXXXXXX");
        if (!unique.open())
            return {};
        const QString base = unique.fileName();
        for (int n = 1; n <= 21; ++n) {
            const QString candidate = base + "." + QString::number(n) + ".wbd";
            if (!QFile::exists(candidate))
                return candidate;
        }
        return {};
    }

} // namespace

CArchiveDownload::CArchiveDownload(
    std::function<void(int)> progress, std::function<void(EResult, const std::string&)> finished)
    : m_progress(std::move(progress))
    , m_finished(std::move(finished))
{
}

CArchiveDownload::~CArchiveDownload() { Cancel(); }

void CArchiveDownload::Start(const std::u16string& location, uint32_t size)
{
    Cancel();
    m_size = size;
    m_received = 0;
    m_lastReport = -1;
    const QString path = TemporaryPath();
    m_file.setFileName(path);
    if (path.isEmpty() || !m_file.open(QIODevice::WriteOnly)) {
        Finish(kDiskFailed);
        return;
    }
    const QUrl url(QStringLiteral("http://") + QString::fromStdU16String(location));
    if (!url.isValid() || url.scheme() != QLatin1String("http")) {
        Finish(kTransferFailed);
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_network.get(request);
    QObject::connect(m_reply, &QNetworkReply::readyRead, [this] { OnData(); });
    QObject::connect(m_reply, &QNetworkReply::finished, [this] {
        OnData();
        const bool ok = m_reply && m_reply->error() == QNetworkReply::NoError
            && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 && m_received == m_size;
        Finish(ok ? kDone : kTransferFailed);
    });
}

void CArchiveDownload::OnData()
{
    if (!m_reply)
        return;
    while (m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray piece = m_reply->read(16384);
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
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
    const std::string path = m_file.fileName().toStdString();
    m_file.close();
    if (result != kDone && !path.empty())
        QFile::remove(QString::fromStdString(path));
    if (m_finished)
        m_finished(result, result == kDone ? path : std::string());
}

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
    m_file.remove();
}

} // namespace kavro::meetings
