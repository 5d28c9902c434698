// The login manager's library for the tests: this process belongs to session
// "c7", whose state KAVRO_TEST_SESSION_STATE names ("active" when unset,
// "online" when switched away, "gone" when logind no longer knows it).
#include <cstdlib>
#include <cstring>

extern "C" int sd_pid_get_session(int, char** session)
{
    *session = ::strdup("c7");
    return 0;
}

extern "C" int sd_session_is_active(const char* session)
{
    if (std::strcmp(session, "c7") != 0)
        return -2;
    const char* state = std::getenv("KAVRO_TEST_SESSION_STATE");
    if (!state || std::strcmp(state, "active") == 0)
        return 1;
    return std::strcmp(state, "gone") == 0 ? -2 : 0;
}
