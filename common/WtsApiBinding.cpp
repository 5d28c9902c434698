#include "common/WtsApiBinding.h"

#include <cstdlib>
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
    m_sessionIsActive = LookupWtsEntry<SessionIsActiveFn>(m_module, "sd_session_is_active");
    // The session a process belongs to does not change: it is asked once.
    if (auto pidGetSession = LookupWtsEntry<PidGetSessionFn>(m_module, "sd_pid_get_session")) {
        char* session = nullptr;
        if (pidGetSession(0, &session) >= 0 && session)
            m_session = session;
        std::free(session);
    }
}

void CWtsApiBinding::Unload()
{
    if (m_module)
        ::dlclose(m_module);
    m_module = nullptr;
    m_loaded = false;
    m_session.clear();
    m_sessionIsActive = nullptr;
}

bool CWtsApiBinding::IsSessionActive()
{
    Load();
    if (!m_sessionIsActive || m_session.empty())
        return true;
    // Negative: logind cannot tell (the session just ended, no logind): active.
    return m_sessionIsActive(m_session.c_str()) != 0;
}
