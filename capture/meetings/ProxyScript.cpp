#include "capture/meetings/ProxyScript.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace kavro::meetings {

namespace {

    constexpr size_t kHeaderLimit = 16384;
    constexpr qint64 kAnswerLimit = 4096;

} // namespace

std::optional<std::string> DetectAutoProxyUrl(std::string_view localDomain)
{
    while (!localDomain.empty() && localDomain.front() == '.')
        localDomain.remove_prefix(1);
    while (!localDomain.empty() && localDomain.back() == '.')
        localDomain.remove_suffix(1);
    if (localDomain.empty())
        return std::nullopt;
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

std::optional<std::string> DownloadProxyScript(const std::string& url, int timeLimitMs, std::string* why)
{
    auto fail = [why](const char* text) {
        if (why)
            *why = text;
        return std::nullopt;
    };
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("http") || parsed.host().isEmpty())
        return fail("only http:// script addresses are fetched");
    QDeadlineTimer deadline(timeLimitMs);
    // Blocking calls, bounded by the deadline: no event loop runs inside
    // the connection start.
    QTcpSocket socket;
    socket.connectToHost(parsed.host(), static_cast<quint16>(parsed.port(80)));
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return fail("the script's server cannot be reached");
    QString path = parsed.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (parsed.hasQuery())
        path += u'?' + parsed.query(QUrl::FullyEncoded);
    const QByteArray request = "GET " + path.toLatin1() + " HTTP/1.0\r\nHost: " + parsed.host().toLatin1()
        + "\r\nUser-Agent: Kavro\r\nConnection: close\r\n\r\n";
    socket.write(request);
    QByteArray response;
    while (!deadline.hasExpired()) {
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                break; // the server closed: the answer is complete
            continue;
        }
        response += socket.read(static_cast<qint64>(kProxyScriptLimit + kHeaderLimit) - response.size() + 1);
        if (static_cast<size_t>(response.size()) > kProxyScriptLimit + kHeaderLimit)
            return fail("the script is too large");
    }
    if (socket.state() == QAbstractSocket::ConnectedState)
        return fail("the script's server did not finish in time");
    auto body = ParseScriptResponse(std::string_view(response.constData(), static_cast<size_t>(response.size())));
    if (!body)
        return fail("the script's server did not answer with the script");
    return body;
}

std::optional<std::string> EvaluateProxyScript(const SProxyScriptRun& run, const std::string& script,
    const std::string& url, const std::string& host, std::string* why)
{
    auto fail = [why](const std::string& text) {
        if (why)
            *why = text;
        return std::nullopt;
    };
    if (run.evaluator.empty())
        return fail("no script evaluator");
    QProcess process;
    process.setProgram(QString::fromStdString(run.evaluator));
    process.setArguments({ QString::fromStdString(url), QString::fromStdString(host) });
    process.start();
    if (!process.waitForStarted(run.timeLimitMs))
        return fail("the script evaluator cannot be started");
    process.write(script.data(), static_cast<qint64>(script.size()));
    process.closeWriteChannel();
    if (!process.waitForFinished(run.timeLimitMs)) {
        process.kill();
        process.waitForFinished(1000);
        return fail("the script ran out of time");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail("the script failed: " + process.readAllStandardError().left(512).trimmed().toStdString());
    QByteArray answer = process.read(kAnswerLimit).trimmed();
    return answer.toStdString();
}

std::optional<SFoundProxy> FindProxyByScript(
    const SProxyScriptRun& run, const std::string& scriptUrl, const std::string& serverHost)
{
    auto script = DownloadProxyScript(scriptUrl, run.timeLimitMs);
    if (!script)
        return std::nullopt;
    auto answer = EvaluateProxyScript(run, *script, "http://" + serverHost + "/", serverHost);
    if (!answer)
        return std::nullopt;
    return ParseProxyScriptResult(*answer);
}

} // namespace kavro::meetings
