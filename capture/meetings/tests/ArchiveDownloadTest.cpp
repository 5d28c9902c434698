#include "capture/meetings/ArchiveDownload.h"
#include "capture/meetings/SSLConnection.h"
#include "capture/meetings/tests/TestCertificates.h"
#include "platform/system/SystemPaths.h"
#include "platform/system/testing/EventWait.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kavro::meetings;
using namespace kavro::meetings::testing;

namespace {

// Serves one body to every GET, over TLS when it has a certificate.
class CDownloadServer : public QTcpServer {
public:
    explicit CDownloadServer(QByteArray body)
        : m_body(std::move(body))
    {
    }
    QSslCertificate certificate;
    QSslKey key;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            m_heads[socket] += socket->readAll();
            if (m_heads[socket].size() >= 4 && !m_heads[socket].startsWith("GET ")) {
                socket->abort(); // not a request (a TLS hello to a clear server)
                return;
            }
            if (!m_heads[socket].contains("\r\n\r\n"))
                return;
            socket->write(
                "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
            socket->disconnectFromHost();
        });
        if (!certificate.isNull()) {
            socket->setLocalCertificate(certificate);
            socket->setPrivateKey(key);
            socket->startServerEncryption();
        }
    }

private:
    QByteArray m_body;
    std::map<QSslSocket*, QByteArray> m_heads;
};

QSslCertificate QtCertificateOf(X509* x509)
{
    unsigned char* der = nullptr;
    const int length = i2d_X509(x509, &der);
    QSslCertificate certificate(QByteArray(reinterpret_cast<const char*>(der), length), QSsl::Der);
    OPENSSL_free(der);
    return certificate;
}

QSslKey QtKeyOf(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    const int length = i2d_PrivateKey(key, &der);
    QSslKey made(QByteArray(reinterpret_cast<const char*>(der), length), QSsl::Ec, QSsl::Der);
    OPENSSL_free(der);
    return made;
}

} // namespace

// A retrieved meeting goes to a file of the person's own: made new in the person's cache folder
// (0700), 0600, never in the shared temporary folder. Over an encrypted meeting connection it
// comes over HTTPS from the server whose certificate that connection accepted, and from no other.
TEST(ArchiveDownload, TheFileIsThePersonsOwnAndComesOnlyFromTheServerTheConnectionAccepted)
{
    CSessionTestDirectory session;
    const QByteArray body(70000, 'm');
    const SCertificate own = MakeCertificate({});
    const SCertificate other = MakeCertificate({});
    struct SCase {
        const char* what;
        bool tls;
        std::string fingerprint;
        CArchiveDownload::EResult result;
    } cases[] = {
        { "in clear from a clear connection", false, "", CArchiveDownload::kDone },
        { "over TLS from the server accepted", true, CSSLConnection::Fingerprint(own.certificate.get()),
            CArchiveDownload::kDone },
        { "over TLS from another server", true, CSSLConnection::Fingerprint(other.certificate.get()),
            CArchiveDownload::kTransferFailed },
        { "in clear after an encrypted connection", false, CSSLConnection::Fingerprint(own.certificate.get()),
            CArchiveDownload::kTransferFailed },
    };
    for (const SCase& c : cases) {
        CDownloadServer server(body);
        if (c.tls) {
            server.certificate = QtCertificateOf(own.certificate.get());
            server.key = QtKeyOf(own.key.get());
        }
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        std::optional<std::pair<CArchiveDownload::EResult, std::string>> finished;
        CArchiveDownload download(nullptr,
            [&](CArchiveDownload::EResult result, const std::string& path) { finished.emplace(result, path); });
        download.Start(QStringLiteral("127.0.0.1:%1/archive/token").arg(server.serverPort()).toStdU16String(),
            static_cast<uint32_t>(body.size()), c.fingerprint);
        ASSERT_TRUE(kavro::tests::WaitUntil([&] { return finished.has_value(); })) << c.what;
        EXPECT_EQ(finished->first, c.result) << c.what;
        const QDir cache(QString::fromStdString(kavro::CacheDirectory().string()));
        if (c.result != CArchiveDownload::kDone) {
            EXPECT_TRUE(finished->second.empty()) << c.what;
            EXPECT_TRUE(cache.entryList(QDir::Files).isEmpty()) << c.what << ": its file stayed";
            continue;
        }
        const QString path = QString::fromStdString(finished->second);
        EXPECT_EQ(QFileInfo(path).absolutePath(), cache.absolutePath()) << c.what;
        struct stat st { };
        ASSERT_EQ(::stat(finished->second.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << c.what;
        ASSERT_EQ(::stat(cache.absolutePath().toUtf8().constData(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.what;
        EXPECT_EQ(file.readAll(), body) << c.what;
        file.remove();
    }
}

namespace {

// Runs in a child process of its own, whose every file can grow to 4,096 bytes and no further (a
// full disk's stand-in; the signal that would end the process is ignored, so writes just fail).
// 0 when a 10,000-byte meeting was reported as a disk failure and left no file.
int RetrieveOntoAFullDisk()
{
    CSessionTestDirectory session;
    const QByteArray body(10000, 'm');
    CDownloadServer server(body);
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "no server\n");
        return 2;
    }
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4096;
    std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::fprintf(stderr, "no limit\n");
        return 2;
    }
    std::optional<std::pair<CArchiveDownload::EResult, std::string>> finished;
    CArchiveDownload download(
        nullptr, [&](CArchiveDownload::EResult result, const std::string& path) { finished.emplace(result, path); });
    download.Start(QStringLiteral("127.0.0.1:%1/archive/token").arg(server.serverPort()).toStdU16String(),
        static_cast<uint32_t>(body.size()));
    if (!kavro::tests::WaitUntil([&] { return finished.has_value(); })) {
        std::fprintf(stderr, "never finished\n");
        return 3;
    }
    const QDir cache(QString::fromStdString(kavro::CacheDirectory().string()));
    const qsizetype left = cache.entryList(QDir::Files).size();
    std::fprintf(
        stderr, "result %d, path \"%s\", files left %d\n", int(finished->first), finished->second.c_str(), int(left));
    return finished->first == CArchiveDownload::kDiskFailed && finished->second.empty() && left == 0 ? 0 : 1;
}

} // namespace

// A meeting the disk cannot take whole is no retrieved meeting: the person is told the disk failed
// (not "done" with a short file), and the part that was written goes.
TEST(ArchiveDownload, AMeetingTheDiskCannotHoldWholeIsADiskFailureAndLeavesNoFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(RetrieveOntoAFullDisk()), ::testing::ExitedWithCode(0), "");
}
