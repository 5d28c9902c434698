#pragma once
// CInternetSession: fetching a web address over HTTP or HTTPS, as the system's proxy settings
// say, into memory or a file. Calls block the calling thread (which needs no event loop of its
// own) until the reply is complete, fails, times out or is cancelled: callers on a user-interface
// thread run them in the background (CBackgroundCall). Replies are capped in size, so a
// misbehaving server cannot exhaust memory or disk.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

namespace kavro::net {

class CInternetSession {
public:
    // agent: the program's name, sent as the user agent.
    explicit CInternetSession(QString agent);

    void SetTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void SetMaxBytes(int64_t maxBytes) { m_maxBytes = maxBytes; }
    // A reply longer than the cap keeps its first maxBytes instead of failing (for a page only
    // its head of which is read).
    void SetKeepFirstBytes(bool keep) { m_keepFirstBytes = keep; }

    // Why a fetch failed, in the codes the program's messages know (WinINet's numbers).
    enum : int {
        kErrorTimeout = 12002,
        kErrorNameNotResolved = 12007,
        kErrorCannotConnect = 12029,
        kErrorConnectionAborted = 12030,
        kErrorConnectionReset = 12031,
        kErrorBadReply = 12152,
    };
    // A descriptor that becomes readable when the fetch is to stop (a cancel's wait handle);
    // the fetch then ends at once with an error.
    void SetCancelHandle(int handle) { m_cancelHandle = handle; }

    // The whole body of a successful reply (status 2xx, redirects followed); false with a
    // human-readable reason otherwise.
    bool Get(const QString& url, QByteArray& body, QString& error) const;
    // The same, with the failure's code (above) in errorCode.
    bool Get(const QString& url, QByteArray& body, QString& error, int& errorCode) const;
    // The body written crash-safe to path: on failure the file is left as it was (or absent).
    bool GetToFile(const QString& url, const QString& path, QString& error) const;

private:
    QString m_agent;
    std::chrono::milliseconds m_timeout { 30000 };
    int64_t m_maxBytes = 64 * 1024 * 1024;
    bool m_keepFirstBytes = false;
    int m_cancelHandle = -1;
};

} // namespace kavro::net
