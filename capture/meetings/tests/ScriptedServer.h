#pragma once
// An in-process server for the session tests: it reads the client's frames
// and answers each message with whatever the test's script says, so odd and
// hostile replies can be played to a session. Loopback, port chosen by the
// system.

#include "common/meetingrecords/NetFrame.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <vector>

namespace kavro::meetings::testing {

using Bytes = std::vector<uint8_t>;

// The session needs an event loop; one application object serves all tests.
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "capture_meetings_tests";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 15000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

inline void Settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline Bytes Text(uint8_t type, const char* text)
{
    Bytes m { type };
    for (const char* p = text; *p; ++p)
        m.push_back(static_cast<uint8_t>(*p));
    m.push_back(0);
    return m;
}

class CScriptedServer {
public:
    using Script = std::function<void(const Bytes& received, CScriptedServer& server)>;

    // The session asks every server whether it offers TLS (178) before it
    // logs in. By default this server answers no itself, counts the
    // question and keeps it out of `received`; a test of the switch hands
    // the question to its script instead.
    enum class EProbe { AnswerNo, ToScript };

    explicit CScriptedServer(Script script, EProbe probe = EProbe::AnswerNo)
        : m_script(std::move(script))
        , m_probe(probe)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++connections;
                m_socket.reset(s);
                m_reader.Reset();
                QObject::connect(s, &QTcpSocket::readyRead, [this] { Read(); });
            }
        });
    }

    uint16_t Port() const { return m_server.serverPort(); }
    void Reply(const Bytes& message) { Raw(BuildNetFrame(message)); }
    void Raw(const Bytes& bytes)
    {
        if (m_socket)
            m_socket->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    void CloseClient()
    {
        if (m_socket)
            m_socket->disconnectFromHost();
    }
    void SetReading(bool reading)
    {
        m_reading = reading;
        // A socket that is not read must also stop filling its own buffer,
        // so the kernel's buffers fill and the client has to wait.
        if (m_socket)
            m_socket->setReadBufferSize(reading ? 0 : 65536);
        if (reading)
            Read();
    }
    QTcpSocket* Socket() { return m_socket.get(); }

    std::vector<Bytes> received;
    Bytes rawReceived;
    int probes = 0;
    int connections = 0;

private:
    void Read()
    {
        if (!m_reading || !m_socket)
            return;
        QByteArray data = m_socket->readAll();
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
        rawReceived.insert(rawReceived.end(), bytes, bytes + data.size());
        m_reader.Feed(std::span(bytes, static_cast<size_t>(data.size())), [this](std::span<const uint8_t> m) {
            if (m_probe == EProbe::AnswerNo && m.size() == 1 && m[0] == msg::kTlsProbe) {
                ++probes;
                Reply({ msg::kTlsProbeReply, 0 });
                return true;
            }
            received.emplace_back(m.begin(), m.end());
            if (m_script)
                m_script(received.back(), *this);
            return true;
        });
    }

    Script m_script;
    EProbe m_probe;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_socket;
    CNetFrameReader m_reader;
    bool m_reading = true;
};

} // namespace kavro::meetings::testing
