#include "capture/meetings/ProxySearch.h"

#include <QHostInfo>

namespace kavro::meetings {

std::optional<SFoundProxy> CProxySearch::Find(const SProxySearchRequest& request, const CHelperCancel* cancel)
{
    std::optional<SFoundProxy> found;
    if (request.detect) {
        // Only the computer's own domain is asked for a script.
        if (auto url = DetectAutoProxyUrl(QHostInfo::localDomainName().toStdString()))
            found = FindProxyByScript(request.run, *url, request.serverHost, cancel);
        if (!found && !(cancel && cancel->IsCancelled()))
            found = EnvironmentProxy(request.serverHost);
    }
    // The person's own script has the last word.
    if (!request.scriptUrl.empty() && !(cancel && cancel->IsCancelled())) {
        if (auto own = FindProxyByScript(request.run, request.scriptUrl, request.serverHost, cancel))
            found = own;
    }
    return found;
}

} // namespace kavro::meetings
