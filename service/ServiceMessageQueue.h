#pragma once
// The main thread's message queue: device messages posted to the port windows
// by the pen-device library's threads wait here until the main loop routes
// them, in the order they were posted. WakeFd() becomes readable whenever a
// message is queued, so the main loop can wait on it with its pipes.
//
// A pen sample may instead be routed at once on the thread that posts it (a
// direct route, when one is set): only when nothing waits in the queue and
// the main loop is not routing, so samples never overtake one another. A
// route that cannot run at once declines, and the sample is queued in its
// place. Handing each sample from the library's thread to the main loop cost
// a wake-up of that loop, which on a machine whose cores are all taken may
// wait for a core as long as the rest of the pen's road.

#include "common/protocol/ServiceEventRecord.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kavro::service {

struct SPortMessage {
    int window = 0; // index of the port window ("PortWnd%d")
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::int32_t lParam = 0;
    protocol::SDevicePenData pen; // for 0x8001..0x8003, copied at post time
    std::array<std::uint8_t, 8> report {}; // a HID receiver's report (window -1)
};

class CServiceMessageQueue {
public:
    // Routes a pen sample of a port window on the posting thread; false when it cannot at once
    // (it must then have done nothing), and the sample waits for the main loop.
    using DirectRoute = std::function<bool(const SPortMessage&)>;

    CServiceMessageQueue();
    ~CServiceMessageQueue();
    CServiceMessageQueue(const CServiceMessageQueue&) = delete;
    CServiceMessageQueue& operator=(const CServiceMessageQueue&) = delete;

    // Sets or clears the direct route; returns once no post is inside the old one.
    void SetDirectRoute(DirectRoute route);

    void Post(const SPortMessage& message);
    std::vector<SPortMessage> TakeAll();
    // The messages queued so far, in place of into's: two buffers that change places keep
    // their room, so the main loop takes messages without allocating. Until RoutingDone, no
    // sample is routed directly: the taken ones go first.
    void TakeAll(std::vector<SPortMessage>& into);
    void RoutingDone();
    int WakeFd() const { return m_wakeFd; }

private:
    void Wake();

    std::mutex m_lock;
    std::condition_variable m_directEnded;
    std::vector<SPortMessage> m_messages;
    DirectRoute m_route;
    bool m_directRouting = false; // a post is inside the direct route
    bool m_mainRouting = false; // the main loop routes what it took
    int m_wakeFd;
};

} // namespace kavro::service
