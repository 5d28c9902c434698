// Proxy configuration scripts: fetched from a local HTTP server, evaluated
// in the bounded evaluator, and used by a session that then reaches Rellium
// through tinyproxy.

#include "MeetingTestSupport.h"
#include "ScriptedServer.h"
#include "TestCertificates.h"

#include "capture/meetings/DhcpProxyUrl.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/ProxyScript.h"
#include "capture/meetings/ProxySearch.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QThreadPool>

#include <openssl/ssl.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kavro::meetings;
using namespace kavro::meetings::testing;

namespace {

// Checks how a proxy configuration script is located, fetched, evaluated and obeyed, from single
// parsing functions up to a whole network session. CScriptServer hands out a script from its own
// thread, the evaluator program named here runs it in a process of its own, and the PROXY answer
// decides where the session connects. The tests tell a used proxy from an unused one by request
// counts, message records or the output of a child process. Sessions need the test's thread to
// process events, so those tests wait with WaitFor and do not block. Helpers that own threads or
// processes end them in their destructors.
const std::string kEvaluator = KAVRO_BIN_DIR "/KavroProxyScript";

// Answers every GET with one fixed response, from a thread of its own: the
// code under test fetches with blocking calls. A held server keeps its
// answers back until it is released.
class CScriptServer {
public:
    // With a certificate (and its key) the server answers over TLS only.
    explicit CScriptServer(QByteArray response, bool held = false, const SCertificate* certificate = nullptr)
        : m_response(std::move(response))
        , m_held(held)
    {
        // The context is set once here and shared by every connection. Whether it is null also
        // decides the scheme in Url() and the path taken in Serve().
        if (certificate) {
            m_tls = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(m_tls, certificate->certificate.get());
            SSL_CTX_use_PrivateKey(m_tls, certificate->key.get());
        }
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero in the cleared address, so bind lets the system pick a free one;
        // getsockname then writes the chosen port back into the same structure.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because Serve() uses the listener, the TLS context and the response, which
        // must all be in place by then.
        m_thread = std::thread([this] { Serve(); });
    }
    ~CScriptServer()
    {
        // The order matters. A thread waiting on a held answer must be released before it can
        // return to accept, and the shutdown then makes accept fail so that Serve() returns. The
        // listener is closed only after the join, so its number cannot be reused while the thread
        // still needs it.
        Release();
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        // SSL_CTX_free accepts null, so a plain HTTP server needs no branch here.
        SSL_CTX_free(m_tls);
    }
    std::string Url(const char* path = "/proxy.pac", const char* host = "127.0.0.1") const
    {
        return (m_tls ? "https://" : "http://") + std::string(host) + ":" + std::to_string(m_port) + path;
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        // Held goes only from true to false: after one release, later requests are answered at
        // once too. The change is made under the lock so that a thread about to wait cannot miss
        // the notification.
        m_held = false;
        m_released.notify_all();
    }
    // Counted on the server's thread and read on the test's thread, hence atomic. A request counts
    // once its header was read or the client stopped sending, and before a held answer is sent.
    std::atomic<int> requests = 0;

private:
    void Serve()
    {
        for (;;) {
            // Connections are served one after another, so a held answer also keeps later clients
            // waiting.
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                return;
            SSL* tls = nullptr;
            if (m_tls) {
                tls = SSL_new(m_tls);
                SSL_set_fd(tls, client);
                // A failed handshake skips the counter below, so a client that rejects the
                // certificate leaves requests at 0. The loop goes on, and the same server can be
                // tried again.
                if (SSL_accept(tls) != 1) { // the client refused the certificate
                    SSL_free(tls);
                    ::close(client);
                    continue;
                }
            }
            std::string request;
            char buffer[4096];
            int n;
            // A request may arrive in pieces, so reading goes on until the blank line that ends
            // the header. A closed connection or an error gives 0 or less and ends the loop as
            // well.
            while (request.find("\r\n\r\n") == std::string::npos
                && (n = tls ? SSL_read(tls, buffer, sizeof buffer)
                            : static_cast<int>(::recv(client, buffer, sizeof buffer, 0)))
                    > 0)
                request.append(buffer, static_cast<size_t>(n));
            ++requests;
            {
                // The count is already raised here, so a test can see that the request arrived
                // while its answer is still held. With nothing held the predicate is true and the
                // wait returns at once.
                std::unique_lock lock(m_mutex);
                m_released.wait(lock, [this] { return !m_held; });
            }
            if (tls) {
                SSL_write(tls, m_response.constData(), static_cast<int>(m_response.size()));
                // Sends the TLS closing notice, which lets the client tell a finished answer from
                // one that was cut off.
                SSL_shutdown(tls);
                SSL_free(tls);
            } else {
                ::send(client, m_response.constData(), static_cast<size_t>(m_response.size()), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    QByteArray m_response;
    std::mutex m_mutex;
    std::condition_variable m_released;
    // Guarded by m_mutex once the thread runs.
    bool m_held = false;
    int m_listener = -1;
    uint16_t m_port = 0;
    SSL_CTX* m_tls = nullptr;
    std::thread m_thread;
};

QByteArray Served(const QByteArray& script)
{
    // No Content-Length is sent: in HTTP/1.0 the end of the connection marks the end of the body,
    // and Serve() closes after each answer.
    return "HTTP/1.0 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n\r\n" + script;
}

} // namespace

TEST(ProxyScript, DetectionAsksOnlyTheComputersOwnDomain)
{
    EXPECT_EQ(DetectAutoProxyUrl("lab.example"), "http://wpad.lab.example/wpad.dat");
    EXPECT_EQ(DetectAutoProxyUrl(".lab.example."), "http://wpad.lab.example/wpad.dat");
    EXPECT_EQ(DetectAutoProxyUrl(""), std::nullopt);
    EXPECT_EQ(DetectAutoProxyUrl("evil.example/x?"), std::nullopt);
}

TEST(ProxyScript, OnlyACompleteSuccessfulAnswerGivesAScript)
{
    // An empty body is still a script, so the second case expects an empty string and not nullopt.
    // The status must be exactly 200, which 2000 is not, though the reason phrase may be missing.
    // The last body is one byte over kProxyScriptLimit.
    struct Case {
        std::string response;
        std::optional<std::string> body;
    } cases[] = {
        { "HTTP/1.1 200 OK\r\nA: b\r\n\r\nfunction x(){}", "function x(){}" },
        { "HTTP/1.0 200\r\n\r\n", "" },
        { "HTTP/1.1 404 Not Found\r\n\r\nnope", std::nullopt },
        { "HTTP/1.1 2000 OK\r\n\r\nx", std::nullopt },
        { "HTTP/1.1 200 OK\r\nno end of header", std::nullopt },
        { "SSH-2.0 hello\r\n\r\n", std::nullopt },
        { "HTTP/1.1 200 OK\r\n\r\n" + std::string(kProxyScriptLimit + 1, 'x'), std::nullopt },
    };
    // Only the first 30 characters are printed on failure, since the last response is longer than
    // the script limit.
    for (const auto& c : cases)
        EXPECT_EQ(ParseScriptResponse(c.response), c.body) << c.response.substr(0, 30);
}

TEST(ProxyScript, TheScriptsAnswerDependsOnTheHostAndItsHelpersWork)
{
    const std::string script = R"(
        function FindProxyForURL(url, host) {
            if (isPlainHostName(host)) return "DIRECT";
            if (dnsDomainIs(host, ".lab.example") && shExpMatch(url, "http://*.lab.example/*"))
                return "PROXY lab-proxy:3128; DIRECT";
            if (isInNet(host, "10.0.0.0", "255.0.0.0")) return "PROXY ten:81";
            if (isInNet(dnsResolve("localhost"), "127.0.0.0", "255.0.0.0") && host == "local.test")
                return "PROXY local:82";
            return "DIRECT";
        })";
    SProxyScriptRun run { kEvaluator, 5000 };
    struct Case {
        const char* host;
        const char* answer;
    } cases[] = {
        { "board", "DIRECT" },
        { "meet.lab.example", "PROXY lab-proxy:3128; DIRECT" },
        { "10.1.2.3", "PROXY ten:81" },
        { "local.test", "PROXY local:82" },
        { "elsewhere.example", "DIRECT" },
    };
    for (const auto& c : cases) {
        std::string why;
        auto answer = EvaluateProxyScript(run, script, std::string("http://") + c.host + "/", c.host, &why);
        ASSERT_TRUE(answer) << c.host << ": " << why;
        EXPECT_EQ(*answer, c.answer) << c.host;
    }
}

TEST(ProxyScript, ScriptsThatLoopFailOrReachOutFindNoProxy)
{
    // Only the looping script meets the time limit; the others end on
    // their own, however slowly the evaluator starts.
    struct Case {
        // The reason is matched as a part of the message, so wording around it may change without
        // breaking the test.
        const char* what;
        std::string script;
        const char* because;
        int timeLimitMs = 20000;
    } cases[] = {
        { "loops", "function FindProxyForURL(u, h) { for (;;) {} }", "out of time", 1000 },
        { "throws", "function FindProxyForURL(u, h) { throw new Error('no'); }", "no" },
        { "has no function", "var x = 1;", "FindProxyForURL" },
        { "answers no text", "function FindProxyForURL(u, h) { return 5; }", "no text" },
        { "asks for a file", "function FindProxyForURL(u, h) { return require('fs'); }", "failed" },
        { "is not a script", "<html>", "SyntaxError" },
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(EvaluateProxyScript({ kEvaluator, c.timeLimitMs }, c.script, "http://a/", "a", &why), std::nullopt)
            << c.what;
        EXPECT_NE(why.find(c.because), std::string::npos) << c.what << ": " << why;
    }
    // Memory has its own limit inside the evaluator (or, when the
    // evaluator runs slowly, processor time stops it first).
    const std::string hog = "function FindProxyForURL(u, h) { var a = [], s = 'x';"
                            " for (var i = 0; i < 20; i++) s += s; for (;;) a.push(s + a.length); }";
    // Twenty doublings make s 2^20 = 1,048,576 characters long, and adding a.length makes each
    // pushed string different, so every round needs new memory.
    std::string why;
    EXPECT_EQ(EvaluateProxyScript({ kEvaluator, 20000 }, hog, "http://a/", "a", &why), std::nullopt);
    // Either limit may end the script first, so only some reason is required and not a particular
    // one.
    EXPECT_FALSE(why.empty());
    why.clear();
    // A program that cannot be started must also end in no answer and a reason, like a script that
    // fails.
    EXPECT_EQ(EvaluateProxyScript({ "/nonexistent/evaluator", 500 }, "", "u", "h", &why), std::nullopt);
    EXPECT_FALSE(why.empty());
}

// The script's time limit counts from when the script starts: an evaluator that is slow to
// start (an instrumented build on a loaded machine; here a wait longer than the time limit before
// it runs) still answers, and one that never gets as far as the script meets its start limit. A
// script that loops meets its time limit whatever the start limit (ScriptsThatLoop...).
TEST(ProxyScript, AnEvaluatorSlowToStartIsNoScriptThatLoops)
{
    QTemporaryDir dir;
    const QString slow = dir.filePath("slow-evaluator");
    {
        // The inner scope closes the file, which writes out its buffer. Linux also refuses to
        // execute a file that is still open for writing.
        QFile wrapper(slow);
        ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
        // The exec replaces the shell with the evaluator, so the process that was started is the
        // one that runs the script. "$@" passes the arguments on unchanged.
        wrapper.write(("#!/bin/sh\n/bin/sleep 2.5\nexec '" + kEvaluator + "' \"$@\"\n").c_str());
        ASSERT_TRUE(wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // The wrapper sleeps 2500 ms against a time limit of 2000 ms, so a limit counted from the
    // launch of the process would have run out before the evaluator began.
    SProxyScriptRun run { slow.toStdString(), 2000 };
    std::string why;
    EXPECT_EQ(
        EvaluateProxyScript(run, "function FindProxyForURL(u, h) { return 'PROXY p:1'; }", "http://a/", "a", &why),
        "PROXY p:1")
        << why;
    // Now the start limit of 300 ms ends well inside the 2500 ms sleep, so the evaluator never
    // gets to the script. The message must name the start, which tells this case from a script out
    // of time.
    run.startLimitMs = 300;
    why.clear();
    EXPECT_EQ(EvaluateProxyScript(run, "function FindProxyForURL(u, h) { return 'DIRECT'; }", "http://a/", "a", &why),
        std::nullopt);
    EXPECT_NE(why.find("did not start in time"), std::string::npos) << why;
}

TEST(ProxyScript, AScriptIsFetchedOnlyOverHttpAndWhole)
{
    EnsureApplication();
    CScriptServer good(Served("function FindProxyForURL(u, h) { return 'DIRECT'; }"));
    std::string why;
    EXPECT_EQ(DownloadProxyScript(good.Url(), 5000, &why), "function FindProxyForURL(u, h) { return 'DIRECT'; }");
    CScriptServer missing("HTTP/1.0 404 Not Found\r\n\r\n");
    why.clear();
    EXPECT_EQ(DownloadProxyScript(missing.Url(), 5000, &why), std::nullopt);
    EXPECT_FALSE(why.empty());
    // None of these is an http or https address, so each must be refused with a reason and no
    // script.
    for (const char* url : { "file:///etc/passwd", "ftp://127.0.0.1/x.pac", "not a url" }) {
        why.clear();
        EXPECT_EQ(DownloadProxyScript(url, 500, &why), std::nullopt) << url;
        EXPECT_FALSE(why.empty()) << url;
    }
}

// A script at an https address comes over TLS, from a server whose certificate names its host and
// chains to the system's authorities or to the one the person chose to trust; from any other
// server it is not used.
TEST(ProxyScript, AScriptAtAnHttpsAddressComesOnlyFromAServerItsCertificateVouchesFor)
{
    EnsureApplication();
    QTemporaryDir dir;
    const SCertificate authority = MakeAuthority();
    const std::string authorityFile = dir.filePath("authority.pem").toStdString();
    ASSERT_TRUE(WritePem(authorityFile, authority.certificate.get()));
    // Signed by the same authority as the loopback certificate, so only the name can make this one
    // fail.
    SCertificateRequest elsewhere;
    elsewhere.altNames = "DNS:scripts.example";
    const SCertificate forLoopback = MakeCertificate({}, &authority);
    const SCertificate forAnotherName = MakeCertificate(elsewhere, &authority);
    // No authority is passed, so trusting the authority's file does not help this certificate.
    const SCertificate selfSigned = MakeCertificate({});
    struct SCase {
        const char* what;
        // A reference to one of the certificates above, which outlive the table and the servers
        // made from it.
        const SCertificate& certificate;
        std::string trusted;
        bool found;
    } const cases[] = {
        { "an authority the person trusts", forLoopback, authorityFile, true },
        { "an authority nobody trusts", forLoopback, "", false },
        { "a certificate for another name", forAnotherName, authorityFile, false },
        { "a certificate of its own", selfSigned, authorityFile, false },
    };
    for (const SCase& c : cases) {
        CScriptServer scripts(
            Served("function FindProxyForURL(u, h) { return 'PROXY gateway.example:3128'; }"), false, &c.certificate);
        // The search and the direct download below are both given the same trusted file, so both
        // judge the server alike.
        SProxyScriptRun run;
        run.evaluator = kEvaluator;
        // Only a hang may end the fetch and the script: with an authority file the system's
        // authorities are read too, which an instrumented build on a loaded machine takes a
        // second or more for.
        run.timeLimitMs = 20000;
        run.trustedCaFile = c.trusted;
        const std::optional<SFoundProxy> found = FindProxyByScript(run, scripts.Url(), "meet.example");
        EXPECT_EQ(found.has_value(), c.found) << c.what;
        if (found) {
            EXPECT_EQ(*found, (SFoundProxy { "gateway.example", 3128 })) << c.what;
        }
        // The search only says whether a proxy was found, so the download is repeated directly to
        // learn the reason. The server is still listening after the first refused handshake, and
        // its count of 0 covers both attempts.
        if (!c.found) {
            std::string why;
            EXPECT_EQ(DownloadProxyScript(scripts.Url(), 20000, &why, nullptr, c.trusted), std::nullopt) << c.what;
            EXPECT_NE(why.find("certificate"), std::string::npos) << c.what << ": " << why;
            EXPECT_EQ(scripts.requests.load(), 0) << c.what << ": nothing was asked of it";
        }
    }
}

namespace {

using CProxySettings = kavro::meetings::testing::CMemoryMeetingSettings;

// Counts the session's two outcomes, so that a test can wait until either one moves.
class CListOwner : public INetworkSessionCallbackInterface {
public:
    void OnMeetingListReceived() override { ++lists; }
    void OnConnectionLost() override { ++lost; }
    int lists = 0;
    int lost = 0;
};

// A child process whose standard output is read line by line.
class CChild {
public:
    bool Start(const QString& program, const QStringList& args)
    {
        m_process.setProgram(program);
        m_process.setArguments(args);
        // Both outputs are merged, so WaitForLine finds a marker whether the program prints it as
        // output or as an error.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        return m_process.waitForStarted(10000);
    }
    // Gives the first line that holds the marker, or an empty string when the child stops or ten
    // seconds pass. Lines read on the way are gone, so markers must be awaited in the order they
    // are printed.
    QString WaitForLine(const QString& marker)
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            // Complete lines already buffered are used up before waiting again, because
            // waitForReadyRead reports only new data.
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine());
                if (line.contains(marker))
                    return line.trimmed();
            }
            m_process.waitForReadyRead(100);
        }
        return {};
    }
    ~CChild()
    {
        // The child is asked to end first and killed only after five seconds. The last wait
        // collects a killed child before QProcess is destroyed.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
};

// The probe closes when the function returns, so the port was free a moment ago but is not
// reserved. A caller that needs to listen on it must be ready to fail and try another.
uint16_t FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

TEST(ProxyScript, ASessionReachesItsServerThroughTheProxyTheScriptChooses)
{
    EnsureApplication();
    const QString tinyproxy = QStandardPaths::findExecutable("tinyproxy");
    if (tinyproxy.isEmpty())
        GTEST_SKIP() << "tinyproxy is not installed";
    QTemporaryDir dir;
    CChild rellium;
    ASSERT_TRUE(rellium.Start(KAVRO_BIN_DIR "/Rellium", { "--port", "0", "--no-discovery" }));
    // The port is what follows the last colon of the line. If the line never comes, the empty text
    // converts to 0, which the next check catches.
    const uint16_t serverPort = static_cast<uint16_t>(rellium.WaitForLine("listening on").section(':', -1).toUInt());
    ASSERT_NE(serverPort, 0);
    std::unique_ptr<CChild> proxy;
    uint16_t proxyPort = 0;
    // Another program may take the port between FreePort() and tinyproxy's own bind, so up to five
    // ports are tried. A child that does not come up is ended as its pointer leaves the loop body,
    // before the next attempt.
    for (int attempt = 0; attempt < 5 && !proxy; ++attempt) {
        proxyPort = FreePort();
        QFile conf(dir.filePath("tinyproxy.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write(
            QString("Port %1\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nLogLevel Info\n").arg(proxyPort).toUtf8());
        // Closed before the start so that tinyproxy reads the whole configuration and not what had
        // been flushed so far.
        conf.close();
        auto child = std::make_unique<CChild>();
        ASSERT_TRUE(child->Start(tinyproxy, { "-d", "-c", conf.fileName() }));
        if (!child->WaitForLine("Accepting connections").isEmpty())
            proxy = std::move(child);
    }
    ASSERT_TRUE(proxy) << "tinyproxy did not start";

    // The script sends the meeting server's host through tinyproxy and
    // everything else directly.
    CScriptServer scripts(Served(QString("function FindProxyForURL(url, host) {\n"
                                         "  if (host == 'localhost') return 'PROXY 127.0.0.1:%1; DIRECT';\n"
                                         "  return 'DIRECT';\n}\n")
                                     .arg(proxyPort)
                                     .toUtf8()));
    CProxySettings settings;
    settings.ints[u"UseAutoConfigURL"] = 1;
    settings.strings[u"AutoConfigURL"] = QString::fromStdString(scripts.Url()).toStdU16String();
    settings.strings[u"ProxyScriptProgram"] = QString::fromStdString(kEvaluator).toStdU16String();
    // The fixed proxy is off and points nowhere: only the script's counts.
    settings.strings[u"ProxyServerAddr"] = u"192.0.2.1";

    CListOwner owner;
    // The session is given pointers to the settings and the owner, so it is declared after both
    // and destroyed before them.
    CNetworkSession session(&settings, nullptr);
    session.SetCallback(&owner);
    session.SetConnectRetryDelay(10);
    std::u16string error;
    ASSERT_TRUE(session.QueryMeetingList(u"localhost", serverPort, error));
    // A second lost connection ends the wait too, so a failing session does not use up the full
    // fifteen seconds.
    ASSERT_TRUE(WaitFor([&] { return owner.lists > 0 || owner.lost > 1; }));
    // A list alone does not prove the proxy was used: the script also offers DIRECT, and the
    // server can be reached directly. The CONNECT line in tinyproxy's output settles it.
    EXPECT_EQ(owner.lists, 1);
    EXPECT_EQ(scripts.requests, 1);
    // The meeting came through tinyproxy, which was asked for the server's own port.
    EXPECT_FALSE(proxy->WaitForLine(QString("CONNECT localhost:%1 HTTP/1.0").arg(serverPort)).isEmpty());
}

TEST(ProxyScript, TheSearchForTheProxyLeavesTheCallerFreeAndEndsWithTheConnection)
{
    EnsureApplication();
    // The two rounds differ only in whether the connection is ended while the script is still on
    // its way.
    for (const bool endedFirst : { false, true }) {
        // The proxy is only asked to open the tunnel; it refuses, which is enough to see it asked.
        CScriptServer proxy("HTTP/1.0 502 Bad Gateway\r\n\r\n");
        const std::string proxyPort = proxy.Url("").substr(proxy.Url("").rfind(':') + 1);
        CScriptServer scripts(Served(QByteArray("function FindProxyForURL(u, h) { return 'PROXY 127.0.0.1:")
                                  + QByteArray::fromStdString(proxyPort) + "'; }"),
            true);
        CProxySettings settings;
        settings.ints[u"UseAutoConfigURL"] = 1;
        settings.strings[u"AutoConfigURL"] = QString::fromStdString(scripts.Url()).toStdU16String();
        settings.strings[u"ProxyScriptProgram"] = QString::fromStdString(kEvaluator).toStdU16String();
        CListOwner owner;
        CNetworkSession session(&settings, nullptr);
        session.SetCallback(&owner);
        std::u16string error;
        // The call returns while the script's server still holds its answer back.
        ASSERT_TRUE(session.QueryMeetingList(u"localhost", FreePort(), error));
        // The request must have arrived before going on, so that the disconnect below falls in the
        // middle of the search and not before it.
        ASSERT_TRUE(WaitFor([&] { return scripts.requests == 1; }));
        if (endedFirst)
            session.Disconnect();
        scripts.Release();
        if (endedFirst) {
            // To show that nothing happens, all work that could still cause it must end first. The
            // thread pool is emptied, then Settle() handles events queued for this thread;
            // checking sooner could find 0 merely because the proxy had not been asked yet.
            ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
            Settle();
            EXPECT_EQ(proxy.requests, 0) << "an ended connection does not go on";
        } else {
            EXPECT_TRUE(WaitFor([&] { return proxy.requests == 1; })) << "the script's proxy is used";
        }
    }
}

namespace {

// A session that tries TLS whatever the platform says, and finds its detection script where the
// test puts it (on the computer's own domain it would be http://wpad.<domain>/wpad.dat).
class CDetectingSession : public CNetworkSession {
public:
    CDetectingSession(IMeetingSettings* settings, std::string detectedScript)
        : CNetworkSession(settings, nullptr)
        , m_detectedScript(std::move(detectedScript))
    {
    }

protected:
    // Fixed to true so that the session's choice between TLS and clear does not vary with the
    // platform the test runs on.
    bool IsTlsUsable() override { return true; }
    std::string DetectedProxyScriptUrl() override { return m_detectedScript; }

private:
    std::string m_detectedScript;
};

} // namespace

// A proxy named by a script that automatic detection fetched (over plain http, from a name
// anyone on the local network can answer for) takes only a secure connection; the same proxy
// named by the person's own script takes the meeting in clear when the server has no TLS.
TEST(ProxyScript, AProxyFoundByAutomaticDetectionIsUsedOnlyForASecureConnection)
{
    EnsureApplication();
    for (const bool detected : { true, false }) {
        // The proxy plays the meeting server too, once it has opened the tunnel; it has no TLS.
        bool tunnelOpen = false;
        // With ToScript the question about TLS goes to the lambda and is kept in received, where
        // the default would answer it inside the server.
        CScriptedServer proxy(
            [](const Bytes& m, CScriptedServer& s) {
                // The 0 means no TLS, the same reply the server gives by itself under AnswerNo.
                if (m[0] == msg::kTlsProbe)
                    s.Reply({ msg::kTlsProbeReply, 0 });
                else if (m[0] == msg::kListMeetings)
                    s.Reply(Text(msg::kMeetingList, "0"));
                else if (m[0] == msg::kClientVersion)
                    s.Reply(Text(msg::kClientVersionReply, "1 0 30400 0"));
            },
            CScriptedServer::EProbe::ToScript);
        CScriptServer scripts(Served(QByteArray("function FindProxyForURL(u, h) { return 'PROXY 127.0.0.1:")
            + QByteArray::number(proxy.Port()) + "'; }"));
        CProxySettings settings;
        settings.strings[u"ProxyScriptProgram"] = QString::fromStdString(kEvaluator).toStdU16String();
        // Both rounds fetch the same script and get the same proxy. Only the way its address
        // became known differs, by detection or by the person's setting, so any difference in the
        // result comes from that.
        if (detected) {
            settings.ints[u"AutoDetectProxyServer"] = 1;
        } else {
            settings.ints[u"UseAutoConfigURL"] = 1;
            settings.strings[u"AutoConfigURL"] = QString::fromStdString(scripts.Url()).toStdU16String();
        }
        CListOwner owner;
        CDetectingSession session(&settings, detected ? scripts.Url() : std::string());
        session.SetCallback(&owner);
        std::u16string error;
        ASSERT_TRUE(session.QueryMeetingList(u"meet.example", 8080, error));
        // The condition also plays the proxy's part. It runs on this thread between rounds of
        // event processing, as the server's own callbacks do, so the shared state needs no lock.
        ASSERT_TRUE(WaitFor([&] {
            // The request for a tunnel is plain text and not a framed message, so it is looked for
            // in the raw bytes. The flag makes sure the tunnel is opened only once.
            if (!tunnelOpen && proxy.rawReceived.size() >= 4) {
                tunnelOpen = true;
                // Sent with Raw because Reply would put the text into a message frame, which is no
                // HTTP answer.
                proxy.Raw(Bytes { 'H', 'T', 'T', 'P', '/', '1', '.', '0', ' ', '2', '0', '0', ' ', 'O', 'K', '\r', '\n',
                    '\r', '\n' });
            }
            return owner.lists > 0 || owner.lost > 0;
        })) << detected;
        EXPECT_EQ(scripts.requests, 1) << detected;
        EXPECT_TRUE(tunnelOpen) << detected << ": the script's proxy is used";
        // The client's version message stands for the login: finding it among the received
        // messages means the session went on without TLS.
        const bool clearLogin = std::any_of(
            proxy.received.begin(), proxy.received.end(), [](const Bytes& m) { return m[0] == msg::kClientVersion; });
        // With detection the session must give up, with no list and no login sent. With the
        // person's own script the same server yields one list.
        EXPECT_EQ(owner.lists, detected ? 0 : 1) << detected;
        EXPECT_EQ(clearLogin, !detected) << detected << ": a login in clear through the proxy";
    }
}

TEST(DhcpProxyUrl, TheScriptAddressIsReadFromEachClientsLeaseForm)
{
    // The doubled backslash puts the four characters \012 into the lease, an escaped line end that
    // must not reach the address; the closing 0 of the byte form is dropped likewise. A newer
    // lease without the option gives nothing and does not fall back to the older one. Seven hex
    // digits cannot form whole bytes, and the long address has 9 + 1100 = 1109 characters.
    const struct {
        const char* what;
        std::string lease;
        std::optional<std::string> url;
    } cases[] = {
        { "dhclient, the option declared as text",
            "lease {\n  interface \"eth0\";\n  option wpad \"http://wpad.lab.example/wpad.dat\\012\";\n}\n",
            "http://wpad.lab.example/wpad.dat" },
        { "dhclient, an undeclared option in bytes",
            "lease {\n  option unknown-252 68:74:74:70:3a:2f:2f:70:3a:38:30:2f:78:2e:70:61:63:0;\n}\n",
            "http://p:80/x.pac" },
        { "dhclient, the last lease counts",
            "lease {\n option wpad \"http://old.example/a.pac\";\n}\nlease {\n option wpad "
            "\"http://new.example/b.pac\";\n}\n",
            "http://new.example/b.pac" },
        { "dhclient, a newer lease without it", "lease {\n option wpad \"http://old.example/a.pac\";\n}\nlease {\n}\n",
            std::nullopt },
        { "networkd or NetworkManager's client",
            "# This is private data. Do not "
            "parse.\nADDRESS=10.0.0.7\nOPTION_252=687474703a2f2f31302e302e302e312f772e646174\n",
            "http://10.0.0.1/w.dat" },
        { "a script over https is not taken", "OPTION_252=68747470733a2f2f782f61\n", std::nullopt },
        { "a file address is not taken", "lease {\n option wpad \"file:///etc/passwd\";\n}\n", std::nullopt },
        { "no host", "lease {\n option wpad \"http:///x.pac\";\n}\n", std::nullopt },
        { "a blank inside", "lease {\n option wpad \"http://a b/x.pac\";\n}\n", std::nullopt },
        { "odd hex", "OPTION_252=6874747\n", std::nullopt },
        { "unterminated quote", "lease {\n option wpad \"http://a/x.pac;\n}\n", std::nullopt },
        { "another option", "lease {\n option domain-name \"http://a/x.pac\";\n}\n", std::nullopt },
        { "too long", "lease {\n option wpad \"http://a/" + std::string(1100, 'x') + "\";\n}\n", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDhcpLeaseProxyUrl(c.lease), c.url) << c.what;
}

// Automatic detection asks DHCP first: the script a lease names is fetched and chooses the proxy.
TEST(DhcpProxyUrl, DetectionFindsTheProxyOfTheScriptDhcpOffers)
{
    EnsureApplication();
    CScriptServer scripts(Served("function FindProxyForURL(u, h) { return 'PROXY dhcp-proxy:3128'; }"));
    QTemporaryDir leases;
    {
        // The scope closes the file, so the lease is on disk before the directory is searched.
        QFile file(leases.filePath("dhclient.eth0.leases"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("lease {\n  interface \"eth0\";\n  option wpad \"" + scripts.Url() + "\\012\";\n}\n").c_str());
    }
    QFile(leases.filePath("secret_key")).open(QIODevice::WriteOnly); // not a lease: never read

    // The first directory does not exist, which must not stop the search from going on to the
    // second.
    const auto offered = FindDhcpProxyUrl({ leases.path().toStdString() + "/missing", leases.path().toStdString() });
    ASSERT_TRUE(offered);
    EXPECT_EQ(*offered, scripts.Url());

    // The request is filled in by hand with the address from the lease, so the search runs without
    // a session or its settings.
    SProxySearchRequest request;
    request.detect = true;
    request.detectedScriptUrl = *offered;
    request.serverHost = "meet.example";
    request.run = { kEvaluator, 20000 };
    const auto found = CProxySearch::Find(request, nullptr);
    ASSERT_TRUE(found);
    // The proxy's name comes back as the script wrote it, so it need not resolve for this test.
    EXPECT_EQ(found->address, "dhcp-proxy");
    EXPECT_EQ(found->port, 3128u);
    // One request shows that the answer came from the script named in the lease, and that it was
    // fetched just once.
    EXPECT_EQ(scripts.requests, 1);
}
