/*
 * Answers hardware and calibration requests for the one port the connector holds, through the
 * pen-device library. The port number callers pass first is ignored in every method. Bad arguments
 * are refused before the lock is taken; then OnOpenPort checks the port and makes the call, and
 * the library's status goes back unchanged. Only GetHardwareInfo can succeed without an open port,
 * when the HID receiver is open.
 */
#include "service/PortCalibrationConnector.h"

#include "common/protocol/DeviceServiceProtocol.h"
#include "outside/pendevice/GorlApi.h"
#include "service/ServicePorts.h"

namespace kavro::service {

namespace {

    // Runs call on the connector's own port under the device lock; "not open"
    // without a library call when the port is closed.
    template <typename Call> std::uint32_t OnOpenPort(SServicePort& port, std::recursive_mutex& deviceLock, Call&& call)
    {
        // Held over both the open check and the call, so code that closes the port under this lock
        // cannot come in between. Being recursive, it may already be held by the calling thread.
        std::lock_guard device(deviceLock);
        if (!port.open)
            return protocol::kStatusPortNotOpen;
        return call(static_cast<WB_PORTe>(port.port));
    }

} // namespace

std::uint32_t CPortCalibrationConnector::GetHardwareInfo(std::int32_t, std::int32_t index, SDeviceHardwareInfo* info)
{
    if (!info || index < 0)
        return protocol::kStatusBadRequest;
    // Asked before the port's state, since the receiver serves where the port may be closed. Every
    // index from 0 up gets the same record.
    if (m_hid && m_hid->IsOpen()) {
        FillHidReceiverHardwareInfo(info->bytes.data());
        return protocol::kStatusSuccess;
    }
    return OnOpenPort(m_port, m_deviceLock, [&](WB_PORTe port) {
        return WBGetIndexedHardwareInfo(port, static_cast<std::uint32_t>(index), info->bytes.data());
    });
}

std::uint32_t CPortCalibrationConnector::EnumCalibTable(
    std::int32_t, std::int32_t index, std::int32_t* a, std::int32_t* b, std::int32_t* c)
{
    // b is optional, a and c are not.
    if (!a || !c || index < 0)
        return protocol::kStatusBadRequest;
    return OnOpenPort(m_port, m_deviceLock, [&](WB_PORTe port) {
        // The results go into locals first, so the caller's variables stay untouched unless the
        // status is 0.
        std::uint32_t key = 0, second = 0, count = 0;
        const std::uint32_t status = WBEnumCalibTable(port, static_cast<std::uint32_t>(index), &key, &second, &count);
        if (status == 0) {
            *a = static_cast<std::int32_t>(key);
            if (b)
                *b = static_cast<std::int32_t>(second);
            *c = static_cast<std::int32_t>(count);
        }
        return status;
    });
}

std::uint32_t CPortCalibrationConnector::SetResolution(std::int32_t, std::int32_t value)
{
    // No range check here: whether value is acceptable is left to the library's status.
    return OnOpenPort(
        m_port, m_deviceLock, [&](WB_PORTe port) { return WBSetResolution(port, static_cast<std::uint32_t>(value)); });
}

std::uint32_t CPortCalibrationConnector::GetHardwareFeatures(std::int32_t, std::int32_t index, std::uint32_t* features)
{
    if (!features || index < 0)
        return protocol::kStatusBadRequest;
    // The library writes straight into features, with no local copy as in EnumCalibTable.
    return OnOpenPort(m_port, m_deviceLock,
        [&](WB_PORTe port) { return WBGetHardwareFeatures(port, static_cast<std::uint32_t>(index), features); });
}

} // namespace kavro::service
