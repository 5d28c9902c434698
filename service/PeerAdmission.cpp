/*
 * Decides from a peer's user and process ids whether it is served, and gathers the facts for that.
 * Admits puts its questions to an IPeerFacts in a fixed order, refusals before grants. The system
 * implementation answers from the account and group databases and, where sd-login is built in,
 * from logind. Without sd-login both session questions answer false, so apart from root and the
 * service's user only group members can get in.
 */
#include "service/PeerAdmission.h"

#include "service/UserSessions.h"

#include <algorithm>
#include <cstdlib>
#include <grp.h>
#include <string_view>
#include <vector>

#if KAVRO_HAVE_SD_LOGIN
#include <systemd/sd-login.h>
#endif

namespace kavro::service {

CPeerAdmission::CPeerAdmission(uid_t serviceUser, std::shared_ptr<IPeerFacts> facts)
    : m_serviceUser(serviceUser)
    , m_facts(std::move(facts))
{
}

bool CPeerAdmission::Admits(const SPeerCredentials& peer) const
{
    // Answered before any fact is asked for, so a failed lookup cannot shut these two out.
    if (peer.uid == 0 || peer.uid == m_serviceUser)
        return true;
    // Comes before the grants, so a group member in a remote session is still refused. With no
    // facts at all everybody else is refused.
    if (!m_facts || m_facts->IsGuest(peer.uid) || m_facts->IsInRemoteSession(peer.pid))
        return false;
    return m_facts->IsInSuiteGroup(peer.uid) || m_facts->HasActiveLocalSession(peer.uid);
}

namespace {

    class CSystemPeerFacts : public IPeerFacts {
    public:
        bool IsGuest(uid_t uid) override
        {
            // Display managers name their guest accounts "guest" or "guest-XXXXXX".
            SUserSession account;
            if (!FillAccount(account, uid))
                return true; // an account nobody knows is nobody to serve
            std::string_view name = account.userName;
            // The hyphen matters: "guest-a1" is a guest, "guests" is an ordinary account.
            return name == "guest" || name.substr(0, 6) == "guest-";
        }

        bool IsInRemoteSession(pid_t pid) override
        {
#if KAVRO_HAVE_SD_LOGIN
            char* session = nullptr;
            if (sd_pid_get_session(pid, &session) < 0 || !session)
                return false; // not in a session: a user service or a system program
            // A negative result is an error and counts as remote, so doubt leads to refusal.
            bool remote = sd_session_is_remote(session) != 0;
            std::free(session);
            return remote;
#else
            (void)pid;
            return false;
#endif
        }

        bool HasActiveLocalSession(uid_t uid) override
        {
#if KAVRO_HAVE_SD_LOGIN
            char** sessions = nullptr;
            // The 1 asks for active sessions only. On an error count is negative, the loop is
            // skipped and the answer is false.
            int count = sd_uid_get_sessions(uid, 1, &sessions);
            bool found = false;
            for (int i = 0; i < count; ++i) {
                char* type = nullptr;
                // Other classes, such as a display manager's greeter, do not count as the user
                // being there.
                bool user = sd_session_get_class(sessions[i], &type) >= 0 && type && std::string_view(type) == "user";
                std::free(type);
                // Errors are negative and fail both tests, so only a session known to be local and
                // active counts.
                if (user && sd_session_is_remote(sessions[i]) == 0 && sd_session_is_active(sessions[i]) > 0)
                    found = true;
                // The array and each string in it are ours to free, which is why the loop runs on
                // after a match.
                std::free(sessions[i]);
            }
            std::free(sessions);
            return found;
#else
            (void)uid;
            return false;
#endif
        }

        bool IsInSuiteGroup(uid_t uid) override
        {
            std::vector<char> buffer(16384);
            group entry {};
            group* suite = nullptr;
            SUserSession account;
            std::vector<gid_t> groups;
            // A missing group is reported as success with a null result, so both are tested. Any
            // failed lookup means "not a member".
            if (::getgrnam_r(kSuiteGroupName, &entry, buffer.data(), buffer.size(), &suite) != 0 || !suite
                || !FillAccount(account, uid) || !GroupListOf(account.userName, account.gid, groups))
                return false;
            return std::find(groups.begin(), groups.end(), suite->gr_gid) != groups.end();
        }
    };

} // namespace

std::shared_ptr<IPeerFacts> MakeSystemPeerFacts() { return std::make_shared<CSystemPeerFacts>(); }

} // namespace kavro::service
