#pragma once
// The device-service connection that a port's calibration manager uses inside
// the service. It reaches the pen-device library directly for its own port
// (the port argument the manager passes is ignored) and supports only what
// the manager needs to find out about the receiver and select a device table;
// everything else answers "not supported", false or nothing.
//
// Calls take the device lock, which the caller may already hold (the manager
// is itself only used under it); they never take the port lock, so the port's
// open flag is read under the device lock, which every writer of it holds.

#include "common/DeviceServiceConnection.h"
#include "service/HidReceiverLink.h"

#include <mutex>

namespace kavro::service {

struct SServicePort;

class CPortCalibrationConnector : public IKavroServiceConnection {
public:
    CPortCalibrationConnector(
        SServicePort& port, std::recursive_mutex& deviceLock, const IHidReceiverLink* hid = nullptr)
        : m_port(port)
        , m_deviceLock(deviceLock)
        , m_hid(hid)
    {
    }

    std::uint32_t GetHardwareInfo(std::int32_t port, std::int32_t index, SDeviceHardwareInfo* info) override;
    std::uint32_t EnumCalibTable(
        std::int32_t port, std::int32_t index, std::int32_t* a, std::int32_t* b, std::int32_t* c) override;
    std::uint32_t SetResolution(std::int32_t port, std::int32_t value) override;
    std::uint32_t GetHardwareFeatures(std::int32_t port, std::int32_t index, std::uint32_t* features) override;

private:
    SServicePort& m_port;
    std::recursive_mutex& m_deviceLock;
    const IHidReceiverLink* m_hid;
};

} // namespace kavro::service
