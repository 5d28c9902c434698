#include "service/PeerAdmission.h"

#include <cstdlib>
#include <grp.h>
#include <pwd.h>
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
    if (peer.uid == 0 || peer.uid == m_serviceUser)
        return true;
    if (!m_facts || m_facts->IsGuest(peer.uid) || m_facts->IsInRemoteSession(peer.pid))
        return false;
    return m_facts->IsInSuiteGroup(peer.uid) || m_facts->HasActiveLocalSession(peer.uid);
}

namespace {

    struct SAccount {
        std::string name;
        gid_t gid = 0;
    };

    bool LookUpAccount(uid_t uid, SAccount& account)
    {
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd* found = nullptr;
        if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
            return false;
        account.name = entry.pw_name;
        account.gid = entry.pw_gid;
        return true;
    }

    class CSystemPeerFacts : public IPeerFacts {
    public:
        bool IsGuest(uid_t uid) override
        {
            // Display managers name their guest accounts "guest" or "guest-XXXXXX".
            SAccount account;
            if (!LookUpAccount(uid, account))
                return true; // an account nobody knows is nobody to serve
            std::string_view name = account.name;
            return name == "guest" || name.substr(0, 6) == "guest-";
        }

        bool IsInRemoteSession(pid_t pid) override
        {
#if KAVRO_HAVE_SD_LOGIN
            char* session = nullptr;
            if (sd_pid_get_session(pid, &session) < 0 || !session)
                return false; // not in a session: a user service or a system program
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
            int count = sd_uid_get_sessions(uid, 1, &sessions);
            bool found = false;
            for (int i = 0; i < count; ++i) {
                char* type = nullptr;
                bool user = sd_session_get_class(sessions[i], &type) >= 0 && type && std::string_view(type) == "user";
                std::free(type);
                if (user && sd_session_is_remote(sessions[i]) == 0 && sd_session_is_active(sessions[i]) > 0)
                    found = true;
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
            SAccount account;
            if (::getgrnam_r(kSuiteGroupName, &entry, buffer.data(), buffer.size(), &suite) != 0 || !suite
                || !LookUpAccount(uid, account))
                return false;
            const gid_t suiteGroup = suite->gr_gid;
            std::vector<gid_t> groups(64);
            int count = static_cast<int>(groups.size());
            if (::getgrouplist(account.name.c_str(), account.gid, groups.data(), &count) < 0) {
                groups.resize(static_cast<size_t>(count));
                if (::getgrouplist(account.name.c_str(), account.gid, groups.data(), &count) < 0)
                    return false;
            }
            for (int i = 0; i < count; ++i)
                if (groups[static_cast<size_t>(i)] == suiteGroup)
                    return true;
            return false;
        }
    };

} // namespace

std::shared_ptr<IPeerFacts> MakeSystemPeerFacts() { return std::make_shared<CSystemPeerFacts>(); }

} // namespace kavro::service
