#pragma once
// CInternetSession: fetching a web address over HTTP or HTTPS, as the system's proxy settings
// say, into memory or a file. Calls block the calling thread (which needs no event loop of its
// own) until the reply is complete, fails or times out. Replies are capped in size, so a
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

    // The whole body of a successful reply (status 2xx, redirects followed); false with a
    // human-readable reason otherwise.
    bool Get(const QString& url, QByteArray& body, QString& error) const;
    // The body written crash-safe to path: on failure the file is left as it was (or absent).
    bool GetToFile(const QString& url, const QString& path, QString& error) const;

private:
    QString m_agent;
    std::chrono::milliseconds m_timeout { 30000 };
    int64_t m_maxBytes = 64 * 1024 * 1024;
};

} // namespace kavro::net
