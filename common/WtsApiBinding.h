#pragma once
// The session state of this process, from the login manager (logind): the
// device-service connection drops device events while the user's session is
// switched away (another user's session in front on the same seat). The
// library is bound at run time, because the programs also run where it is
// absent (containers without systemd); a missing library or function, or a
// process outside any login session, counts as active.

#include <string>

class CWtsApiBinding {
public:
    using PidGetSessionFn = int (*)(int pid, char** session);
    using SessionIsActiveFn = int (*)(const char* session);
    using FreeFn = void (*)(void* memory);

    // libraryName: the file dlopen is given (libsystemd by default).
    explicit CWtsApiBinding(std::string libraryName = "libsystemd.so.0")
        : m_libraryName(std::move(libraryName))
    {
    }
    ~CWtsApiBinding() { Unload(); }
    CWtsApiBinding(const CWtsApiBinding&) = delete;
    CWtsApiBinding& operator=(const CWtsApiBinding&) = delete;

    // Binds once and learns this process's session; tried again only after Unload.
    void Load();
    void Unload();
    bool IsLoaded() const { return m_loaded; }
    bool HasLibrary() const { return m_module != nullptr; }
    // This process's login session; empty outside one or without the library.
    const std::string& Session() const { return m_session; }

    // False only when the login manager reports this process's session as not
    // the one in front.
    bool IsSessionActive();

private:
    std::string m_libraryName;
    bool m_loaded = false;
    void* m_module = nullptr;
    std::string m_session;
    SessionIsActiveFn m_sessionIsActive = nullptr;
};
