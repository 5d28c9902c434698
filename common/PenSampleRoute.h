#pragma once
// A way for a device-service connection's event thread to hand one port's pen
// samples on itself instead of posting them to the window that opened the port,
// which spares the sample a wake-up of that window's thread. The window's
// thread arms it (CKavroServiceConnection::SetPenSampleRoute) and the
// connection disarms it whenever its ports change.
//
// Order: the event thread passes the ticket of the last message it posted to
// the port's window (0 when something other than a pen sample was posted
// after it); a route hands a sample on only when its window's thread has
// handled that very message, so nothing it hands on overtakes what still waits
// in the window's queue.

#include "common/DeviceServiceConnection.h"

#include <cstdint>

class IPenSampleRoute {
public:
    virtual ~IPenSampleRoute() = default;
    // Called on the event thread under the connection's port lock; must never
    // wait. True when the sample is taken care of (no message is posted then);
    // false sends it to the window as before.
    virtual bool TryRoute(std::uint32_t event, const SPenSample& sample, std::uint32_t lastPostedTicket) = 0;
};
