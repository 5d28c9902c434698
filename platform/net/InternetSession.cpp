/*
 * Runs one HTTP or HTTPS transfer to its end inside a nested event loop, so that Get looks
 * synchronous to its caller. The wait ends when the reply finishes by itself, or when the size
 * cap, the timer or the cancel descriptor sets its flag and aborts the reply, which makes it
 * finish too. After the loop the flags are tested in a fixed order and turned into a body or an
 * error text with a code. GetToFile builds on Get and opens the file only once the whole body is
 * in memory.
 */
#include "platform/net/InternetSession.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/Exceptions.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <poll.h>

#include <memory>

namespace kavro::net {

CInternetSession::CInternetSession(QString agent)
    : m_agent(std::move(agent))
{
}

bool CInternetSession::Get(const QString& url, QByteArray& body, QString& error) const
{
    int code = 0;
    return Get(url, body, error, code);
}

namespace {

    // Whatever has no case of its own, a refused connection or a failed TLS handshake for
    // instance, counts as "cannot connect".
    int ErrorCodeOf(QNetworkReply::NetworkError error)
    {
        switch (error) {
        case QNetworkReply::TimeoutError:
            return CInternetSession::kErrorTimeout;
        case QNetworkReply::HostNotFoundError:
            return CInternetSession::kErrorNameNotResolved;
        case QNetworkReply::RemoteHostClosedError:
            return CInternetSession::kErrorConnectionAborted;
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return CInternetSession::kErrorConnectionReset;
        default:
            return CInternetSession::kErrorCannotConnect;
        }
    }

} // namespace

// body is assigned only on the two successful exits, so after a false return it still holds what
// the caller put there.
bool CInternetSession::Get(const QString& url, QByteArray& body, QString& error, int& errorCode) const
{
    // Preset for the exits that set no code themselves: an unusable address and a cancelled
    // transfer.
    errorCode = kErrorCannotConnect;
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != u"http" && address.scheme() != u"https")) {
        error = QStringLiteral("%1 is not a web address").arg(url);
        return false;
    }
    // This is an application-wide switch in Qt, not one of this manager alone.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // One manager per call: the calling thread (the UI thread or a loader thread) owns it.
    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_agent);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = manager.get(request);

    QByteArray received;
    bool tooLarge = false;
    QEventLoop loop;
    // The cap is tested as data comes in. With a cap of 10 bytes and chunks of 6 and 6, the second
    // chunk makes 12 and aborts the reply.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        received += reply->readAll();
        if (received.size() > m_maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timeout;
    timeout.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    // Started once and not restarted by incoming data, so it limits the whole transfer, not the
    // silence between two chunks.
    timeout.start(m_timeout);
    bool cancelled = false;
    std::unique_ptr<QSocketNotifier> cancel;
    if (m_cancelHandle >= 0) {
        const auto stop = [&] {
            cancelled = true;
            reply->abort();
        };
        // A cancel that was signalled before the call must stop the transfer too, so the
        // descriptor is polled once without waiting before the notifier takes over.
        pollfd already { m_cancelHandle, POLLIN, 0 };
        if (::poll(&already, 1, 0) > 0)
            stop();
        cancel = std::make_unique<QSocketNotifier>(m_cancelHandle, QSocketNotifier::Read);
        QObject::connect(cancel.get(), &QSocketNotifier::activated, &loop, stop);
    }
    // The abort just above may already have finished the reply. Its quit would then have come
    // before exec and be lost, and the loop would wait for a signal that has passed.
    if (!reply->isFinished())
        loop.exec();
    if (!tooLarge)
        received += reply->readAll();
    // Read before the reply is deleted. The status is 0 when no HTTP answer arrived.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError networkError = reply->error();
    const QString reason = reply->errorString();
    delete reply;

    // The flags come before networkError because an aborted reply also reports an error there,
    // which would hide the real cause.
    if (cancelled) {
        error = QStringLiteral("The transfer from %1 was stopped.").arg(address.host());
        return false;
    }
    // Keeping the head needs a 2xx status; an overlong error page falls through to the failure
    // below.
    if (tooLarge && m_keepFirstBytes && status >= 200 && status <= 299) {
        received.truncate(qsizetype(m_maxBytes));
        body = std::move(received);
        return true;
    }
    if (tooLarge) {
        error = QStringLiteral("The reply from %1 is too large.").arg(address.host());
        errorCode = kErrorBadReply;
        return false;
    }
    if (timedOut) {
        error = QStringLiteral("%1 did not answer in time.").arg(address.host());
        errorCode = kErrorTimeout;
        return false;
    }
    // Example: a 404 page has status 404 and gives kErrorBadReply, while a refused connection has
    // status 0 and gets its code from ErrorCodeOf.
    if (networkError != QNetworkReply::NoError) {
        error = reason;
        // A server that answered, but not with the page, is a bad reply rather than no connection.
        errorCode = status != 0 ? kErrorBadReply : ErrorCodeOf(networkError);
        return false;
    }
    if (status < 200 || status > 299) {
        error = QStringLiteral("%1 answered with status %2.").arg(address.host()).arg(status);
        errorCode = kErrorBadReply;
        return false;
    }
    body = std::move(received);
    return true;
}

bool CInternetSession::GetToFile(const QString& url, const QString& path, QString& error) const
{
    QByteArray body;
    if (!Get(url, body, error))
        return false;
    try {
        CAtomicFile file;
        CFileException openError;
        if (!file.Open(CString::FromUtf8(path.toStdString()), CFile::modeCreate | CFile::modeWrite, &openError)) {
            error = QStringLiteral("%1 cannot be written.").arg(path);
            return false;
        }
        file.Write(body.constData(), static_cast<UINT>(body.size()));
        file.Commit();
    } catch (const CFileException&) {
        error = QStringLiteral("%1 cannot be written.").arg(path);
        return false;
    }
    return true;
}

} // namespace kavro::net
