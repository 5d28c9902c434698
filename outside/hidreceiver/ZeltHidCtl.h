#pragma once
// The HID receiver library's interface as the device service uses it. This
// stand-in reports that no HID receiver is attached, so the service's open of
// a port falls back to nothing and answers with the pen-device library's own
// result; no machine here has such a receiver.

#include <cstdint>

// Where the library posts its report notifications (message 0x041B, wParam
// pointing to the report).
class IZHCReportWindow {
public:
    virtual ~IZHCReportWindow() = default;
    virtual void PostReport(std::uint32_t message, const std::uint8_t* report) = 0;
};

inline constexpr std::uint32_t kZHCReportMessage = 0x041B;
inline constexpr int kZHCDeviceInformationSize = 20;

// > 0 when a receiver was found; fills the 20-byte information block and the count.
int ZHCFindTheHID(std::uint8_t* information, int* count);
int ZHCFindTheHID_Win8(std::uint8_t* information, int* count);
void ZHCSetReturnHandle(IZHCReportWindow* window);
int ZHCGetFirmReceive(std::uint8_t* buffer, int size);
void ZHCResetHID();
void ZHCSetDistMode(int mode, int value);
