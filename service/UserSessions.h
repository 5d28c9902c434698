#pragma once
// The user session the device front end belongs in: the active session at
// the machine's console, as systemd-logind knows it, or, where no logind runs,
// the session of the user running the service.

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kavro::service {

struct SUserSession {
    std::string id; // logind's session id; "self" for the running user's own
    uid_t uid = 0;
    gid_t gid = 0;
    std::string userName;
    std::string home;
    std::string shell;
    std::string runtimeDirectory; // XDG_RUNTIME_DIR of the session's user
    std::string display; // X11 display, e.g. ":0"; may be empty
    std::string waylandDisplay; // may be empty
};

class ISessionSource {
public:
    virtual ~ISessionSource() = default;
    // The session a front end belongs in now; nullopt when none is active.
    virtual std::optional<SUserSession> ActiveSession() = 0;
    // A descriptor that becomes readable when sessions change (a log-in, a
    // switch of the active session), or -1; AcknowledgeChange empties it.
    virtual int ChangeFd() { return -1; }
    virtual void AcknowledgeChange() { }
};

// The account details of uid (name, home, shell, primary group); false when
// the user is unknown.
bool FillAccount(SUserSession& session, uid_t uid);

// Every group of the user (the primary one included); false when the system cannot say.
bool GroupListOf(const std::string& userName, gid_t primaryGroup, std::vector<gid_t>& groups);

// logind where the machine runs systemd, else the running user's own session.
std::unique_ptr<ISessionSource> MakeSessionSource();

} // namespace kavro::service
