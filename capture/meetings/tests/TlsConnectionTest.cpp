// The TLS layer against a server made here: in memory for the certificate
// checks and the record handling, then the whole session against Rellium
// and against servers that offer TLS and then fail it.

#include "MeetingTestSupport.h"
#include "RelliumProcess.h"
#include "ScriptedServer.h"
#include "TestCertificates.h"

#include "capture/meetings/ClientCertificateStore.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/SSLConnection.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "common/meetingrecords/NetSessionMessages.h"
#include "platform/base/CodePage.h"

#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace kavro::meetings;
using namespace kavro::meetings::testing;

namespace {

// The server's side of a TLS connection held in memory.
class CMemoryTlsServer {
public:
    // With a client authority the server requires a client certificate it signed.
    CMemoryTlsServer(const SCertificate& leaf, int maxVersion = 0, X509* clientAuthority = nullptr)
    {
        m_ctx = SSL_CTX_new(TLS_server_method());
        // A maxVersion of 0 leaves the newest protocol version available. A test that depends on
        // the message order of TLS 1.2 passes that version.
        if (maxVersion)
            SSL_CTX_set_max_proto_version(m_ctx, maxVersion);
        if (clientAuthority) {
            // SSL_VERIFY_PEER alone would let a client without a certificate through; the second
            // flag makes a missing one fatal. The authority goes into the context's store because
            // the client's certificate is checked against that store.
            SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
            X509_STORE_add_cert(SSL_CTX_get_cert_store(m_ctx), clientAuthority);
        }
        SSL_CTX_use_certificate(m_ctx, leaf.certificate.get());
        SSL_CTX_use_PrivateKey(m_ctx, leaf.key.get());
        m_ssl = SSL_new(m_ctx);
        m_in = BIO_new(BIO_s_mem());
        m_out = BIO_new(BIO_s_mem());
        // An empty input buffer has to read as "try again later" and not as the end of the stream.
        // Otherwise the handshake would fail once it had used up what the client sent so far.
        BIO_set_mem_eof_return(m_in, -1);
        // The connection takes ownership of both buffers, so the destructor frees them through
        // SSL_free and must not free them itself.
        SSL_set_bio(m_ssl, m_in, m_out);
        SSL_set_accept_state(m_ssl);
    }
    ~CMemoryTlsServer()
    {
        SSL_free(m_ssl);
        SSL_CTX_free(m_ctx);
    }
    void Give(const Bytes& bytes)
    {
        if (!bytes.empty())
            BIO_write(m_in, bytes.data(), static_cast<int>(bytes.size()));
    }
    // Takes the handshake as far as the bytes given so far allow. False means either that more is
    // needed or that it failed, so a test that wants the server's verdict asks Accepted
    // afterwards.
    bool Step() { return SSL_do_handshake(m_ssl) == 1; }
    bool Accepted() const { return SSL_is_init_finished(m_ssl) == 1; }
    void Write(const std::string& text) { SSL_write(m_ssl, text.data(), static_cast<int>(text.size())); }
    // Collects plaintext until SSL_read has no more to give, so several records come back as one
    // string.
    std::string Read()
    {
        std::string text;
        char chunk[4096];
        int n;
        while ((n = SSL_read(m_ssl, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(n));
        return text;
    }
    // Empties the output buffer. The result holds everything written since the last call, which
    // can be several records or handshake messages at once.
    Bytes Take()
    {
        Bytes bytes(BIO_ctrl_pending(m_out));
        if (!bytes.empty())
            BIO_read(m_out, bytes.data(), static_cast<int>(bytes.size()));
        return bytes;
    }

private:
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    BIO* m_in = nullptr;
    BIO* m_out = nullptr;
};

// Runs the handshake between the two to its end; `early` is written by the
// server as soon as its side is done, so it can travel with its last
// handshake message.
CSSLConnection::EHandshake Handshake(
    CSSLConnection& client, CMemoryTlsServer& server, const std::u16string& target, const std::string& early = {})
{
    // Each round delivers the client's bytes, lets the server step and passes its answer back. Ten
    // rounds are a bound that keeps a stalled handshake from looping forever; it is then returned
    // as InProgress.
    Bytes toServer;
    if (!client.BeginHandshake(target, toServer))
        return CSSLConnection::EHandshake::Failed;
    bool serverDone = false;
    for (int round = 0; round < 10; ++round) {
        server.Give(toServer);
        toServer.clear();
        if (!serverDone && server.Step()) {
            serverDone = true;
            if (!early.empty())
                server.Write(early);
        }
        auto state = client.ContinueHandshake(server.Take(), toServer);
        if (state != CSSLConnection::EHandshake::InProgress) {
            // The client's last bytes are still undelivered when it reports its end. With TLS 1.3
            // the client finishes first, so the server needs this step to complete and to check a
            // client certificate. In that case `early` is not written, because the server was not
            // done inside the loop.
            server.Give(toServer);
            server.Step();
            return state;
        }
    }
    return CSSLConnection::EHandshake::InProgress;
}

// The buffer is larger than the input because the client may still hold bytes from an earlier call
// and so return more than has just arrived. Plaintext replaces the received bytes from the front
// of the buffer. `received` must not exceed 65536 bytes.
std::string Decrypt(CSSLConnection& client, const Bytes& received)
{
    std::vector<uint8_t> buffer(65536);
    std::copy(received.begin(), received.end(), buffer.begin());
    const size_t n = client.DecryptInPlace(buffer, received.size());
    return std::string(buffer.begin(), buffer.begin() + static_cast<long>(n));
}

// Gives each test a folder and a certificate authority of its own. The authority's certificate is
// also written to caFile, which is how a client is told to trust it; its private key stays in
// memory to sign leaves.
class TlsLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The personal certificate store and its key live here, not in the user's folder.
        setenv("KAVRO_REGISTRY_DIR", folder.filePath("registry").toLocal8Bit().constData(), 1);
        caFile = folder.filePath("authority.pem").toStdString();
        ASSERT_TRUE(WritePem(caFile, authority.certificate.get()));
    }
    SCertificate Leaf(SCertificateRequest request = {}) { return MakeCertificate(request, &authority); }

    QTemporaryDir folder;
    SCertificate authority = MakeAuthority();
    std::string caFile;
};

TEST_F(TlsLayer, ServerCertificatesAreCheckedAgainstTheNameAndTheTrustedAuthorities)
{
    // The default names cover both localhost and 127.0.0.1. Replacing them with another host makes
    // one leaf serve for the name mismatch and the address mismatch.
    SCertificateRequest wrongHost;
    wrongHost.altNames = "DNS:board.example";
    SCertificateRequest expired;
    // From ten days ago to yesterday lies wholly in the past. `future` begins in two days and
    // keeps the default end of thirty.
    expired.validFromDays = -10;
    expired.validToDays = -1;
    SCertificateRequest future;
    future.validFromDays = 2;
    const SCertificate stranger = MakeAuthority("Somebody else");
    // `because` is a fragment the error text must contain. It is looked at only for refused
    // connections, so accepted rows leave it empty.
    struct Case {
        const char* what;
        SCertificate leaf;
        std::u16string target;
        bool trustPrivateCa;
        std::u16string clientCertificate;
        bool accepted;
        const char* because;
    };
    Case cases[] = {
        { "by host name", Leaf(), u"localhost", true, u"", true, "" },
        { "by address", Leaf(), u"127.0.0.1", true, u"", true, "" },
        { "issued for another host", Leaf(wrongHost), u"localhost", true, u"", false, "hostname mismatch" },
        { "address not in the certificate", Leaf(wrongHost), u"127.0.0.1", true, u"", false, "IP address mismatch" },
        { "expired", Leaf(expired), u"localhost", true, u"", false, "expired" },
        { "not yet valid", Leaf(future), u"localhost", true, u"", false, "not yet valid" },
        { "authority not trusted", Leaf(), u"localhost", false, u"", false, "local issuer" },
        { "signed by an unknown authority", MakeCertificate({}, &stranger), u"localhost", true, u"", false,
            "local issuer" },
        { "client certificate asked for", Leaf(), u"localhost", true, u"Jo", false, "client certificate" },
    };
    for (auto& c : cases) {
        CSSLConnection client;
        // Init succeeds even for the row that names the client certificate "Jo", which the store
        // in this test's folder does not hold. The refusal has to come from the handshake.
        ASSERT_TRUE(client.Init(c.clientCertificate, 0, 0));
        if (c.trustPrivateCa)
            client.SetPrivateCaFile(caFile);
        CMemoryTlsServer server(c.leaf);
        const auto state = Handshake(client, server, c.target);
        EXPECT_EQ(state == CSSLConnection::EHandshake::Done, c.accepted) << c.what << ": " << client.TlsErrorText();
        EXPECT_EQ(client.IsTlsUp(), c.accepted) << c.what;
        // A refused handshake must also count as over, so that nobody goes on waiting for it.
        EXPECT_FALSE(client.IsHandshakeInProgress()) << c.what;
        if (!c.accepted) {
            EXPECT_NE(client.TlsErrorText().find(c.because), std::string::npos)
                << c.what << ": " << client.TlsErrorText();
        }
    }
}

TEST_F(TlsLayer, APersonMayTrustARefusedCertificateByItsFingerprintButNeverARevokedOne)
{
    const SCertificate stranger = MakeAuthority("Somebody else");
    SCertificateRequest wrongHost;
    wrongHost.altNames = "DNS:board.example";
    const SCertificate unknown = MakeCertificate({}, &stranger);
    const SCertificate unknownElsewhere = MakeCertificate(wrongHost, &stranger);
    const SCertificate good = Leaf();
    const SCertificate revoked = Leaf();
    const std::string ownList = folder.filePath("own.crl").toStdString();
    const std::string strangersList = folder.filePath("stranger.crl").toStdString();
    // The first list revokes one leaf of the test's own authority. The second is empty and signed
    // by the other authority, so it says nothing about the leaves of the first.
    ASSERT_TRUE(WriteRevocationList(ownList, authority, { revoked.certificate.get() }));
    ASSERT_TRUE(WriteRevocationList(strangersList, stranger, {}));
    auto print = [](const SCertificate& c) { return CSSLConnection::Fingerprint(c.certificate.get()); };
    // The leaf is held by reference, because an SCertificate cannot be copied and several rows use
    // the same one.
    struct Case {
        const char* what;
        const SCertificate& leaf;
        std::vector<std::string> trusted;
        std::string revocationList;
        bool accepted;
        bool mayBeTrusted; // refused, and the person may choose to trust it
        bool statusUnknown;
    };
    // A trusted fingerprint overrides an unknown issuer and a wrong host name, but not a
    // revocation: that row stays refused and is not offered for trusting either. A list that does
    // not cover the issuer is no refusal. The certificate is accepted and its status is reported
    // as unknown.
    const Case cases[] = {
        { "unknown issuer", unknown, {}, "", false, true, false },
        { "unknown issuer, its fingerprint trusted", unknown, { print(unknown) }, "", true, false, false },
        { "another host, its fingerprint trusted", unknownElsewhere, { print(unknownElsewhere) }, "", true, false,
            false },
        { "another certificate's fingerprint trusted", unknown, { print(good) }, "", false, true, false },
        { "revoked by its authority", revoked, {}, ownList, false, false, false },
        { "revoked, its fingerprint trusted", revoked, { print(revoked) }, ownList, false, false, false },
        { "not on its authority's list", good, {}, ownList, true, false, false },
        { "no list from its authority", good, {}, strangersList, true, false, true },
    };
    for (const auto& c : cases) {
        CSSLConnection client;
        client.Init(u"", 0, 0);
        client.SetPrivateCaFile(caFile);
        client.SetRevocationListFile(c.revocationList);
        client.SetTrustedFingerprints(c.trusted);
        CMemoryTlsServer server(c.leaf);
        const auto state = Handshake(client, server, u"localhost");
        EXPECT_EQ(state == CSSLConnection::EHandshake::Done, c.accepted) << c.what << ": " << client.TlsErrorText();
        EXPECT_EQ(client.IsCertificateRefused(), c.mayBeTrusted) << c.what;
        EXPECT_EQ(client.IsRevocationUnknown(), c.statusUnknown) << c.what;
        EXPECT_EQ(client.PeerFingerprint(), print(c.leaf)) << c.what; // seen, accepted or not
    }
    // 32 bytes give 64 hex digits, and 31 colons between them make 95 characters.
    EXPECT_EQ(print(good).size(), 32u * 3 - 1); // "AB:CD:.." of SHA-256
}

TEST_F(TlsLayer, AServerThatRequiresAClientCertificateAcceptsOnlyOneItsAuthoritySigned)
{
    // Certificates for people carry the clientAuth usage and no alternative names; the common name
    // identifies them in the rows below.
    SCertificateRequest person;
    person.commonName = "Jo Board";
    person.usage = "clientAuth";
    person.altNames = "";
    SCertificateRequest other = person;
    other.commonName = "Sam Elsewhere";
    const SCertificate stranger = MakeAuthority("Somebody else");
    CClientCertificateStore store;
    std::string error;
    const SCertificate made[] = { MakeCertificate(person, &authority), MakeCertificate(other, &stranger) };
    // The clients below are given only a name, so they must find these certificates in the folder
    // set by KAVRO_REGISTRY_DIR. Both bundles carry the same friendly name, so the lookup has to
    // go by common name.
    for (const auto& certificate : made)
        ASSERT_TRUE(store.Import(MakePkcs12(certificate, "pw"), u"pw", error)) << error;
    struct Case {
        std::u16string certificate;
        bool clientStarts; // the name is found in the store
        bool serverAccepts;
    };
    const Case cases[] = {
        { u"", true, false },
        { u"Jo Board", true, true },
        { u"Sam Elsewhere", true, false },
        { u"Nobody", false, false },
    };
    for (const auto& c : cases) {
        const std::string what = QString::fromStdU16String(c.certificate).toStdString();
        CSSLConnection client;
        client.Init(c.certificate, 0, 0);
        client.SetPrivateCaFile(caFile);
        CMemoryTlsServer server(Leaf(), 0, authority.certificate.get());
        // A name the store does not hold must stop the client before the handshake begins, with an
        // error that says why. Going on without the certificate would hide the wrong setting.
        if (!c.clientStarts) {
            Bytes hello;
            EXPECT_FALSE(client.BeginHandshake(u"localhost", hello)) << what;
            EXPECT_NE(client.TlsErrorText().find("client certificate"), std::string::npos) << client.TlsErrorText();
            continue;
        }
        // The client's result is ignored on purpose. With TLS 1.3 the client can be done before
        // the server has looked at its certificate, so only the server's own state tells whether
        // it was accepted.
        Handshake(client, server, u"localhost");
        EXPECT_EQ(server.Accepted(), c.serverAccepts) << what << ": " << client.TlsErrorText();
    }
}

TEST_F(TlsLayer, AMissingPrivateAuthorityFileFailsTheHandshakeAtOnce)
{
    CSSLConnection client;
    client.Init(u"", 0, 0);
    client.SetPrivateCaFile(folder.filePath("absent.pem").toStdString());
    Bytes hello;
    // The missing file shows up here, not when its path is set. The hello stays empty, so there is
    // nothing to send, and the error names the file so that the setting can be corrected.
    EXPECT_FALSE(client.BeginHandshake(u"localhost", hello));
    EXPECT_TRUE(hello.empty());
    EXPECT_NE(client.TlsErrorText().find("absent.pem"), std::string::npos);
}

TEST_F(TlsLayer, RecordsAreDecryptedWholeHoweverTheyArriveAndSentOnesReadBack)
{
    CSSLConnection client;
    client.Init(u"", 0, 0);
    client.SetPrivateCaFile(caFile);
    CMemoryTlsServer server(Leaf());
    ASSERT_EQ(Handshake(client, server, u"localhost"), CSSLConnection::EHandshake::Done);

    // One record in two receives: nothing, then all of it.
    server.Write("first record");
    // With TLS 1.3 the server's session tickets may still stand in front of this record, since
    // they are sent at the end of its handshake. The test holds either way: the record comes last,
    // so the first half can never complete it.
    Bytes record = server.Take();
    ASSERT_GT(record.size(), 10u);
    const Bytes head(record.begin(), record.begin() + static_cast<long>(record.size() / 2));
    const Bytes tail(record.begin() + static_cast<long>(record.size() / 2), record.end());
    EXPECT_EQ(Decrypt(client, head), "");
    EXPECT_EQ(Decrypt(client, tail), "first record");

    // Two records in one receive: both.
    server.Write("second ");
    server.Write("third");
    EXPECT_EQ(Decrypt(client, server.Take()), "second third");

    // What the client encrypts, the server reads.
    const Bytes frame = BuildNetFrame(BuildTypeOnly(msg::kKeepAlive));
    // The 'x' stands for data already waiting to be sent. Encryption must append behind it, so the
    // server is given the bytes from index 1 on.
    std::vector<uint8_t> queue { 'x' };
    ASSERT_TRUE(client.EncryptToQueue(frame, queue));
    EXPECT_EQ(queue[0], 'x'); // appended after what was queued
    server.Give(Bytes(queue.begin() + 1, queue.end()));
    EXPECT_EQ(server.Read(), std::string(frame.begin(), frame.end()));

    // Garbage where a record belongs is a fault, not silence.
    EXPECT_EQ(Decrypt(client, Bytes(64, 0x17)), "");
    // 0x17 is the TLS record type for application data, so the first byte looks right, but the
    // version bytes 0x17 0x17 after it belong to no TLS version. The fault must stay visible in
    // the connection's state, because the empty result alone looks just like an incomplete record.
    EXPECT_TRUE(client.HasTlsFailed());
    EXPECT_FALSE(client.IsTlsUp());
}

TEST_F(TlsLayer, BytesThatFollowTheLastHandshakeMessageAreKeptForTheFirstDecryption)
{
    CSSLConnection client;
    client.Init(u"", 0, 0);
    client.SetPrivateCaFile(caFile);
    // With TLS 1.2 the server finishes last, so its first record can travel
    // in the same receive as its final handshake message.
    CMemoryTlsServer server(Leaf(), TLS1_2_VERSION);
    ASSERT_EQ(Handshake(client, server, u"localhost", "came along"), CSSLConnection::EHandshake::Done);
    // A count of 0 says that nothing new was received, so whatever comes out was kept from the
    // handshake. The 16 bytes leave room for the 10 of "came along".
    std::vector<uint8_t> buffer(16);
    const size_t n = client.DecryptInPlace(buffer, 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(n)), "came along");
}

// ------------------------------------------------------------ the session

using CTlsSettings = kavro::meetings::testing::CMemoryMeetingSettings;

// Stands in for the user interface: it keeps messages and notices apart for the tests to inspect,
// and answers the certificate question with a choice set beforehand.
class CMessages : public IConnectionStatusDisplay {
public:
    void ShowStatus(const std::u16string&) override { }
    void SetStatusStep(EConnectionStep, int, int) override { }
    void CloseStatus() override { }
    void ShowMessage(const std::u16string& text) override { shown.push_back(text); }
    void ShowNotice(const std::u16string& text) override { notices.push_back(text); }
    ECertificateChoice AskAboutCertificate(const SCertificateQuestion& question, std::u16string& file) override
    {
        // Without a preset choice the interface's own default answers, and the question is not
        // recorded. `asked` therefore counts only the questions that this class answered.
        if (!choice)
            return IConnectionStatusDisplay::AskAboutCertificate(question, file);
        asked.push_back(question);
        file = chosenFile;
        return *choice;
    }
    std::optional<ECertificateChoice> choice; // none: the reason is only shown
    std::u16string chosenFile;
    std::vector<SCertificateQuestion> asked;
    bool Said(const std::u16string& part) const
    {
        // Looks for a fragment in any of the messages, so tests do not depend on the full wording.
        return std::any_of(shown.begin(), shown.end(), [&](const auto& t) { return t.find(part) != t.npos; });
    }
    std::vector<std::u16string> shown;
    std::vector<std::u16string> notices;
};

// Counts the connections it starts: a fallback to clear text would be a
// second one.
class CCountingSession : public CNetworkSession, public INetworkSessionCallbackInterface {
public:
    // The session is its own callback: its events update the counters below, and the tests wait on
    // those counters.
    CCountingSession(IMeetingSettings* settings, IConnectionStatusDisplay* display)
        : CNetworkSession(settings, display)
    {
        SetCallback(this);
    }
    void OnLoggedIn(bool up) override { loggedInWithTls = up ? 1 : 0; }
    void OnMeetingReady() override { ++ready; }
    void OnConnectionLost() override { ++lost; }
    void OnMeetingListReceived() override { ++lists; }
    void OnUserIdAssigned(int32_t id) override { userId = id; }
    // The end is counted first, then the hook runs inside the callback. Whatever the hook waits
    // for therefore arrives while the session is still in the middle of reporting the end.
    void OnMeetingEnded(int32_t, bool) override
    {
        ++ended;
        if (whileEndShown)
            whileEndShown();
    }
    // Runs while "The meeting has ended." would be on the screen.
    std::function<void()> whileEndShown;
    int ended = 0;
    int userId = 0;
    int connects = 0;
    // Stays at -1 until a login happens, then becomes 1 with TLS or 0 in clear. A test can thus
    // tell a login without TLS from no login at all.
    int loggedInWithTls = -1;
    int ready = 0;
    int lost = 0;
    int lists = 0;

protected:
    // Loading the proxy settings is taken as the mark of a new connection. The base version still
    // runs, so counting does not alter how the session connects.
    void LoadProxySettings() override
    {
        ++connects;
        CNetworkSession::LoadProxySettings();
    }
};

class TlsSession : public TlsLayer {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // This call fills in caFile and writes the file, so it has to come before the setting that
        // points the sessions to it.
        TlsLayer::SetUp();
        settings.strings[u"TlsCaFile"] = QString::fromStdString(caFile).toStdU16String();
    }
    // Writes the leaf and its key as PEM files, starts the server with them and returns once its
    // port is known. Extra arguments go after the standard ones. False means that the files could
    // not be written, the process did not start or no port was reported.
    bool StartRellium(const SCertificate& leaf, const QStringList& more = {})
    {
        const std::string certificate = folder.filePath("server.pem").toStdString();
        const std::string key = folder.filePath("server.key").toStdString();
        if (!WritePem(certificate, leaf.certificate.get()) || !WritePem(key, nullptr, leaf.key.get()))
            return false;
        // Port 0 lets the system pick a free one, so parallel runs do not collide. The real number
        // is then read from what the server reports.
        if (!rellium.Start(QStringList { "--no-discovery", "--tls-cert", QString::fromStdString(certificate),
                               "--tls-key", QString::fromStdString(key), "--tls-port", "0" }
                + more))
            return false;
        tlsPort = rellium.WaitForPort("listening for TLS first on");
        return tlsPort != 0;
    }

    CTlsSettings settings;
    CMessages messages;
    // As a member of the derived fixture it is destroyed before the base's folder, which holds the
    // certificate files it was started with.
    CRelliumProcess rellium;
    uint16_t tlsPort = 0;
};

TEST_F(TlsSession, HostAndListThroughRelliumRunEncrypted)
{
    ASSERT_TRUE(StartRellium(Leaf()));
    // Must be a name the certificate carries; the default leaf is issued for localhost.
    settings.strings[u"HostServer"] = u"localhost";
    settings.ints[u"HostServerPort"] = 80; // a port-80 server is tried with TLS first
    settings.strings[u"Name"] = u"Secure talk";
    settings.ints[u"PublishMtgName"] = 1;
    CCountingSession host(&settings, &messages);
    // Moves the TLS attempt to the port Rellium really listens on, while the configured server
    // port stays 80.
    host.SetTlsPort(tlsPort);
    std::u16string error;
    ASSERT_TRUE(host.HostMeeting(error)) << QString::fromStdU16String(error).toStdString();
    // Waiting for a loss as well ends the wait at once when the login fails. The checks that
    // follow then show which of the two happened.
    ASSERT_TRUE(WaitFor([&] { return host.ready > 0 || host.lost > 0; }));
    EXPECT_EQ(host.ready, 1);
    EXPECT_EQ(host.loggedInWithTls, 1);
    EXPECT_TRUE(host.IsTlsUp());

    // A second session on the same settings. It can see the host's meeting because PublishMtgName
    // is set, and its single connection shows that the list also came over TLS at the first try.
    CCountingSession lister(&settings, &messages);
    lister.SetTlsPort(tlsPort);
    ASSERT_TRUE(lister.QueryMeetingList(u"localhost", 80, error));
    ASSERT_TRUE(WaitFor([&] { return lister.lists > 0 || lister.lost > 0; }));
    std::vector<SMEETING_INFO> meetings;
    lister.CopyMeetingList(meetings);
    ASSERT_EQ(meetings.size(), 1u);
    EXPECT_EQ(meetings[0].name, u"Secure talk");
    EXPECT_EQ(lister.connects, 1);
    EXPECT_TRUE(messages.shown.empty());
}

// The server ends the secure connection after the host's end of the meeting: that is the
// meeting's end, not a failed handshake nor a lost connection, even when the connection's close
// comes while the participant is still being told that the meeting ended.
TEST_F(TlsSession, AMeetingTheHostEndsEndsQuietlyForAParticipant)
{
    ASSERT_TRUE(StartRellium(Leaf()));
    settings.strings[u"HostServer"] = u"localhost";
    settings.ints[u"HostServerPort"] = 80;
    settings.strings[u"Name"] = u"Lesson";
    settings.strings[u"MyName"] = u"Teacher";
    settings.ints[u"PublishMtgName"] = 1;
    // The host gets a display of its own, so the final check on `messages` covers what the
    // participant was shown and nothing else.
    CMessages hostMessages;
    CCountingSession host(&settings, &hostMessages);
    host.SetTlsPort(tlsPort);
    std::u16string error;
    ASSERT_TRUE(host.HostMeeting(error)) << QString::fromStdU16String(error).toStdString();
    ASSERT_TRUE(WaitFor([&] { return host.ready > 0 || host.lost > 0; }));
    ASSERT_EQ(host.ready, 1);

    CTlsSettings pupilSettings;
    // The participant has separate settings and needs the authority file too. Without it the
    // server's certificate would be refused and the join would fail.
    pupilSettings.strings[u"TlsCaFile"] = settings.strings[u"TlsCaFile"];
    pupilSettings.strings[u"JoinServer"] = u"localhost";
    pupilSettings.ints[u"JoinServerPort"] = 80;
    pupilSettings.strings[u"MyName"] = u"Pupil";
    CCountingSession pupil(&pupilSettings, &messages);
    pupil.SetTlsPort(tlsPort);
    ASSERT_TRUE(pupil.JoinMeeting(u"Lesson", u"", error)) << QString::fromStdU16String(error).toStdString();
    ASSERT_TRUE(WaitFor([&] { return pupil.userId > 0 || pupil.lost > 0; }));
    ASSERT_EQ(pupil.loggedInWithTls, 1);
    ASSERT_GT(pupil.userId, 0);
    // Holds the participant inside its end-of-meeting callback until the connection's close has
    // arrived. This forces the order in which the close could be mistaken for a failure.
    pupil.whileEndShown = [&] { WaitFor([&] { return pupil.lost > 0; }); };

    host.EndSession();
    ASSERT_TRUE(WaitFor([&] { return pupil.lost > 0; }));
    // Gives late events time to arrive, so that a second end or loss would show up in the counts
    // below.
    Settle();
    EXPECT_EQ(pupil.ended, 1);
    EXPECT_EQ(pupil.lost, 1);
    EXPECT_FALSE(pupil.IsOpen());
    // An empty text is let through; any message with content would mean that the normal end was
    // reported as a problem.
    for (const auto& text : messages.shown)
        EXPECT_TRUE(text.empty()) << QString::fromStdU16String(text).toStdString();
}

TEST_F(TlsSession, ARefusedCertificateEndsTheConnectionWithoutAClearTextRetry)
{
    SCertificateRequest expired;
    expired.validFromDays = -10;
    expired.validToDays = -1;
    ASSERT_TRUE(StartRellium(Leaf(expired)));
    CCountingSession session(&settings, &messages);
    session.SetTlsPort(tlsPort);
    // The session was built with a pointer to these settings, so values set now still count when
    // it connects.
    settings.strings[u"JoinServer"] = u"localhost";
    settings.ints[u"JoinServerPort"] = 80;
    std::u16string error;
    // True only says that the attempt has begun. The refusal comes later, as a lost connection.
    ASSERT_TRUE(session.ConnectToServer(error, false));
    ASSERT_TRUE(WaitFor([&] { return session.lost > 0; }));
    Settle();
    EXPECT_EQ(session.lost, 1);
    EXPECT_EQ(session.connects, 1); // no second connection in clear
    EXPECT_FALSE(session.IsOpen());
    EXPECT_TRUE(messages.Said(u"secure connection")) << messages.shown.size();
    EXPECT_TRUE(messages.Said(u"expired"));
}

TEST_F(TlsSession, APersonWhoTrustsARefusedCertificateIsConnectedAtOnceAndTheNextTime)
{
    const SCertificate stranger = MakeAuthority("Somebody else");
    // Signed by an authority that is not in caFile, so the certificate is refused until the person
    // decides otherwise.
    const SCertificate leaf = MakeCertificate({}, &stranger);
    const std::string strangerFile = folder.filePath("stranger.pem").toStdString();
    ASSERT_TRUE(WritePem(strangerFile, stranger.certificate.get()));
    ASSERT_TRUE(StartRellium(leaf));
    const std::u16string fingerprint = kavro::Utf8ToUtf16(CSSLConnection::Fingerprint(leaf.certificate.get()));
    struct Case {
        const char* what;
        ECertificateChoice choice;
        bool secureNextTime;
    };
    const Case cases[] = {
        { "refused", ECertificateChoice::Refuse, false },
        { "this certificate trusted", ECertificateChoice::TrustThisCertificate, true },
        { "its authority's file chosen", ECertificateChoice::TrustAuthorityFile, true },
    };
    for (const auto& c : cases) {
        // Every case works on its own copy of the settings, so trust granted in one cannot carry
        // over to the next.
        CTlsSettings own = settings;
        own.strings[u"JoinServer"] = u"localhost";
        own.ints[u"JoinServerPort"] = 80;
        CMessages shown;
        shown.choice = c.choice;
        shown.chosenFile = kavro::Utf8ToUtf16(strangerFile);
        std::u16string error;
        {
            // A certificate trusted lets the same connection attempt go on at once: nobody has
            // to press Share or Join again. A refused one ends it.
            CCountingSession first(&own, &shown);
            first.SetTlsPort(tlsPort);
            ASSERT_TRUE(first.ConnectToServer(error, false)) << c.what;
            ASSERT_TRUE(WaitFor([&] { return first.loggedInWithTls >= 0 || first.lost > 0; })) << c.what;
            // With trust, the refused connection is followed by a second one that logs in: two
            // connections and no loss reported. With a refusal there is one connection, one loss
            // and no login, so the value stays at -1.
            EXPECT_EQ(first.loggedInWithTls, c.secureNextTime ? 1 : -1) << c.what;
            EXPECT_EQ(first.IsTlsUp(), c.secureNextTime) << c.what;
            EXPECT_EQ(first.lost, c.secureNextTime ? 0 : 1) << c.what;
            EXPECT_EQ(first.connects, c.secureNextTime ? 2 : 1) << c.what;
            first.Disconnect();
        }
        ASSERT_EQ(shown.asked.size(), 1u) << c.what;
        // The question names the server as the person configured it, with port 80, and not the
        // port used for the TLS attempt.
        EXPECT_EQ(shown.asked[0].server, u"localhost:80") << c.what;
        EXPECT_EQ(shown.asked[0].fingerprint, fingerprint) << c.what;
        EXPECT_NE(shown.asked[0].reason.find(fingerprint), std::u16string::npos) << c.what;
        // Trusting is no fault: it never comes as an error.
        EXPECT_TRUE(shown.shown.empty()) << c.what;

        // A new session on the same settings shows whether the choice was kept. Trust must now
        // work from the first connection, while a refusal must not have been stored as trust.
        CCountingSession next(&own, &shown);
        next.SetTlsPort(tlsPort);
        ASSERT_TRUE(next.ConnectToServer(error, false)) << c.what;
        ASSERT_TRUE(WaitFor([&] { return next.loggedInWithTls >= 0 || next.lost > 0; })) << c.what;
        EXPECT_EQ(next.loggedInWithTls, c.secureNextTime ? 1 : -1) << c.what;
        EXPECT_EQ(next.IsTlsUp(), c.secureNextTime) << c.what;
        next.Disconnect();
    }
}

TEST_F(TlsSession, AServerThatRequiresAClientCertificateLetsInOnlyTheOneChosen)
{
    SCertificateRequest person;
    person.commonName = "Jo Board";
    person.usage = "clientAuth";
    person.altNames = "";
    std::string error;
    // A temporary store object is enough, because the import is kept in the test's folder and the
    // sessions look the certificate up there by name.
    ASSERT_TRUE(CClientCertificateStore().Import(MakePkcs12(MakeCertificate(person, &authority), "pw"), u"pw", error))
        << error;
    ASSERT_TRUE(StartRellium(Leaf(), { "--tls-client-ca", QString::fromStdString(caFile) }));
    // The same server is tried twice, first without a client certificate and then with the
    // imported one, so the setting is the only difference between the two outcomes.
    for (const std::u16string& chosen : { std::u16string(), std::u16string(u"Jo Board") }) {
        CTlsSettings own = settings;
        own.strings[u"JoinServer"] = u"localhost";
        own.ints[u"JoinServerPort"] = 80;
        own.strings[u"TlsClientCertificate"] = chosen;
        CMessages shown;
        CCountingSession session(&own, &shown);
        session.SetTlsPort(tlsPort);
        std::u16string failure;
        ASSERT_TRUE(session.ConnectToServer(failure, false));
        ASSERT_TRUE(WaitFor([&] { return session.loggedInWithTls >= 0 || session.lost > 0; }));
        // Without a certificate the client may finish its own part of the handshake before the
        // server turns it away. The proof is therefore that no login follows and the connection is
        // lost.
        EXPECT_EQ(session.loggedInWithTls, chosen.empty() ? -1 : 1) << shown.shown.size();
        EXPECT_EQ(session.lost, chosen.empty() ? 1 : 0);
        session.Disconnect();
    }
}

TEST_F(TlsSession, AServerThatOffersTlsAndThenFailsItIsLeftWithAnError)
{
    // Three ways to fail after agreeing to TLS: an answer that is no TLS, a closed connection, and
    // no answer at all.
    enum class EAfterSwitch { Garbage, Close, Silence };
    for (auto after : { EAfterSwitch::Garbage, EAfterSwitch::Close, EAfterSwitch::Silence }) {
        bool switched = false;
        // The script accepts the probe and notes the request to switch to TLS. After that it
        // closes the connection or leaves it alone; the garbage is sent from the test body, once
        // the client has spoken. It captures the loop's locals by reference, so it must not
        // outlive the iteration.
        CScriptedServer server(
            [&](const Bytes& m, CScriptedServer& s) {
                if (m[0] == msg::kTlsProbe)
                    s.Reply({ msg::kTlsProbeReply, 1 });
                if (m[0] == msg::kStartTls) {
                    switched = true;
                    if (after == EAfterSwitch::Close)
                        s.CloseClient();
                }
            },
            CScriptedServer::EProbe::ToScript);
        CMessages shown;
        CCountingSession session(&settings, &shown);
        session.SetTlsPort(server.Port());
        // Nothing but this limit can end the silent case, so it is set low to keep the test quick.
        session.SetHandshakeTimeLimit(300);
        std::u16string error;
        ASSERT_TRUE(session.QueryMeetingList(u"localhost", 80, error));
        ASSERT_TRUE(WaitFor([&] { return switched; }));
        if (after == EAfterSwitch::Garbage) {
            // Answer the client's hello with a plain-text reply.
            const size_t before = server.rawReceived.size();
            ASSERT_TRUE(WaitFor([&] { return server.rawReceived.size() > before; }));
            // The first byte, 'H', is no TLS record type, so the client can tell at once that this
            // is not a handshake answer.
            const std::string reply = "HTTP/1.1 400 Bad Request\r\n\r\n";
            server.Raw(Bytes(reply.begin(), reply.end()));
        }
        ASSERT_TRUE(WaitFor([&] { return session.lost > 0; }));
        Settle();
        EXPECT_EQ(session.lost, 1);
        // A single connection means that the session did not fall back to clear text after the
        // server had offered TLS.
        EXPECT_EQ(session.connects, 1);
        EXPECT_FALSE(session.IsOpen());
        EXPECT_TRUE(shown.Said(u"secure connection"));
        // Silence is the one case with no event to report, so its message has to say that time ran
        // out.
        if (after == EAfterSwitch::Silence) {
            EXPECT_TRUE(shown.Said(u"in time"));
        }
        // The first byte of each message is its type. The probe and the switch request may travel
        // in clear, but the client's version message must not.
        for (const auto& m : server.received)
            EXPECT_NE(m[0], msg::kClientVersion); // nothing of the login went out in clear
    }
}

} // namespace
