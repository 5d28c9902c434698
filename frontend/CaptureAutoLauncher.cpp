#include "frontend/CaptureAutoLauncher.h"

#include "common/protocol/PenKinds.h"

CaptureAutoLauncher::CaptureAutoLauncher(ICaptureLaunchHost& host, std::uint32_t message)
    : m_host(host)
    , m_message(message)
{
    const std::int64_t now = m_host.TickCount();
    m_lastLookup = now;
    // The first launch is allowed at once.
    m_lastLaunch = now - kFirstLaunchAllowanceMs;
}

bool CaptureAutoLauncher::IsForwarded(std::uint32_t event, const SPenSample& sample)
{
    return event >= kPenDownEvent && event <= kPenUpEvent && kavro::pen::IsCaptureKind(sample.toolId);
}

void CaptureAutoLauncher::OnPenEvent(std::uint32_t event, const SPenSample& sample, bool noPenTargets)
{
    std::lock_guard lock(m_lock);
    HandlePenEvent(event, sample, noPenTargets);
}

void CaptureAutoLauncher::OnPenMessageHandled(std::uint32_t ticket)
{
    std::lock_guard lock(m_lock);
    m_handledTicket = ticket;
}

void CaptureAutoLauncher::SetRoutePortShared(bool shared)
{
    std::lock_guard lock(m_lock);
    m_routePortShared = shared;
}

bool CaptureAutoLauncher::TryRoute(std::uint32_t event, const SPenSample& sample, std::uint32_t lastPostedTicket)
{
    std::unique_lock lock(m_lock, std::try_to_lock);
    // The UI thread is at work here, or has messages of the port still to handle.
    if (!lock.owns_lock() || m_handledTicket == 0 || m_handledTicket != lastPostedTicket)
        return false;
    if (!IsForwarded(event, sample))
        return !m_routePortShared;
    if (!m_captureWindow || !m_ready || !m_queue.empty())
        return false;
    const std::int64_t now = m_host.TickCount();
    if (now - m_lastLookup > kLookupIntervalMs)
        return false;
    // A failed post changes nothing here: the UI thread tries again and finds out why.
    if (!m_host.PostPenMessage(m_captureWindow, m_message, CPenMessageEncoder::EncodeCapture(sample, event)))
        return false;
    m_lastSample = now;
    ++m_routed;
    return true;
}

void CaptureAutoLauncher::HandlePenEvent(std::uint32_t event, const SPenSample& sample, bool noPenTargets)
{
    if (!IsForwarded(event, sample))
        return;
    const std::int64_t now = m_host.TickCount();

    // A window found once is looked up again every second, so a capture
    // program that was restarted is found under its new window.
    if (m_captureWindow && now - m_lastLookup > kLookupIntervalMs) {
        m_captureWindow = 0;
        m_lastLookup = now;
    }
    // A window found is taken at its word until a post to it fails: asking at every sample
    // whether it still exists cost this thread more than the post itself.
    if (!m_captureWindow)
        m_captureWindow = m_host.FindCaptureWindow();

    while (!m_queue.empty() && now - m_queue.front().arrival > kQueueAgeMs) {
        m_queue.pop_front();
        ++m_dropped;
    }

    if (!m_captureWindow && noPenTargets) {
        // Every sample of a burst postpones the launch to one second after the last.
        if (m_armed && now - m_lastSample < kBurstGapMs) {
            m_host.StopTimer(kLaunchTimer);
            m_armed = false;
        }
        if (now - m_lastLaunch >= kRelaunchAfterMs && m_host.IsAutolaunchAllowed()) {
            m_armed = true;
            m_host.StartTimer(kLaunchTimer, kLaunchDelayMs);
        }
    }

    m_lastSample = now;
    const SQueuedPenSample record { now, event, sample };
    if (!m_captureWindow || !m_ready) {
        Enqueue(record);
        return;
    }
    FlushQueue();
    if (Post(record) || m_captureWindow || m_retrying)
        return;
    // The window's program went since the window was found: the sample goes on as one that
    // found no window, or its new window.
    --m_dropped;
    m_retrying = true;
    HandlePenEvent(event, sample, noPenTargets);
    m_retrying = false;
}

bool CaptureAutoLauncher::OnTimer(std::uint32_t id)
{
    std::lock_guard lock(m_lock);
    if (id == kLaunchTimer) {
        OnLaunchTimer();
        return true;
    }
    if (id == kReadyPollTimer) {
        OnReadyPoll();
        return true;
    }
    return false;
}

void CaptureAutoLauncher::OnLaunchTimer()
{
    m_host.StopTimer(kLaunchTimer);
    if (!m_armed)
        return;
    m_armed = false;
    if (m_captureWindow || !m_host.IsAutolaunchAllowed())
        return;
    const std::int64_t now = m_host.TickCount();
    if (m_host.StartCaptureProgram())
        ++m_launches;
    // Even a failed start waits for the ready check: a copy starting by
    // other means may still appear and take the queue.
    m_ready = false;
    m_launchTime = now;
    m_lastLaunch = now;
    m_polling = true;
    m_host.StartTimer(kReadyPollTimer, kReadyPollMs);
}

void CaptureAutoLauncher::OnReadyPoll()
{
    if (!m_polling) {
        m_host.StopTimer(kReadyPollTimer);
        return;
    }
    const std::int64_t now = m_host.TickCount();
    if (!m_host.IsCaptureReady() && now - m_launchTime <= kReadyWaitMs)
        return;
    m_host.StopTimer(kReadyPollTimer);
    m_polling = false;
    m_captureWindow = m_host.FindCaptureWindow();
    m_lastLookup = now;
    if (m_captureWindow) {
        FlushQueue();
    } else {
        m_dropped += m_queue.size();
        m_queue.clear();
    }
    m_ready = true;
}

void CaptureAutoLauncher::Enqueue(const SQueuedPenSample& record)
{
    if (m_queue.size() >= kMaxQueued) {
        m_queue.pop_front();
        ++m_dropped;
    }
    m_queue.push_back(record);
}

void CaptureAutoLauncher::FlushQueue()
{
    for (const auto& queued : m_queue)
        Post(queued);
    m_queue.clear();
}

bool CaptureAutoLauncher::Post(const SQueuedPenSample& record)
{
    if (m_captureWindow
        && m_host.PostPenMessage(
            m_captureWindow, m_message, CPenMessageEncoder::EncodeCapture(record.sample, record.event)))
        return true;
    ++m_dropped;
    if (m_captureWindow && !m_host.IsWindow(m_captureWindow))
        m_captureWindow = 0;
    return false;
}

HWND CaptureAutoLauncher::CaptureWindow() const
{
    std::lock_guard lock(m_lock);
    return m_captureWindow;
}

bool CaptureAutoLauncher::IsReady() const
{
    std::lock_guard lock(m_lock);
    return m_ready;
}

bool CaptureAutoLauncher::IsArmed() const
{
    std::lock_guard lock(m_lock);
    return m_armed;
}

size_t CaptureAutoLauncher::QueuedCount() const
{
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

std::uint64_t CaptureAutoLauncher::DroppedCount() const
{
    std::lock_guard lock(m_lock);
    return m_dropped;
}

std::uint64_t CaptureAutoLauncher::LaunchCount() const
{
    std::lock_guard lock(m_lock);
    return m_launches;
}

std::uint64_t CaptureAutoLauncher::RoutedCount() const
{
    std::lock_guard lock(m_lock);
    return m_routed;
}
