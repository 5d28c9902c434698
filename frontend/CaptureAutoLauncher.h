#pragma once
// The capture forwarder: every capture-pen sample of slot 1 goes to the
// capture program's main window as "KavroMouseMessage23c_8x". When the
// capture program is not running and may be started, it is started one
// second after the last sample of a burst of pen activity; samples wait in a
// queue until it is ready (its ready event exists) or 8 s have passed.
//
// Everything runs on the UI thread and nothing here waits for the capture
// program: the launch and the ready check run from timers the host delivers
// to OnTimer. Only the route (TryRoute) runs on the service connection's
// event thread: once the capture program's window is known and ready and
// nothing waits, a sample goes from there straight to it; anything else is
// left to the UI thread. A lock keeps the state whole between the two: the
// event thread only tries it, the UI thread may wait the length of one post
// for it. The queue
// keeps at most the last 30 s and at most kMaxQueued samples; past that the
// oldest go first, and every queued sample that never reached the capture
// program is counted.

#include "common/DeviceServiceConnection.h"
#include "common/PenSampleRoute.h"
#include "frontend/PenMessageEncoder.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

// What the forwarder needs of its program. TickCount and PostPenMessage are
// also called on the service connection's event thread.
class ICaptureLaunchHost {
public:
    virtual ~ICaptureLaunchHost() = default;
    virtual std::int64_t TickCount() = 0; // ms
    // The capture program's published main window, or 0.
    virtual HWND FindCaptureWindow() = 0;
    virtual bool IsWindow(HWND window) = 0;
    virtual bool PostPenMessage(HWND window, std::uint32_t message, const SPenMessageParams& params) = 0;
    // The capture program's automatic launch is switched on and this session is active.
    virtual bool IsAutolaunchAllowed() = 0;
    // Starts the capture program without waiting for it; its window, when
    // already running, is the one FindCaptureWindow gives afterwards.
    virtual bool StartCaptureProgram() = 0;
    // The capture program's ready event exists.
    virtual bool IsCaptureReady() = 0;
    virtual void StartTimer(std::uint32_t id, std::uint32_t elapseMs) = 0;
    virtual void StopTimer(std::uint32_t id) = 0;
};

struct SQueuedPenSample {
    std::int64_t arrival = 0;
    std::uint32_t event = 0;
    SPenSample sample;
};

class CaptureAutoLauncher : public IPenSampleRoute {
public:
    static constexpr std::uint32_t kLaunchTimer = 11040;
    static constexpr std::uint32_t kReadyPollTimer = 11041;
    static constexpr std::int64_t kLookupIntervalMs = 1000;
    static constexpr std::int64_t kBurstGapMs = 1000;
    static constexpr std::int64_t kRelaunchAfterMs = 30001;
    static constexpr std::int64_t kFirstLaunchAllowanceMs = 31000;
    static constexpr std::int64_t kQueueAgeMs = 30000;
    static constexpr std::uint32_t kLaunchDelayMs = 1000;
    static constexpr std::uint32_t kReadyPollMs = 500;
    static constexpr std::int64_t kReadyWaitMs = 8000;
    // 30 s of pen input at 200 samples a second fit.
    static constexpr size_t kMaxQueued = 6000;

    // message: the registered number of "KavroMouseMessage23c_8x".
    CaptureAutoLauncher(ICaptureLaunchHost& host, std::uint32_t message);

    // One device pen event of slot 1's port; noPenTargets: no pen-target
    // window is registered with this program (one would take the pen instead).
    void OnPenEvent(std::uint32_t event, const SPenSample& sample, bool noPenTargets);
    // The UI thread has handled the pen message of this ticket (one of slot
    // 1's port, forwarded or not).
    void OnPenMessageHandled(std::uint32_t ticket);
    // The host's timers: true when the id was the forwarder's.
    bool OnTimer(std::uint32_t id);

    // What the route takes of its port: every sample when the port feeds only
    // this forwarder (the forwarder ignores what it does not forward), or
    // only the samples it forwards when the mouse reads the port too (and
    // would ignore them, which the UI thread sees to when it arms the route).
    void SetRoutePortShared(bool shared);
    // IPenSampleRoute: posts the sample now when the UI thread has handled
    // every earlier message, the window is known, ready and not due to be
    // looked up again, nothing is queued and the lock is free at once.
    bool TryRoute(std::uint32_t event, const SPenSample& sample, std::uint32_t lastPostedTicket) override;

    HWND CaptureWindow() const;
    bool IsReady() const;
    bool IsArmed() const;
    size_t QueuedCount() const;
    // Samples that never reached the capture program (no room, too old, no window, a failed post).
    std::uint64_t DroppedCount() const;
    std::uint64_t LaunchCount() const;
    // Samples the route posted.
    std::uint64_t RoutedCount() const;

private:
    static bool IsForwarded(std::uint32_t event, const SPenSample& sample);
    void HandlePenEvent(std::uint32_t event, const SPenSample& sample, bool noPenTargets);
    // False when the sample was dropped; a window that proved gone is forgotten.
    bool Post(const SQueuedPenSample& record);
    void FlushQueue();
    void Enqueue(const SQueuedPenSample& record);
    void OnLaunchTimer();
    void OnReadyPoll();

    ICaptureLaunchHost& m_host;
    std::uint32_t m_message;
    std::int64_t m_lastLookup;
    std::int64_t m_lastLaunch;
    std::int64_t m_lastSample = 0;
    std::int64_t m_launchTime = 0;
    HWND m_captureWindow = 0;
    bool m_ready = true;
    bool m_armed = false;
    bool m_polling = false;
    bool m_retrying = false;
    std::deque<SQueuedPenSample> m_queue;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_launches = 0;
    std::uint64_t m_routed = 0;
    std::uint32_t m_handledTicket = 0;
    bool m_routePortShared = true;
    mutable std::mutex m_lock; // everything above
};
