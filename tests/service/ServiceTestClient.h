#pragma once
// A client of the device service for tests and benchmarks: a running Zentor in
// temporary folders, and a client that registers, sends requests and reads
// event records over the real pipes.

#include "common/protocol/ProtocolBuffer.h"
#include "common/protocol/ServiceEventRecord.h"
#include "platform/system/NamedPipe.h"
#include "platform/system/Process.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavro::servicetest {

// A temporary folder for pipes, objects, registry and the pen control socket,
// set in this process's environment so the test's own clients find the pipes.
class CServiceSandbox {
public:
    CServiceSandbox();
    ~CServiceSandbox();
    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path PenControlSocket() const { return m_root / "pen.sock"; }
    std::vector<std::pair<std::string, std::string>> Environment() const;

private:
    std::filesystem::path m_root;
};

// Zentor started in a sandbox; stopped (and waited for) when destroyed.
class CServiceProcess {
public:
    CServiceProcess(const CServiceSandbox& sandbox, std::vector<std::string> args);
    ~CServiceProcess();
    // True once the main pipe and the pen control socket answer.
    bool WaitReady(int timeoutMs = 10000);
    // "Zentor -stop", then the exit code of the service.
    std::optional<int> StopAndWait(int timeoutMs = 10000);
    // Sends pen script lines to the simulated receiver; true when all were accepted.
    bool Pen(const std::string& lines);
    CProcess* Process() { return m_process.get(); }

private:
    const CServiceSandbox& m_sandbox;
    std::unique_ptr<CProcess> m_process;
};

std::filesystem::path ServiceProgram();

class CServiceTestClient {
public:
    static constexpr int kReadTimeoutMs = 5000;

    // Registers and opens both pipes; null on failure.
    static std::unique_ptr<CServiceTestClient> Connect(bool plainTransport);

    std::uint32_t Id() const { return m_id; }
    // Sends a request and reads its reply; nullopt when the transaction fails.
    std::optional<protocol::CProtocolBuffer> Transact(const protocol::CProtocolBuffer& request);
    std::optional<protocol::CProtocolBuffer> TransactRaw(const std::vector<std::uint8_t>& bytes);
    std::optional<protocol::SServiceEventRecord> ReadEvent(
        int timeoutMs = kReadTimeoutMs, std::vector<std::uint8_t>* raw = nullptr);
    CPipeConnection& EventPipe() { return *m_events; }

private:
    std::uint32_t m_id = 0;
    bool m_plain = false;
    std::unique_ptr<CPipeConnection> m_requests;
    std::unique_ptr<CPipeConnection> m_events;
};

} // namespace kavro::servicetest
