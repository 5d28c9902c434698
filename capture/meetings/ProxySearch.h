#pragma once
// CProxySearch: finding the proxy of a meeting connection the automatic ways, away from the
// user-interface thread: a configuration script found on the local network or the environment's
// proxy (automatic detection), then the script the person named. Fetching and running a script
// takes seconds; the connection waits for the answer without holding up the program, and ending
// the connection ends the search.

#include "capture/meetings/ProxyScript.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kavro::meetings {

struct SProxySearchRequest {
    bool detect = false; // a script at the computer's own domain, else the environment
    std::string scriptUrl; // the person's script; empty when none
    std::string serverHost;
    SProxyScriptRun run;
};

class CProxySearch {
public:
    // post hands a call to the owner's thread (and drops it when the owner is gone).
    using Post = std::function<void(std::function<void()>)>;
    using Done = std::function<void(std::optional<SFoundProxy>)>;

    explicit CProxySearch(Post post);
    // Cancels a search under way; its answer never arrives.
    ~CProxySearch();
    CProxySearch(const CProxySearch&) = delete;
    CProxySearch& operator=(const CProxySearch&) = delete;

    // Starts a search (cancelling one under way); done runs later on the owner's thread.
    void Start(SProxySearchRequest request, Done done);
    void Cancel();
    bool IsSearching() const { return m_current != nullptr; }

    // The search itself, blocking: the proxy found, or nullopt for a direct connection.
    static std::optional<SFoundProxy> Find(const SProxySearchRequest& request, const CHelperCancel* cancel);

private:
    struct SShared;
    Post m_post;
    std::shared_ptr<SShared> m_current;
};

} // namespace kavro::meetings
