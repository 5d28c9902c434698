#pragma once
// The terminal-services functions, bound at run time because the programs
// also run where the library is absent: the device-service connection asks
// for its session's connect state to drop device events while the session is
// switched away. Each of the six entry points is optional; a missing library
// or function makes every query answer 0 (the caller then treats the session
// as active).

#include <cstdint>
#include <string>

class CWtsApiBinding {
public:
    // Connect states of WTSConnectState.
    enum : int { WTSActive = 0, WTSConnected = 1, WTSDisconnected = 4 };
    enum : int { WTSConnectState = 8 }; // the information class asked for

    using RegisterSessionNotificationFn = int (*)(std::uint32_t window, std::uint32_t flags);
    using UnRegisterSessionNotificationFn = int (*)(std::uint32_t window);
    using QuerySessionInformationFn
        = int (*)(void* server, std::uint32_t sessionId, int infoClass, void** buffer, std::uint32_t* bytes);
    using QueryUserTokenFn = int (*)(std::uint32_t sessionId, void** token);
    using EnumerateSessionsFn
        = int (*)(void* server, std::uint32_t reserved, std::uint32_t version, void** sessions, std::uint32_t* count);
    using FreeMemoryFn = void (*)(void* memory);

    // libraryName: the file dlopen is given ("libwtsapi32.so" by default).
    explicit CWtsApiBinding(std::string libraryName = "libwtsapi32.so")
        : m_libraryName(std::move(libraryName))
    {
    }
    ~CWtsApiBinding() { Unload(); }
    CWtsApiBinding(const CWtsApiBinding&) = delete;
    CWtsApiBinding& operator=(const CWtsApiBinding&) = delete;

    // Binds once; tried again only after Unload.
    void Load();
    void Unload();
    bool IsLoaded() const { return m_loaded; }
    bool HasLibrary() const { return m_module != nullptr; }

    // Forwards to the bound function; 0 when it is absent.
    int QuerySessionInformation(
        void* server, std::uint32_t sessionId, int infoClass, void** buffer, std::uint32_t* bytes);
    void FreeMemory(void* memory);

    // True unless the query succeeds and reports a state other than active or
    // connected.
    bool IsSessionActive(std::uint32_t sessionId);

private:
    std::string m_libraryName;
    bool m_loaded = false;
    void* m_module = nullptr;
    RegisterSessionNotificationFn m_registerSessionNotification = nullptr;
    UnRegisterSessionNotificationFn m_unRegisterSessionNotification = nullptr;
    QuerySessionInformationFn m_querySessionInformation = nullptr;
    QueryUserTokenFn m_queryUserToken = nullptr;
    EnumerateSessionsFn m_enumerateSessions = nullptr;
    FreeMemoryFn m_freeMemory = nullptr;
};
