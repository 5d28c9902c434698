#pragma once
// Hosting a meeting on this computer: the meeting server program (Rellium,
// "Board Options" "LocalServerProgram", else beside this program) is started
// as a child with an argument vector, and the two exchange their start-up data
// through the user's shared block "KavroDaxoServerDataExchangeFileMap" (1018
// bytes): this side writes the magic, 100, the port ("LocalServerPort") and
// the "LSJL" value; the server sets ready, or failed with a message.
// The server listens on loopback unless the person let the network in
// ("LocalServerOpen"); it takes one meeting, only from the connection that
// brings it the secret this starter handed it on its standard input (never
// on the command line, which anyone on the computer may list), ends itself
// once that meeting has ended, and the starter stops it when it goes.

#include "capture/meetings/MeetingSettings.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavro {
class CProcess;
}

namespace kavro::meetings {

inline constexpr const char* kLocalServerBlockName = "KavroDaxoServerDataExchangeFileMap";

struct SLocalServerBlock {
    static constexpr size_t kSize = 1018;
    static constexpr std::uint32_t kMagic = 0x0A5C0171;
    static constexpr size_t kMagicAt = 0, kVersionAt = 4, kPortAt = 8, kLsjlAt = 10, kReadyAt = 12, kFailedAt = 14,
                            kHasMessageAt = 16, kMessageAt = 18, kMessageSize = 1000;
};

class CLocalServerStarter {
public:
    // Waits for ready() (polled every 500 ms, at most 30 s, while the user
    // may cancel); true when it became true.
    using Waiter = std::function<bool(const std::function<bool()>& ready)>;

    explicit CLocalServerStarter(IMeetingSettings* settings);
    ~CLocalServerStarter();
    CLocalServerStarter(const CLocalServerStarter&) = delete;
    CLocalServerStarter& operator=(const CLocalServerStarter&) = delete;

    void SetWaiter(Waiter waiter) { m_waiter = std::move(waiter); }
    const Waiter& GetWaiter() const { return m_waiter; }
    // The address the server takes meetings on, when set: tests keep to
    // loopback whatever the settings say.
    void SetBindAddress(std::string address) { m_bind = std::move(address); }
    // The address from the settings: every address only when the person let
    // the network in.
    std::string BindAddress() const;

    // Starts the server and waits for it; false with the reason in error. A server started
    // for its meeting ends with it; one started for the archive only (endWithMeeting false)
    // serves until it is stopped.
    bool Start(std::u16string& error, bool endWithMeeting = true);
    // Whether a server already takes connections on this computer's port (the one a meeting
    // hosted here started, say).
    static bool IsServing(int port);

    std::filesystem::path ProgramPath() const;
    // The server started last, and the secret its owner sends it (190) before hosting there.
    int ServerProcessId() const { return m_serverPid; }
    const std::vector<std::uint8_t>& OwnerSecret() const { return m_ownerSecret; }
    bool ServerRunning();
    // Gives the server up to graceMs to end by itself (it does once its meeting
    // has ended), then ends it; the child is reaped either way.
    void Stop(int graceMs = 2000);
    // The server's message after leading line breaks, cut at its end or at the
    // block's end.
    static std::u16string ServerMessage(const std::uint8_t* block);

private:
    IMeetingSettings* m_settings;
    Waiter m_waiter;
    std::string m_bind;
    std::unique_ptr<CProcess> m_server;
    int m_serverPid = 0;
    std::vector<std::uint8_t> m_ownerSecret;
};

} // namespace kavro::meetings
