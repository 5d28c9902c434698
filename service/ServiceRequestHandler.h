#pragma once
// Answers one request of a client: decodes it, runs it against the ports, the
// pen-device library and the settings store, and builds the reply. Every
// request gets a reply; one that is too short, malformed or has an unknown code
// gets its code's failure reply (see ServiceReply.h).

#include "common/protocol/ProtocolBuffer.h"
#include "common/protocol/ServiceRequest.h"
#include "service/DeviceSettingsStore.h"
#include "service/ServicePorts.h"

#include <cstdint>
#include <string_view>

namespace kavro::service {

class CServiceRequestHandler {
public:
    CServiceRequestHandler(CServicePorts& ports, CDeviceSettingsStore& settings)
        : m_ports(ports)
        , m_settings(settings)
    {
    }

    protocol::CProtocolBuffer Handle(const std::uint8_t* bytes, size_t size, std::uint32_t clientId);

private:
    protocol::CProtocolBuffer HandlePortRequest(const protocol::SServiceRequest& request, std::uint32_t clientId);
    protocol::CProtocolBuffer HandleSettingRequest(const protocol::SServiceRequest& request);
    // Stores the string as the port's calibration and loads it into the port's manager.
    bool SetPortCalibrationString(std::uint32_t port, std::u16string_view text);

    CServicePorts& m_ports;
    CDeviceSettingsStore& m_settings;
};

} // namespace kavro::service
