#pragma once
// What the service's ports need of the HID receiver that serves a port the
// pen-device library cannot open.

#include "outside/pendevice/GorlApi.h"

#include <cstdint>

namespace kavro::service {

class IHidReceiverLink {
public:
    virtual ~IHidReceiverLink() = default;
    // Looks for the receiver; when found, its pen messages go to target from now on.
    virtual bool Open(IWBPortWindow* target) = 0;
    virtual bool IsOpen() const = 0;
};

// The 68-byte hardware record every port reports while the HID receiver is
// open: +0 1, +12 device type 51, +16 version 0.
void FillHidReceiverHardwareInfo(std::uint8_t* block);

} // namespace kavro::service
