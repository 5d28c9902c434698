#pragma once
// One of the service's hidden port windows ("PortWnd%d"): the target that the
// pen-device library posts a port's messages to. Posting copies the pen data
// and queues the message for the main thread, which routes it (a pen sample
// with nothing before it is routed on the posting thread: ServiceMessageQueue.h).

#include "outside/pendevice/GorlApi.h"
#include "service/ServiceMessageQueue.h"

#include <string>

namespace kavro::service {

inline constexpr int kPortWindowCount = 239;

class CPortWindow : public IWBPortWindow {
public:
    CPortWindow(int index, CServiceMessageQueue& queue)
        : m_index(index)
        , m_queue(queue)
    {
    }

    int Index() const { return m_index; }
    std::string Name() const { return "PortWnd" + std::to_string(m_index); }
    void PostDeviceMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

private:
    int m_index;
    CServiceMessageQueue& m_queue;
};

} // namespace kavro::service
