/*
 * Turns a device message into a queue record stamped with its window's index, following the wParam
 * pointer only for pen messages.
 */
#include "service/PortWindow.h"

namespace kavro::service {

void CPortWindow::PostDeviceMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    SPortMessage m;
    m.window = m_index;
    m.message = message;
    m.lParam = static_cast<std::int32_t>(lParam);
    if (protocol::IsPenMessage(message)) {
        if (!wParam)
            return; // a pen message without its data cannot be routed
        const auto* pen = reinterpret_cast<const WBPenData*>(wParam);
        m.pen = { pen->toolId, pen->reserved4, pen->x, pen->y, pen->aux, pen->reserved28 };
    } else {
        // Here wParam is a plain number, of which the low 32 bits are kept.
        m.wParam = static_cast<std::uint32_t>(wParam);
    }
    m_queue.Post(m);
}

} // namespace kavro::service
