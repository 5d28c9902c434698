#pragma once
// The main thread's message queue: device messages posted to the port windows
// by the pen-device library's threads wait here until the main loop routes
// them, in the order they were posted. WakeFd() becomes readable whenever a
// message is queued, so the main loop can wait on it with its pipes.

#include "common/protocol/ServiceEventRecord.h"

#include <array>
#include <cstdint>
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
    CServiceMessageQueue();
    ~CServiceMessageQueue();
    CServiceMessageQueue(const CServiceMessageQueue&) = delete;
    CServiceMessageQueue& operator=(const CServiceMessageQueue&) = delete;

    void Post(const SPortMessage& message);
    std::vector<SPortMessage> TakeAll();
    // The messages queued so far, in place of into's: two buffers that change places keep
    // their room, so the main loop takes messages without allocating.
    void TakeAll(std::vector<SPortMessage>& into);
    int WakeFd() const { return m_wakeFd; }

private:
    std::mutex m_lock;
    std::vector<SPortMessage> m_messages;
    int m_wakeFd;
};

} // namespace kavro::service
