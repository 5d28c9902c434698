/*
 * Connects the HID receiver library to the service's pen message path. Open looks for the receiver
 * and registers this object for its reports; PostReport copies each accepted report into the main
 * queue, and HandleReport later compares it with the previous state to produce button releases and
 * pen down, move and up messages.
 */
#include "service/VobrixCnx.h"

#include "common/protocol/DeviceServiceProtocol.h"
#include "common/protocol/ServiceEventRecord.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace kavro::service {

// The block must have room for kHardwareInfoSize bytes.
void FillHidReceiverHardwareInfo(std::uint8_t* block)
{
    std::memset(block, 0, protocol::kHardwareInfoSize);
    block[0] = 1;
    block[12] = 51;
}

// Unregisters the object so that the library does not keep a handle to a destroyed one.
CVobrixCnx::~CVobrixCnx() { ZHCSetReturnHandle(nullptr); }

bool CVobrixCnx::Open(IWBPortWindow* target)
{
    // Stored before registration, so the first report already has a target.
    m_target = target;
    ZHCResetHID();
    int deviceCount = 0;
    const int found = ZHCFindTheHID(m_information.data(), &deviceCount);
    if (found > 0) {
        m_open = true;
        // With a receiver found, the two pauses make Open block for at least 200 ms.
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ZHCSetDistMode(0, 0);
        }
        ZHCSetReturnHandle(this);
    } else {
        m_open = false;
        ZHCSetReturnHandle(nullptr);
    }
    return m_open;
}

// Runs on the library's thread and touches no pen state. The report must hold at least
// m.report.size() bytes.
void CVobrixCnx::PostReport(std::uint32_t message, const std::uint8_t* report)
{
    if (message != kZHCReportMessage || !report)
        return;
    SPortMessage m;
    m.window = kReportWindow;
    m.message = message;
    std::memcpy(m.report.data(), report, m.report.size());
    m_queue.Post(m);
}

void CVobrixCnx::HandleReport(const std::uint8_t* report)
{
    if (!m_open || !report)
        return;
    // The low three bits are ignored: 0x0B counts as 8. A change from 8 to 16 sends nothing, and
    // the later release reports 16.
    const std::uint8_t status = report[1] & 0xF8;
    if (status != m_lastStatus) {
        if (status == 0 && m_lastStatus != 0) {
            // A button was released: every client hears of it.
            auto record = m_lastStatus == 8
                ? protocol::SServiceEventRecord::Make(kHidPort, 0x8009, 252, nullptr, 0, false, 0, 0)
                : protocol::SServiceEventRecord::Make(kHidPort, 0x8008, 0, nullptr, m_lastStatus, false, 0, 0);
            m_clients.SendEventToOtherClient(record, 0);
        }
        m_lastStatus = status;
    }
    const std::uint8_t flags = report[6];
    WBPenData pen {};
    // The first matching bit wins, so flags 0x03 give tool 9, yet bit 0x01 still makes it a touch.
    pen.toolId = (flags & 0x02) ? 9 : (flags & 0x10) ? 7 : (flags & 0x01) ? 6 : 5;
    // Low byte first: 0x34 then 0x12 gives 0x1234, or 4660.
    pen.x = static_cast<double>(report[2] | (report[3] << 8));
    pen.y = static_cast<double>(report[4] | (report[5] << 8));
    pen.aux = 0; // only tool, x and y come from a report
    const bool touching = (flags & 0x10) || (flags & 0x01);
    std::uint32_t message = 0;
    // Up is sent once, on the first report without a touch; while the pen stays up, message
    // remains 0 and nothing is posted.
    if (m_penDown) {
        message = touching ? protocol::kPenMove : protocol::kPenUp;
        m_penDown = touching;
    } else if (touching) {
        message = protocol::kPenDown;
        m_penDown = true;
    }
    IWBPortWindow* target = m_target;
    if (message && target)
        target->PostDeviceMessage(message, reinterpret_cast<std::uintptr_t>(&pen), kHidPort);
}

} // namespace kavro::service
