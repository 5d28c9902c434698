/*
 * Runs the automatic proxy sources in order and keeps the latest find. A cancel is looked at
 * before each later source, so a stopped search starts no further work.
 */
#include "capture/meetings/ProxySearch.h"

namespace kavro::meetings {

std::optional<SFoundProxy> CProxySearch::Find(const SProxySearchRequest& request, const CHelperCancel* cancel)
{
    std::optional<SFoundProxy> found;
    if (request.detect) {
        if (!request.detectedScriptUrl.empty()) {
            found = FindProxyByScript(request.run, request.detectedScriptUrl, request.serverHost, cancel);
            if (found)
                found->detected = true;
        }
        if (!found && !(cancel && cancel->IsCancelled()))
            found = EnvironmentProxy(request.serverHost);
    }
    // The person's own script has the last word.
    if (!request.scriptUrl.empty() && !(cancel && cancel->IsCancelled())) {
        // If this script finds nothing, the proxy from automatic detection stays.
        if (auto own = FindProxyByScript(request.run, request.scriptUrl, request.serverHost, cancel))
            found = own;
    }
    return found;
}

} // namespace kavro::meetings
