#include "capture/meetings/ProxySearch.h"

#include <QHostInfo>
#include <QThreadPool>

#include <mutex>

namespace kavro::meetings {

// What the search thread and the owner share: the way back, taken away under the lock when the
// search is cancelled, so no call is posted to an owner that has moved on.
struct CProxySearch::SShared {
    std::mutex mutex;
    Post post;
    CHelperCancel cancel;
};

CProxySearch::CProxySearch(Post post)
    : m_post(std::move(post))
{
}

CProxySearch::~CProxySearch() { Cancel(); }

void CProxySearch::Cancel()
{
    if (!m_current)
        return;
    {
        std::lock_guard lock(m_current->mutex);
        m_current->post = nullptr;
    }
    m_current->cancel.Cancel();
    m_current.reset();
}

void CProxySearch::Start(SProxySearchRequest request, Done done)
{
    Cancel();
    auto shared = std::make_shared<SShared>();
    shared->post = m_post;
    m_current = shared;
    QThreadPool::globalInstance()->start([shared, request = std::move(request), done = std::move(done)] {
        std::optional<SFoundProxy> found = Find(request, &shared->cancel);
        std::lock_guard lock(shared->mutex);
        if (!shared->post)
            return;
        shared->post([shared, found, done] {
            // A cancel may come after the post and before this runs.
            if (!shared->cancel.IsCancelled())
                done(found);
        });
    });
}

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
