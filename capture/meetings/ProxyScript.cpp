/*
 * Fetches a proxy configuration script, has a helper process evaluate it and turns the answer into
 * a proxy. FindProxyByScript is the whole path: download, evaluation, then ParseProxyScriptResult,
 * stopping at the first step that yields nothing. The download drives a Qt socket with short
 * blocking waits so that the deadline and the cancel object are both looked at regularly. While
 * the evaluator runs, the names it asks for are answered by ResolveForProxyScript in this process.
 */
#include "capture/meetings/ProxyScript.h"

#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

namespace kavro::meetings {

namespace {

    constexpr size_t kHeaderLimit = 16384;
    constexpr size_t kAnswerLimit = 4096;
    constexpr qint64 kCancelSliceMs = 100;

} // namespace

std::string ResolveForProxyScript(const std::string& name)
{
    // 253 characters is the longest a DNS name can be in text form.
    if (name.empty() || name.size() > 253)
        return {};
    // The name comes from the script, so only characters of host names go on to the resolver.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_'))
            return {};
    addrinfo hints {};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid and INET_ADDRSTRLEN
    // large enough.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return text;
}

std::optional<std::string> DetectAutoProxyUrl(std::string_view localDomain)
{
    // Dots at both ends are dropped, so ".lab." and "lab" give the same URL; a domain of nothing
    // but dots counts as none.
    while (!localDomain.empty() && localDomain.front() == '.')
        localDomain.remove_prefix(1);
    while (!localDomain.empty() && localDomain.back() == '.')
        localDomain.remove_suffix(1);
    if (localDomain.empty())
        return std::nullopt;
    // A "/", ":", "@" or "?" in the domain would change which host or path the finished URL names,
    // so such a domain is refused.
    for (char c : localDomain)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'))
            return std::nullopt;
    return "http://wpad." + std::string(localDomain) + "/wpad.dat";
}

std::optional<std::string> ParseScriptResponse(std::string_view response)
{
    const size_t headerEnd = response.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos || headerEnd > kHeaderLimit)
        return std::nullopt;
    // The header end was found above, so a "\r\n" exists and the status line is never the whole
    // response by accident.
    const std::string_view statusLine = response.substr(0, response.find("\r\n"));
    // "HTTP/1.x 200 ..."
    if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || statusLine.substr(8, 4) != " 200"
        || (statusLine.size() > 12 && statusLine[12] != ' '))
        return std::nullopt;
    const std::string_view body = response.substr(headerEnd + 4);
    if (body.size() > kProxyScriptLimit)
        return std::nullopt;
    return std::string(body);
}

std::optional<std::string> DownloadProxyScript(const std::string& url, int timeLimitMs, std::string* why,
    const CHelperCancel* cancel, const std::string& trustedCaFile)
{
    // Returns nullopt, so each failure can be reported and returned in one statement; why may be
    // null.
    auto fail = [why](const QString& text) {
        if (why)
            *why = text.toStdString();
        return std::nullopt;
    };
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const bool secure = parsed.scheme() == QLatin1String("https");
    if (!parsed.isValid() || (!secure && parsed.scheme() != QLatin1String("http")) || parsed.host().isEmpty())
        return fail(QStringLiteral("only http:// and https:// script addresses are fetched"));
    // One deadline covers connecting, the handshake and reading together, and it starts before the
    // socket is opened.
    QDeadlineTimer deadline(timeLimitMs);
    const auto cancelled = [cancel] { return cancel && cancel->IsCancelled(); };
    // Blocking calls on the calling thread (never the user interface's), bounded by the deadline
    // and looked at often enough that a cancel is soon seen.
    const auto slice
        = [&] { return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, kCancelSliceMs)); };
    QSslSocket socket;
    if (secure) {
        // The server must show a certificate for its name that the system trusts, or the
        // authority the person chose to trust for meeting servers.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        configuration.setProtocol(QSsl::TlsV1_2OrLater);
        if (!trustedCaFile.empty()) {
            const QList<QSslCertificate> own = QSslCertificate::fromPath(QString::fromStdString(trustedCaFile));
            // An unreadable file ends the fetch here instead of quietly going on with the system's
            // authorities alone.
            if (own.isEmpty())
                return fail(QStringLiteral("the trusted certificate authority file cannot be read"));
            configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + own);
        }
        socket.setSslConfiguration(configuration);
        socket.setPeerVerifyName(parsed.host());
        socket.connectToHostEncrypted(parsed.host(), static_cast<quint16>(parsed.port(443)));
    } else {
        socket.connectToHost(parsed.host(), static_cast<quint16>(parsed.port(80)));
    }
    // A wait that returns false may only have used up its slice, so the loop goes on until there
    // is a cancel, a certificate error, an expired deadline or an unconnected socket. The
    // certificate errors are tested before the state, as a refused handshake also closes the
    // socket and would otherwise give the less exact message.
    while (!(secure ? socket.waitForEncrypted(slice()) : socket.waitForConnected(slice()))) {
        if (cancelled())
            return fail(QStringLiteral("the search was stopped"));
        if (secure && !socket.sslHandshakeErrors().isEmpty())
            return fail(QStringLiteral("the script's server showed a certificate that is not trusted: ")
                + socket.sslHandshakeErrors().constFirst().errorString());
        if (deadline.hasExpired() || socket.state() == QAbstractSocket::UnconnectedState)
            return fail(secure ? QStringLiteral("no secure connection to the script's server: ") + socket.errorString()
                               : QStringLiteral("the script's server cannot be reached"));
    }
    QString path = parsed.path(QUrl::FullyEncoded);
    // A URL without a path still needs "/" in the request line.
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (parsed.hasQuery())
        path += u'?' + parsed.query(QUrl::FullyEncoded);
    // Asking as HTTP/1.0 with "Connection: close" makes the end of the connection mark the end of
    // the body, which is why no length or chunk header is read anywhere.
    const QByteArray request = "GET " + path.toLatin1() + " HTTP/1.0\r\nHost: " + parsed.host().toLatin1()
        + "\r\nUser-Agent: Kavro\r\nConnection: close\r\n\r\n";
    socket.write(request);
    QByteArray response;
    while (!deadline.hasExpired()) {
        if (cancelled())
            return fail(QStringLiteral("the search was stopped"));
        if (!socket.waitForReadyRead(slice())) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                break; // the server closed: the answer is complete
            continue;
        }
        // Reads at most one byte more than the limit of 1048576 + 16384 = 1064960 bytes: that
        // extra byte is enough to tell an answer that is too large from one that just fits, and
        // memory stays bounded.
        response += socket.read(static_cast<qint64>(kProxyScriptLimit + kHeaderLimit) - response.size() + 1);
        if (static_cast<size_t>(response.size()) > kProxyScriptLimit + kHeaderLimit)
            return fail(QStringLiteral("the script is too large"));
    }
    // Still connected here means that the deadline ended the loop, so the answer may be cut short
    // and is not used.
    if (socket.state() == QAbstractSocket::ConnectedState)
        return fail(QStringLiteral("the script's server did not finish in time"));
    // What the socket read last, before it saw the close.
    response += socket.read(static_cast<qint64>(kProxyScriptLimit + kHeaderLimit) - response.size() + 1);
    if (static_cast<size_t>(response.size()) > kProxyScriptLimit + kHeaderLimit)
        return fail(QStringLiteral("the script is too large"));
    auto body = ParseScriptResponse(std::string_view(response.constData(), static_cast<size_t>(response.size())));
    if (!body)
        return fail(QStringLiteral("the script's server did not answer with the script"));
    return body;
}

std::optional<std::string> EvaluateProxyScript(const SProxyScriptRun& run, const std::string& script,
    const std::string& url, const std::string& host, std::string* why, const CHelperCancel* cancel)
{
    auto fail = [why](const std::string& text) {
        if (why)
            *why = text;
        return std::nullopt;
    };
    if (run.evaluator.empty())
        return fail("no script evaluator");
    SHelperRequest request;
    request.program = run.evaluator;
    request.arguments = { url, host };
    request.input = script;
    request.timeLimitMs = run.timeLimitMs;
    request.startLimitMs = run.startLimitMs;
    // A proxy answer is a short line, so the output is bounded far below the size allowed for the
    // script.
    request.outputLimit = kAnswerLimit;
    // The evaluator may not reach the network: its look-ups are made here.
    request.answer = ResolveForProxyScript;
    const SHelperResult result = RunHelper(request, cancel);
    switch (result.outcome) {
    case EHelperOutcome::Answered:
        break;
    case EHelperOutcome::TimedOut:
        return fail("the script ran out of time");
    case EHelperOutcome::StartTimedOut:
        return fail("the script evaluator did not start in time");
    case EHelperOutcome::NotStarted:
        return fail("the script evaluator cannot be started");
    case EHelperOutcome::Failed:
    case EHelperOutcome::Crashed:
        // The helper's error text is cut to 512 bytes, since a script can influence how long it
        // gets.
        return fail("the script failed: " + QByteArray::fromStdString(result.errors).left(512).trimmed().toStdString());
    default:
        return fail(DescribeHelperResult(result));
    }
    return QByteArray::fromStdString(result.output).trimmed().toStdString();
}

std::optional<SFoundProxy> FindProxyByScript(const SProxyScriptRun& run, const std::string& scriptUrl,
    const std::string& serverHost, const CHelperCancel* cancel)
{
    auto script = DownloadProxyScript(scriptUrl, run.timeLimitMs, nullptr, cancel, run.trustedCaFile);
    if (!script)
        return std::nullopt;
    // The script is asked about the root page of the server under http, whatever the scheme of
    // scriptUrl. Both steps get a null why, so a caller learns only that no proxy was found.
    auto answer = EvaluateProxyScript(run, *script, "http://" + serverHost + "/", serverHost, nullptr, cancel);
    if (!answer)
        return std::nullopt;
    return ParseProxyScriptResult(*answer);
}

} // namespace kavro::meetings
