/*
 * Publishes a program's main window in a small named shared-memory block and finds the windows
 * that other programs published the same way. Register creates the block, SetWindow rewrites it
 * and Unregister clears and releases it, all through the one CInterAppComm instance. PostToApp
 * looks the target up afresh for each message, so it keeps no window of another program.
 */
#include "common/InterAppComm.h"

#include "common/SystemLog.h"
#include "platform/base/CodePage.h"
#include "platform/base/LittleEndian.h"
#include "platform/system/MessageEndpoint.h"
#include "platform/system/SessionAtoms.h"
#include "platform/system/SharedMemory.h"

#include <cstdio>

namespace {

std::string MappingNameUtf8(std::int32_t appId, std::int32_t protocol)
{
    return kavro::Utf16ToUtf8(InterAppMappingName(appId, protocol));
}

void WriteBlock(kavro::CSharedMemory& mapping, HWND window)
{
    SInterAppMapBlock block;
    block.window = window;
    auto bytes = block.Encode();
    std::copy(bytes.begin(), bytes.end(), mapping.Data());
}

} // namespace

std::array<std::uint8_t, SInterAppMapBlock::kSize> SInterAppMapBlock::Encode() const
{
    // Starting from zeroes keeps bytes 12 to 31 zero, as only the first three fields are written.
    std::array<std::uint8_t, kSize> out {};
    StoreLE32(out.data(), magic);
    StoreLE32(out.data() + 4, version);
    StoreLE32(out.data() + 8, window);
    return out;
}

std::optional<SInterAppMapBlock> SInterAppMapBlock::Decode(const std::uint8_t* bytes, size_t size)
{
    if (!bytes || size < kSize)
        return std::nullopt;
    SInterAppMapBlock block;
    block.magic = LoadLE32(bytes);
    block.version = LoadLE32(bytes + 4);
    block.window = LoadLE32(bytes + 8);
    if (block.magic != kMagic || block.version != kVersion)
        return std::nullopt;
    return block;
}

std::u16string InterAppMappingName(std::int32_t appId, std::int32_t protocol)
{
    char name[100];
    // For id 4, protocols -1 and 103 both give "KavroInterAppCommMemMap_103_4", while 102 gives
    // "KavroInterAppCommMemMap4".
    if (protocol == kInterAppOlderProtocol)
        std::snprintf(name, sizeof name, "KavroInterAppCommMemMap%d", appId);
    else
        std::snprintf(
            name, sizeof name, "KavroInterAppCommMemMap_%d_%d", protocol == -1 ? kInterAppProtocol : protocol, appId);
    return kavro::Utf8ToUtf16(name);
}

const char* InterAppShortName(std::int32_t appId)
{
    static const char* const names[] = { "Quosta", "Palette", "Ostrel", "Tavrin", "Pelsor", "Mervane", "Hollin" };
    return appId >= 0 && appId < 7 ? names[appId] : "Unknown";
}

CInterAppComm& CInterAppComm::Instance()
{
    static CInterAppComm instance;
    return instance;
}

CInterAppComm::~CInterAppComm() = default;

bool CInterAppComm::Register(std::int32_t appId)
{
    if (m_mapping)
        return false;
    bool existed = false;
    auto mapping = kavro::CSharedMemory::Create(MappingNameUtf8(appId, -1), SInterAppMapBlock::kSize, &existed);
    if (!mapping || existed)
        return true; // the handle to another copy's block closes untouched
    m_mapping = std::move(mapping);
    m_appId = appId;
    // The block is valid from here but names no window. Until SetWindow gets a real one,
    // FindAppWindow returns 0, the same answer as for a program that is not published.
    SetWindow(0);
    CSystemLog::Init(CSystemLog::kDefaultSizeKB);
    SystemLogWrite(InterAppShortName(appId), "Started", nullptr, true);
    return false;
}

void CInterAppComm::SetWindow(HWND window)
{
    if (m_mapping)
        WriteBlock(*m_mapping, window);
}

void CInterAppComm::Unregister()
{
    if (!m_mapping)
        return;
    SystemLogWrite(InterAppShortName(m_appId), "Exited", nullptr, true);
    // The window is cleared before the mapping is released, so a process that still has the block
    // open reads 0 rather than a window that is going away.
    WriteBlock(*m_mapping, 0);
    m_mapping.reset();
    m_appId = kAppNone;
}

bool CInterAppComm::PostToApp(std::int32_t appId, std::uint32_t wParam, std::int32_t lParam)
{
    HWND window = FindAppWindow(appId, -1);
    if (!window)
        return false;
    return kavro::PostWindowMessage(window, GetInterAppMessage(), wParam, lParam);
}

HWND FindAppWindow(std::int32_t appId, std::int32_t protocol)
{
    auto mapping = kavro::CSharedMemory::Open(MappingNameUtf8(appId, protocol), SInterAppMapBlock::kSize, false);
    // No block, a block that Decode refuses and a block without a window all come out as 0.
    if (!mapping)
        return 0;
    auto block = SInterAppMapBlock::Decode(mapping->Data(), mapping->Size());
    return block ? block->window : 0;
}

std::uint32_t GetInterAppMessage()
{
    // Registered at the first call and kept for the life of the process, so a 0 from a failed
    // registration is kept too.
    static const std::uint32_t message = kavro::CSessionAtoms::Add(u"KavroInterAppCommMsg");
    return message;
}
