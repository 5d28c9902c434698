/*
 * Runs the meeting server as a child process and waits for its answer. Start fills the shared
 * block, ends any earlier child, launches the program and hands control to the waiter, which asks
 * whether the server has set its ready or failed word or has exited. Success leaves the child
 * running in m_server; a failed wait adds the server's message, if there is one, to the error and
 * ends the child. Start and the destructor both end a child through Stop.
 */
#include "capture/meetings/LocalServerStarter.h"

#include "capture/meetings/MeetingStrings.h"
#include "common/meetingrecords/NetSessionMessages.h"
#include "platform/system/Process.h"
#include "platform/system/SharedMemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTimer>

#include <openssl/rand.h>

#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavro::meetings {

namespace {
    constexpr const char16_t* kBoardOptions = u"Board Options";

    void Put16(std::uint8_t* at, std::uint16_t value) { std::memcpy(at, &value, sizeof value); }

    // Tests ready() before the deadline, so an answer in the last round still counts. Events are
    // handled during the wait, so other code of the program can run before Start returns.
    bool WaitWithEventLoop(const std::function<bool()>& ready)
    {
        QDeadlineTimer deadline(30000);
        // The server's answer is a word in shared memory, not an event: a timer wakes the wait to
        // look at it again. (Waiting with a time limit returns at once when nothing is pending,
        // and would spin a core until the server is up.)
        QTimer look;
        look.start(10);
        while (!ready()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
} // namespace

// The settings are borrowed and must outlive this object. They may be null; the built-in port,
// program and loopback address then apply.
CLocalServerStarter::CLocalServerStarter(IMeetingSettings* settings)
    : m_settings(settings)
    , m_waiter(&WaitWithEventLoop)
{
}

CLocalServerStarter::~CLocalServerStarter() { Stop(); }

std::string CLocalServerStarter::BindAddress() const
{
    if (!m_bind.empty())
        return m_bind;
    int open = 0;
    if (m_settings)
        m_settings->ReadInt(kBoardOptions, u"LocalServerOpen", open);
    return open ? "0.0.0.0" : "127.0.0.1";
}

bool CLocalServerStarter::ServerRunning() { return m_server && m_server->IsRunning(); }

// Escalates from waiting to Terminate() and, two seconds later, to Terminate(9). Without a server
// it does nothing, so repeated calls are fine. m_serverPid and m_ownerSecret keep their values.
void CLocalServerStarter::Stop(int graceMs)
{
    if (!m_server)
        return;
    if (!m_server->Wait(graceMs)) {
        m_server->Terminate();
        if (!m_server->Wait(2000)) {
            m_server->Terminate(9);
            m_server->Wait(-1);
        }
    }
    m_server.reset();
}

std::filesystem::path CLocalServerStarter::ProgramPath() const
{
    std::u16string configured;
    if (m_settings)
        m_settings->ReadString(kBoardOptions, u"LocalServerProgram", configured);
    if (!configured.empty())
        return QString::fromStdU16String(configured).toStdString();
    return CurrentExecutablePath().parent_path() / "Rellium";
}

std::u16string CLocalServerStarter::ServerMessage(const std::uint8_t* block)
{
    const char* text = reinterpret_cast<const char*>(block + SLocalServerBlock::kMessageAt);
    // The length is bounded by the field, in case the text has no NUL: 18 + 1000 is exactly the
    // block's 1018 bytes.
    size_t length = ::strnlen(text, SLocalServerBlock::kMessageSize);
    size_t start = 0;
    // Skips whole pairs only: "\r\n\r\nPort in use" has length 15 and start ends at 4, leaving 11
    // characters. A lone "\r" stays.
    while (start + 1 < length && text[start] == '\r' && text[start + 1] == '\n')
        start += 2;
    return QString::fromLocal8Bit(text + start, static_cast<qsizetype>(length - start)).toStdU16String();
}

// Tries a real connection, so any program listening on the port counts, not just a server started
// here.
bool CLocalServerStarter::IsServing(int port)
{
    if (port < 1 || port > 65535)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On loopback a connection is taken or refused at once.
    const bool serving = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return serving;
}

bool CLocalServerStarter::Start(std::u16string& error, bool endWithMeeting)
{
    // Set first so that each early return below already carries a reason; success clears it.
    error = LoadMeetingString(IDS_CANNOT_START_SERVER);
    int port = 80;
    int lsjl = 11; // no server edition of the system here
    if (m_settings) {
        m_settings->ReadInt(kBoardOptions, u"LocalServerPort", port);
        m_settings->ReadInt(kBoardOptions, u"LSJL", lsjl);
    }
    // The port is cut to 16 bits for the block: without this check 65616 would be stored as 80.
    if (port < 1 || port > 65535)
        return false;
    auto block = CSharedMemory::Create(kLocalServerBlockName, SLocalServerBlock::kSize);
    if (!block)
        return false;
    std::uint8_t* data = block->Data();
    std::memset(data, 0, SLocalServerBlock::kSize);
    const std::uint32_t magic = SLocalServerBlock::kMagic, version = 100;
    std::memcpy(data + SLocalServerBlock::kMagicAt, &magic, sizeof magic);
    std::memcpy(data + SLocalServerBlock::kVersionAt, &version, sizeof version);
    Put16(data + SLocalServerBlock::kPortAt, static_cast<std::uint16_t>(port));
    Put16(data + SLocalServerBlock::kLsjlAt, static_cast<std::uint16_t>(lsjl));

    Stop(0);
    std::vector<std::string> arguments
        = { "--port", std::to_string(port), "--bind", BindAddress(), "--exchange-block", kLocalServerBlockName };
    m_ownerSecret.clear();
    if (endWithMeeting) {
        // Whoever reaches the server could otherwise host there first, or end the person's
        // meeting with one of its own: only the holder of this secret hosts.
        std::vector<std::uint8_t> secret(SNetMsgLocalOwner::kSecretSize);
        // The bytes go into a local first: if the generator fails, no server is started and
        // m_ownerSecret stays empty.
        if (RAND_bytes(secret.data(), static_cast<int>(secret.size())) != 1)
            return false;
        m_ownerSecret = std::move(secret);
        arguments.insert(arguments.end(), { "--end-with-meeting", "--owner-from-stdin" });
        // Hex keeps the secret on one line whatever its bytes are: a raw 0x0A would end the line
        // early, but goes out as "0a".
        const QByteArray line = QByteArray(reinterpret_cast<const char*>(m_ownerSecret.data()),
                                    static_cast<qsizetype>(m_ownerSecret.size()))
                                    .toHex()
            + '\n';
        m_server = CProcess::StartWithInput(ProgramPath(), arguments, line.toStdString());
    } else {
        m_server = CProcess::Start(ProgramPath(), arguments);
    }
    if (!m_server)
        return false;
    CProcess* server = m_server.get();
    m_serverPid = server->Id();
    // The block is shared memory the server writes: read each word afresh.
    auto word = [data](size_t at) {
        return __atomic_load_n(reinterpret_cast<const std::uint16_t*>(data + at), __ATOMIC_ACQUIRE) != 0;
    };
    const bool ready = m_waiter([&] {
        return word(SLocalServerBlock::kReadyAt) || word(SLocalServerBlock::kFailedAt) || !server->IsRunning();
    });
    // The wait also returns true after a failure or an exit, so the words are read again; failed
    // outweighs ready.
    if (ready && word(SLocalServerBlock::kReadyAt) && !word(SLocalServerBlock::kFailedAt)) {
        error.clear();
        return true;
    }
    // Reached after a timeout or a cancel too. The message is read while the block, a local of
    // this function, is still held.
    if (word(SLocalServerBlock::kHasMessageAt))
        error += LoadMeetingString(IDS_SERVER_MESSAGE_FOLLOWS) + ServerMessage(data);
    Stop(0);
    return false;
}

} // namespace kavro::meetings
