/*
 * Starts the service program against a temporary folder and talks to it over its pipes. The
 * sandbox puts the same paths into this process's environment and into that of each program it
 * starts, so both sides look in one folder. A test builds the sandbox first, then the process,
 * waits until it is ready, and only then connects a client. The client learns its id on the main
 * pipe, and that id names the two pipes used afterwards for requests and events.
 */
#include "ServiceTestClient.h"

#include "common/protocol/DeviceServiceProtocol.h"
#include "common/protocol/ServiceReply.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kavro::servicetest {

using namespace protocol;

CServiceSandbox::CServiceSandbox()
{
    char pattern[] = "/tmp/kavro-svc-XXXXXX";
    m_root = ::mkdtemp(pattern);
    // The last argument of 1 overwrites existing values, so the sandbox built latest decides where
    // this process looks for pipes.
    for (auto& [name, value] : Environment())
        ::setenv(name.c_str(), value.c_str(), 1);
}

CServiceSandbox::~CServiceSandbox()
{
    // With an error_code, remove_all reports a file system failure there instead of throwing out
    // of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

std::vector<std::pair<std::string, std::string>> CServiceSandbox::Environment() const
{
    return {
        { "KAVRO_PIPE_DIR", (m_root / "pipes").string() },
        { "KAVRO_OBJECT_DIR", (m_root / "objects").string() },
        { "KAVRO_REGISTRY_DIR", (m_root / "registry").string() },
        { "KAVRO_PENDEVICE_RECEIVERS", "0,3,250" },
        { "KAVRO_PENDEVICE_CONTROL", PenControlSocket().string() },
        // The programs leave the desktop's own settings (its double-click time) alone.
        { "XDG_CURRENT_DESKTOP", "" },
    };
}

std::filesystem::path ServiceProgram() { return std::filesystem::path(KAVRO_BIN_DIR) / "Zentor"; }

// The sandbox is kept by reference and read again by StopAndWait and Pen, so it must outlive this
// object.
CServiceProcess::CServiceProcess(const CServiceSandbox& sandbox, std::vector<std::string> args)
    : m_sandbox(sandbox)
{
    m_process = CProcess::Start(ServiceProgram(), args, sandbox.Environment());
}

CServiceProcess::~CServiceProcess()
{
    if (m_process && m_process->IsRunning()) {
        m_process->Terminate();
        // The service gets ten seconds to end by itself, then signal 9, which a process cannot
        // catch.
        if (!m_process->Wait(10000)) {
            m_process->Terminate(9);
            m_process->Wait(-1);
        }
    }
}

bool CServiceProcess::WaitReady(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // A service that has already exited ends the wait at once instead of using up the timeout.
        if (!m_process || !m_process->IsRunning())
            return false;
        // The pen control socket is made when the library is first used, at the first open;
        // the main pipe is what tells that the service is up.
        if (std::filesystem::exists(PipeSocketPath(kMainPipeName)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::optional<int> CServiceProcess::StopAndWait(int timeoutMs)
{
    // The stopper runs with the sandbox's environment so that it addresses this service. Its wait
    // and the service's each get the full timeout, so the call can take nearly twice timeoutMs.
    auto stopper = CProcess::Start(ServiceProgram(), { "-stop" }, m_sandbox.Environment());
    if (!stopper || stopper->Wait(timeoutMs) != 0)
        return std::nullopt;
    return m_process->Wait(timeoutMs);
}

bool CServiceProcess::Pen(const std::string& lines)
{
    int fd = -1;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, m_sandbox.PenControlSocket().c_str());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Retries because the control socket may not exist until the first open. Each try takes a new
    // socket, since one whose connect failed cannot be relied on for another.
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            break;
        ::close(fd);
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    CPipeConnection connection(fd, PipeMode::Byte);
    if (!connection.Write(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()))
        return false;
    // One answer line is awaited per newline sent: "move 0 1 0\nwait 5\n" waits for two. A last
    // line without its newline is not counted, and an empty script succeeds without reading.
    size_t expected = 0;
    for (char c : lines)
        expected += c == '\n';
    std::string answers;
    while (std::count(answers.begin(), answers.end(), '\n') < static_cast<long>(expected)) {
        std::uint8_t buffer[256];
        // The five seconds apply to each read, so a long script may take longer overall as long as
        // answers keep coming.
        auto n = connection.Read(buffer, sizeof buffer, 5000);
        if (n <= 0)
            return false;
        answers.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
    return answers.find("error") == std::string::npos;
}

std::unique_ptr<CServiceTestClient> CServiceTestClient::Connect(bool plainTransport)
{
    auto client = std::make_unique<CServiceTestClient>();
    client->m_plain = plainTransport;
    auto main = CPipeConnection::Connect(kMainPipeName, PipeMode::Message, kReadTimeoutMs);
    if (!main)
        return nullptr;
    // The spare byte lets an overlong reply show up as a larger size instead of being cut to the
    // expected one.
    std::uint8_t reply[kRegistrationReplySize + 1];
    auto n = main->Read(reply, sizeof reply, kReadTimeoutMs);
    auto registration = n > 0 ? ParseRegistrationReply(reply, static_cast<size_t>(n)) : std::nullopt;
    if (!registration || registration->version != kProtocolVersion)
        return nullptr;
    client->m_id = registration->clientId;
    PipeMode mode = plainTransport ? PipeMode::Byte : PipeMode::Message;
    client->m_requests = CPipeConnection::Connect(MakeClientPipeName(client->m_id, 0), mode, 1000);
    client->m_events = CPipeConnection::Connect(MakeClientPipeName(client->m_id, 1), mode, 1000);
    if (!client->m_requests || !client->m_events)
        return nullptr;
    return client;
}

std::optional<CProtocolBuffer> CServiceTestClient::Transact(const CProtocolBuffer& request)
{
    return TransactRaw(request.Bytes());
}

std::optional<CProtocolBuffer> CServiceTestClient::TransactRaw(const std::vector<std::uint8_t>& bytes)
{
    if (!m_requests->Write(bytes.data(), bytes.size()))
        return std::nullopt;
    std::vector<std::uint8_t> reply(kMaxRequestSize);
    if (!m_plain) {
        auto n = m_requests->Read(reply.data(), reply.size(), kReadTimeoutMs);
        if (n <= 0)
            return std::nullopt;
        reply.resize(static_cast<size_t>(n));
    } else {
        if (!m_requests->ReadExact(reply.data(), kHeaderSize, kReadTimeoutMs))
            return std::nullopt;
        // The header begins with the total size, header included, low byte first: 0x2C 0x01 gives
        // 300, leaving 300 - kHeaderSize bytes to read. A size below kHeaderSize is refused
        // because the unsigned subtraction would wrap.
        size_t size = reply[0] | (reply[1] << 8);
        if (size < kHeaderSize
            || !m_requests->ReadExact(reply.data() + kHeaderSize, size - kHeaderSize, kReadTimeoutMs))
            return std::nullopt;
        reply.resize(size);
    }
    if (!IsWellFormedReply(reply.data(), reply.size()))
        return std::nullopt;
    return CProtocolBuffer(reply.data(), reply.size());
}

std::optional<SServiceEventRecord> CServiceTestClient::ReadEvent(int timeoutMs, std::vector<std::uint8_t>* raw)
{
    std::uint8_t record[kEventRecordSize + 1];
    size_t size = 0;
    // A message read reports its own length, while a byte stream has no boundaries, so there
    // exactly one record's length is taken.
    if (!m_plain) {
        auto n = m_events->Read(record, sizeof record, timeoutMs);
        if (n <= 0)
            return std::nullopt;
        size = static_cast<size_t>(n);
    } else {
        if (!m_events->ReadExact(record, kEventRecordSize, timeoutMs))
            return std::nullopt;
        size = kEventRecordSize;
    }
    // Copied before decoding, so the caller has the bytes even if Decode rejects them; a failed
    // read leaves raw untouched.
    if (raw)
        raw->assign(record, record + size);
    return SServiceEventRecord::Decode(record, size);
}

} // namespace kavro::servicetest
