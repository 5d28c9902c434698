#pragma once
// The link to the HID receiver (one object for the service): finds it through
// the HID receiver library, takes its reports and turns them into the pen
// messages the pen-device library would post, with lParam 240, so that
// routing, event masks and calibration work unchanged. Button releases go to
// every client as 0x8008 or 0x8009 on port 240.
//
// The library hands reports over on its own thread; they are queued as
// messages of the service's main thread, which handles them in order with
// the port messages. Open runs on a client's thread under the device lock.

#include "outside/hidreceiver/ZeltHidCtl.h"
#include "service/HidReceiverLink.h"
#include "service/ServiceMessageQueue.h"
#include "service/ServicePorts.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kavro::service {

class CVobrixCnx : public IHidReceiverLink, public IZHCReportWindow {
public:
    // The window index that marks the receiver's reports in the main queue.
    static constexpr int kReportWindow = -1;
    static constexpr std::uint32_t kHidPort = 240;

    CVobrixCnx(CServiceMessageQueue& queue, IServiceClientSink& clients)
        : m_queue(queue)
        , m_clients(clients)
    {
    }
    ~CVobrixCnx() override;

    bool Open(IWBPortWindow* target) override;
    bool IsOpen() const override { return m_open; }
    // Main thread: one report (status at byte 1, x at 2..3, y at 4..5, flags at 6).
    void HandleReport(const std::uint8_t* report);

    // The library's notification: queued for the main thread.
    void PostReport(std::uint32_t message, const std::uint8_t* report) override;

private:
    CServiceMessageQueue& m_queue;
    IServiceClientSink& m_clients;
    std::atomic<IWBPortWindow*> m_target { nullptr };
    std::atomic<bool> m_open { false };
    std::array<std::uint8_t, kZHCDeviceInformationSize> m_information {};
    // Main thread only.
    std::uint8_t m_lastStatus = 0;
    bool m_penDown = false;
};

} // namespace kavro::service
