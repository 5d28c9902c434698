#pragma once
// A named event shared by the processes of one user ("Global\KavroDevice-
// Service-StopEvent", "Global\Tavrin-ReadyEvent"), manual- or auto-reset, in
// place of the kernel's named events. Its state lives in a small file mapped by
// every handle ("<name>.event" in ObjectDirectory(), user-only), guarded by a
// robust process-shared mutex and condition variable. Like the mutex, the event
// exists while a handle to it is open; a file left by a dead process is set up
// afresh by the next creator.

#include <memory>
#include <string_view>

namespace kavro {

class CNamedEvent {
public:
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    // Creates the event or opens the existing one (whose reset mode and state
    // are then kept); alreadyExisted tells which.
    static std::unique_ptr<CNamedEvent> Create(
        std::string_view name, bool manualReset, bool initialState, bool* alreadyExisted = nullptr);
    // Opens an event that some handle holds; null when none does.
    static std::unique_ptr<CNamedEvent> Open(std::string_view name);

    void Set();
    void Reset();
    // True when the event was signalled within timeoutMs (negative: without
    // limit); an auto-reset event is reset by the wait that sees it.
    bool Wait(int timeoutMs = -1);

private:
    struct Shared;
    CNamedEvent(int fd, Shared* shared)
        : m_fd(fd)
        , m_shared(shared)
    {
    }
    static std::unique_ptr<CNamedEvent> Attach(
        std::string_view name, bool create, bool manualReset, bool initialState, bool* alreadyExisted);

    int m_fd;
    Shared* m_shared;
};

} // namespace kavro
