#pragma once
// Keeps the device front end running in the user's session: the service
// starts it when its main loop starts, every 5 seconds when idle and on
// session changes, and this class decides whether a start is due and does it.
//
// As a service it starts the front end in the active console session with
// that user's own rights (user, groups, a fresh environment of the user's),
// never with the service's; run by a user, only in that user's own session.
// The program lies in the service's own folder, fixed when the service was
// installed; run as root, the launcher refuses a program that anybody but
// root could have changed. The system service starts it through systemd-run,
// so that it runs in a unit of its own, outside the service's sandbox.
//
// A front end that ends soon after its start (no display, a broken install)
// is started again only after a pause that doubles each time, up to 5 minutes.
//
// The front end learns that this service started it (kFrontEndServicePidVariable
// holds the service's process id), so it ends with the service instead of
// outliving it; the next service starts a new one.

#include "service/UserSessions.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kavro::service {

class CFrontEndLauncher {
public:
    enum class EResult {
        Started,
        AlreadyRunning,
        NoSession, // nobody is at the console
        NotOwnSession, // not root: another user's session is not ours to start in
        UntrustedProgram, // the program could have been changed by another user
        Failed,
        BackingOff, // the last front end ended soon after its start: not yet again
    };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds kQuickExit { 10 };
    static constexpr std::chrono::seconds kFirstPause { 10 };
    static constexpr std::chrono::seconds kLongestPause { 300 };

    struct SOptions {
        std::filesystem::path program; // empty: "Pelsor" beside the running program
        bool asService = true; // false: an application run by its user
        bool plainTransport = false; // application mode passes "-linux"
        std::filesystem::path systemdRun; // as a service: start through this program (empty: directly)
        Clock clock; // empty: the steady clock
    };

    CFrontEndLauncher(SOptions options, std::unique_ptr<ISessionSource> sessions);
    ~CFrontEndLauncher();

    EResult LaunchFrontEnd();
    ISessionSource& Sessions() { return *m_sessions; }
    // The front end started last, while it runs; 0 otherwise.
    pid_t RunningChild();

    // Whether a process of program name runs as uid (the running tag of the
    // session's front end).
    static bool IsProgramRunningAs(const std::string& name, uid_t uid);

private:
    bool IsRunningIn(const SUserSession& session);
    pid_t Start(const SUserSession& session);
    std::vector<std::string> FrontEndEnvironment(const SUserSession& session) const;
    std::chrono::steady_clock::time_point Now() const;

    SOptions m_options;
    std::unique_ptr<ISessionSource> m_sessions;
    std::map<std::string, pid_t> m_children; // by session id
    std::optional<std::chrono::steady_clock::time_point> m_lastStart;
    bool m_lastStartJudged = true; // whether the last start's front end was found ended
    int m_quickExits = 0; // front ends in a row that ended soon after their start
};

} // namespace kavro::service
