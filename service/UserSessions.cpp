/*
 * Finds out whose desktop session the front end belongs in and collects that user's account
 * details. MakeSessionSource picks the source once: logind's view of the console seat, or the
 * running user's own environment. Both sources fill an SUserSession through FillAccount and then
 * add the runtime directory and displays, and both give nullopt when the account cannot be read.
 * GroupListOf stands apart and serves callers that need the user's group ids.
 */
#include "service/UserSessions.h"

#include "service/ServiceInstaller.h"

#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#if KAVRO_HAVE_SD_LOGIN
#include <systemd/sd-login.h>
#endif

namespace kavro::service {

namespace {

    // getenv gives null for an unset name, and a std::string must not be built from null.
    std::string EnvironmentOrEmpty(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

    // The running user's own session: its display from the environment.
    class CCurrentUserSession : public ISessionSource {
    public:
        std::optional<SUserSession> ActiveSession() override
        {
            SUserSession session;
            session.id = "self";
            if (!FillAccount(session, ::getuid()))
                return std::nullopt;
            session.runtimeDirectory = EnvironmentOrEmpty("XDG_RUNTIME_DIR");
            session.display = EnvironmentOrEmpty("DISPLAY");
            session.waylandDisplay = EnvironmentOrEmpty("WAYLAND_DISPLAY");
            return session;
        }
    };

#if KAVRO_HAVE_SD_LOGIN
    // The active session of the console seat, when it is a local user's
    // graphical session (no greeter, no lock screen, no remote login).
    class CLogindSessions : public ISessionSource {
    public:
        CLogindSessions()
        {
            // Without a monitor ChangeFd gives -1 and no changes are announced, but ActiveSession
            // still works because it asks logind directly.
            if (sd_login_monitor_new("session", &m_monitor) < 0)
                m_monitor = nullptr;
        }
        ~CLogindSessions() override
        {
            if (m_monitor)
                sd_login_monitor_unref(m_monitor);
        }
        int ChangeFd() override { return m_monitor ? sd_login_monitor_get_fd(m_monitor) : -1; }
        void AcknowledgeChange() override
        {
            // Until the monitor is flushed its descriptor stays readable, and a poll loop on it
            // would wake again and again.
            if (m_monitor)
                sd_login_monitor_flush(m_monitor);
        }

        std::optional<SUserSession> ActiveSession() override
        {
            char* id = nullptr;
            uid_t uid = 0;
            // sd-login allocates the strings it returns and the caller frees them; each is copied
            // into the session first.
            if (sd_seat_get_active("seat0", &id, &uid) < 0 || !id)
                return std::nullopt;
            SUserSession session;
            session.id = id;
            std::free(id);
            char* value = nullptr;
            // The call gives a negative value on error, so comparing with 0 refuses a session
            // whose origin is unknown as well as a remote one.
            bool usable = sd_session_is_remote(session.id.c_str()) == 0;
            if (sd_session_get_class(session.id.c_str(), &value) >= 0 && value) {
                usable = usable && std::string(value) == "user";
                std::free(value);
            }
            if (!usable || !FillAccount(session, uid))
                return std::nullopt;
            // Built from the uid, since this process's own environment describes the service and
            // not the session's user: uid 1000 gives "/run/user/1000".
            session.runtimeDirectory = "/run/user/" + std::to_string(uid);
            if (sd_session_get_display(session.id.c_str(), &value) >= 0 && value) {
                session.display = value;
                std::free(value);
            }
            if (sd_session_get_type(session.id.c_str(), &value) >= 0 && value) {
                // logind tells the session's type but not the name of the compositor's socket, so
                // the customary first name is used.
                if (std::string(value) == "wayland")
                    session.waylandDisplay = "wayland-0";
                std::free(value);
            }
            return session;
        }

    private:
        sd_login_monitor* m_monitor = nullptr;
    };
#endif

} // namespace

// On failure the session is left untouched; on success the id, runtime directory and displays are
// still the caller's to fill.
bool FillAccount(SUserSession& session, uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // An unknown uid is not an error to getpwuid_r: it returns 0 and leaves found null, so both
    // are tested. The strings in entry point into buffer and have to be copied before it goes.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    session.uid = uid;
    session.gid = entry.pw_gid;
    session.userName = entry.pw_name;
    session.home = entry.pw_dir;
    session.shell = entry.pw_shell && *entry.pw_shell ? entry.pw_shell : "/bin/sh";
    return true;
}

bool GroupListOf(const std::string& userName, gid_t primaryGroup, std::vector<gid_t>& groups)
{
    groups.resize(64);
    int count = static_cast<int>(groups.size());
    // When the list is too small the call fails and puts the needed number in count. A user in 70
    // groups fails at 64, the list grows to 70 and the second call fills it.
    if (::getgrouplist(userName.c_str(), primaryGroup, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(userName.c_str(), primaryGroup, groups.data(), &count) < 0)
            return false;
    }
    // Cuts off the unused entries, which would otherwise read as group 0.
    groups.resize(static_cast<size_t>(count));
    return true;
}

std::unique_ptr<ISessionSource> MakeSessionSource()
{
#if KAVRO_HAVE_SD_LOGIN
    if (CServiceInstaller::IsSystemdRunning())
        return std::make_unique<CLogindSessions>();
#endif
    return std::make_unique<CCurrentUserSession>();
}

} // namespace kavro::service
