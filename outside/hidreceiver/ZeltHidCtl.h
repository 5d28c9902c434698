#pragma once
// The HID receiver library's interface as the device service uses it.
//
// This stand-in finds real receivers through hidapi (hidraw) when
// KAVRO_HIDRECEIVER_IDS names their vendor and product ids ("vvvv:pppp",
// hexadecimal, several separated by commas); without it, and on machines
// without such a receiver, it reports none. Tests attach a simulated receiver
// instead and hand reports to it. Reports go to the return handle from a
// library thread, one call per report; the report bytes are valid during the
// call only.

#include <cstdint>

// Where the library posts its report notifications (message 0x041B, the
// report as the receiver sent it: byte 1 status, 2..3 x, 4..5 y, 6 flags).
class IZHCReportWindow {
public:
    virtual ~IZHCReportWindow() = default;
    virtual void PostReport(std::uint32_t message, const std::uint8_t* report) = 0;
};

inline constexpr std::uint32_t kZHCReportMessage = 0x041B;
inline constexpr int kZHCDeviceInformationSize = 20;
inline constexpr int kZHCReportSize = 8; // bytes a report handed on always has

// > 0 when a receiver was found; fills the 20-byte information block and the count.
int ZHCFindTheHID(std::uint8_t* information, int* count);
int ZHCFindTheHID_Win8(std::uint8_t* information, int* count);
void ZHCSetReturnHandle(IZHCReportWindow* window);
int ZHCGetFirmReceive(std::uint8_t* buffer, int size);
// Lets go of the receiver found last; the next find looks again.
void ZHCResetHID();
// The receivers this stand-in knows have no distance modes: accepted and ignored.
void ZHCSetDistMode(int mode, int value);

// Test hooks. A simulated receiver is found by the find calls while attached;
// a report for it goes to the return handle at once (false when no handle is
// set or nothing is attached). Shorter reports are padded with zeros.
void ZHCSimulateReceiver(bool attached);
bool ZHCSimulateReport(const std::uint8_t* report, int size);
