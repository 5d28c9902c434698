/*
 * Wakes a waiting test through inotify. The constructor sets the watches before the condition is
 * first tested, so a change that comes between a test and the poll stays queued and ends that poll
 * at once.
 */
#include "FolderWatch.h"

#include <chrono>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kavro::servicetest {

CFolderWatch::CFolderWatch(const std::vector<std::filesystem::path>& folders)
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (m_fd >= 0)
            ::inotify_add_watch(
                m_fd, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_ATTRIB);
    }
}

CFolderWatch::~CFolderWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CFolderWatch::WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        // Without an inotify descriptor the condition gets a single look, with no waiting.
        if (left <= 0 || m_fd < 0)
            return false;
        pollfd change { m_fd, POLLIN, 0 };
        if (::poll(&change, 1, static_cast<int>(left)) > 0) {
            alignas(inotify_event) char events[4096];
            // What changed does not matter, but the queue must be emptied, or the next poll would
            // return at once for old events.
            while (::read(m_fd, events, sizeof events) > 0) { }
        }
    }
}

} // namespace kavro::servicetest
