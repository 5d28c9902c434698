#pragma once
// CProxySearch: finding the proxy of a meeting connection the automatic ways, away from the
// user-interface thread: a configuration script found on the local network or the environment's
// proxy (automatic detection), then the script the person named. Fetching and running a script
// takes seconds; the connection waits for the answer without holding up the program, and ending
// the connection ends the search.

#include "capture/meetings/ProxyScript.h"
#include "platform/system/BackgroundCall.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kavro::meetings {

struct SProxySearchRequest {
    bool detect = false; // the script automatic detection names, else the environment
    std::string detectedScriptUrl; // where automatic detection looks; empty when nowhere
    std::string scriptUrl; // the person's script; empty when none
    std::string serverHost;
    SProxyScriptRun run;
};

class CProxySearch {
public:
    using Post = CBackgroundCall<std::optional<SFoundProxy>>::Post;
    using Done = std::function<void(std::optional<SFoundProxy>)>;

    // post hands a call to the owner's thread (and drops it when the owner is gone).
    explicit CProxySearch(Post post)
        : m_call(std::move(post))
    {
    }

    // Starts a search (cancelling one under way); done runs later on the owner's thread. A
    // cancel, or the search's end, ends the fetch and the script at once.
    void Start(SProxySearchRequest request, Done done)
    {
        m_call.Start([request = std::move(request)](const CHelperCancel& cancel) { return Find(request, &cancel); },
            std::move(done));
    }
    void Cancel() { m_call.Cancel(); }
    bool IsSearching() const { return m_call.IsRunning(); }

    // The search itself, blocking: the proxy found, or nullopt for a direct connection.
    static std::optional<SFoundProxy> Find(const SProxySearchRequest& request, const CHelperCancel* cancel);

private:
    CBackgroundCall<std::optional<SFoundProxy>> m_call;
};

} // namespace kavro::meetings
