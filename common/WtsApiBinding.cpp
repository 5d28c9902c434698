#include "common/WtsApiBinding.h"

#include <cstring>
#include <dlfcn.h>

namespace {

template <typename Fn> Fn LookupWtsEntry(void* module, const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(module, name));
}

} // namespace

void CWtsApiBinding::Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_module = ::dlopen(m_libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module)
        return;
    m_registerSessionNotification
        = LookupWtsEntry<RegisterSessionNotificationFn>(m_module, "WTSRegisterSessionNotification");
    m_unRegisterSessionNotification
        = LookupWtsEntry<UnRegisterSessionNotificationFn>(m_module, "WTSUnRegisterSessionNotification");
    m_querySessionInformation = LookupWtsEntry<QuerySessionInformationFn>(m_module, "WTSQuerySessionInformation");
    m_queryUserToken = LookupWtsEntry<QueryUserTokenFn>(m_module, "WTSQueryUserToken");
    m_enumerateSessions = LookupWtsEntry<EnumerateSessionsFn>(m_module, "WTSEnumerateSessionsW");
    m_freeMemory = LookupWtsEntry<FreeMemoryFn>(m_module, "WTSFreeMemory");
}

void CWtsApiBinding::Unload()
{
    if (m_module)
        ::dlclose(m_module);
    m_module = nullptr;
    m_loaded = false;
    m_registerSessionNotification = nullptr;
    m_unRegisterSessionNotification = nullptr;
    m_querySessionInformation = nullptr;
    m_queryUserToken = nullptr;
    m_enumerateSessions = nullptr;
    m_freeMemory = nullptr;
}

int CWtsApiBinding::QuerySessionInformation(
    void* server, std::uint32_t sessionId, int infoClass, void** buffer, std::uint32_t* bytes)
{
    Load();
    return m_querySessionInformation ? m_querySessionInformation(server, sessionId, infoClass, buffer, bytes) : 0;
}

void CWtsApiBinding::FreeMemory(void* memory)
{
    if (m_freeMemory && memory)
        m_freeMemory(memory);
}

bool CWtsApiBinding::IsSessionActive(std::uint32_t sessionId)
{
    void* buffer = nullptr;
    std::uint32_t bytes = 0;
    if (!QuerySessionInformation(nullptr, sessionId, WTSConnectState, &buffer, &bytes))
        return true;
    bool active = true;
    // The state is one int; a shorter answer says nothing.
    if (buffer && bytes >= sizeof(int)) {
        int state = 0;
        std::memcpy(&state, buffer, sizeof state);
        active = state == WTSActive || state == WTSConnected;
    }
    FreeMemory(buffer);
    return active;
}
