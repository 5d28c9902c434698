#pragma once
// Inter-application messaging: each running suite program publishes its main
// window in a 32-byte named mapping "KavroInterAppCommMemMap_103_<app id>",
// and commands travel as the registered window message "KavroInterAppCommMsg"
// (command in the high word of wParam, a 16-bit argument in the low word, a
// 32-bit value in lParam), posted to the window found there. The mapping is
// the user's only, and the message goes through the session's message
// endpoints, so only the user's own programs can publish or be reached.

#include "common/WindowHandle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kavro {
class CSharedMemory;
}

// Application ids.
enum : std::int32_t {
    kAppQuosta = 0,
    kAppToolPalette = 1,
    kAppOstrel = 2,
    kAppTavrin = 3,
    kAppPelsor = 4,
    kAppMervane = 5,
    kAppHollin = 6,
    kAppNone = 7,
};

inline constexpr std::int32_t kInterAppProtocol = 103;
inline constexpr std::int32_t kInterAppOlderProtocol = 102;

// Commands in the high word of wParam.
enum : std::uint32_t {
    kCmdCloseOlderCompanion = 0x1207,
    kCmdAppendPage = 0x120B,
    kCmdTurnPage = 0x120D,
    kCmdStartedNotice = 0x120F,
    kCmdOpenDeviceSettings = 0x1212,
    kCmdDeviceHandOver = 0x1213,
    kCmdMainFrameNotice = 0x1214,
    kCmdPageNotice = 0x1219,
    kCmdDeviceButton = 0x121D,
};

constexpr std::uint32_t MakeInterAppWParam(std::uint32_t command, std::uint32_t argument)
{
    return (command << 16) | (argument & 0xFFFF);
}

// `SInterAppMapBlock`: u32 magic, u32 version, u32 main window, 20 zero bytes.
struct SInterAppMapBlock {
    static constexpr std::uint32_t kMagic = 0x43587201;
    static constexpr std::uint32_t kVersion = 1;
    static constexpr size_t kSize = 32;

    std::uint32_t magic = kMagic;
    std::uint32_t version = kVersion;
    HWND window = 0;

    std::array<std::uint8_t, kSize> Encode() const;
    // The block's fields, or nullopt when fewer than kSize bytes or the magic
    // or version differ.
    static std::optional<SInterAppMapBlock> Decode(const std::uint8_t* bytes, size_t size);
};

// "KavroInterAppCommMemMap_%d_%d" with the protocol and the id; protocol 102
// gives the older form "KavroInterAppCommMemMap%d", -1 the current protocol.
std::u16string InterAppMappingName(std::int32_t appId, std::int32_t protocol);
// The short name that tags an application's timing-log entries.
const char* InterAppShortName(std::int32_t appId);

class CInterAppComm {
public:
    static CInterAppComm& Instance();
    ~CInterAppComm();

    // Publishes this program under appId. False when published now or when
    // this object already holds a publication; true when the publication
    // exists already (another copy runs) or cannot be made.
    bool Register(std::int32_t appId);
    // Writes the main window into this program's block (nothing when not published).
    void SetWindow(HWND window);
    // Withdraws the publication.
    void Unregister();
    // Posts the inter-application message to the program's main window;
    // false when it is not published.
    bool PostToApp(std::int32_t appId, std::uint32_t wParam, std::int32_t lParam);

    std::int32_t AppId() const { return m_appId; }
    bool IsPublished() const { return m_mapping != nullptr; }

private:
    CInterAppComm() = default;
    std::int32_t m_appId = kAppNone;
    std::unique_ptr<kavro::CSharedMemory> m_mapping;
};

// The main window a program published, or 0.
HWND FindAppWindow(std::int32_t appId, std::int32_t protocol = -1);
// The session-wide number of "KavroInterAppCommMsg"; 0 when it cannot be registered.
std::uint32_t GetInterAppMessage();
