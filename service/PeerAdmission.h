#pragma once
// Who the device service serves when systemd runs it for the whole machine:
// root, the service's own user, members of the suite's group and users with
// an active local session at the machine. Guests and peers in a remote
// session are never served, whatever else holds for them. Run by a user, the
// service serves that user alone (the pipes' own rule); this class is not used.

#include "platform/system/NamedPipe.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace kavro::service {

// The group "-install" creates; its members may use the service from anywhere
// but a remote session.
inline constexpr const char* kSuiteGroupName = "kavro";

// What the machine knows about a peer; tests put in their own answers.
class IPeerFacts {
public:
    virtual ~IPeerFacts() = default;
    // A guest account (a display manager's passwordless guest).
    virtual bool IsGuest(uid_t uid) = 0;
    // The peer process belongs to a session logged in from elsewhere.
    virtual bool IsInRemoteSession(pid_t pid) = 0;
    // The user has an active session at one of the machine's seats.
    virtual bool HasActiveLocalSession(uid_t uid) = 0;
    virtual bool IsInSuiteGroup(uid_t uid) = 0;
};

class CPeerAdmission {
public:
    CPeerAdmission(uid_t serviceUser, std::shared_ptr<IPeerFacts> facts);

    bool Admits(const SPeerCredentials& peer) const;

private:
    uid_t m_serviceUser;
    std::shared_ptr<IPeerFacts> m_facts;
};

// systemd-logind's sessions and the account database.
std::shared_ptr<IPeerFacts> MakeSystemPeerFacts();

} // namespace kavro::service
