#pragma once
// The pen-device library's interface, as the device service calls it: every
// function takes the port first and returns a 32-bit result, 0 for success.
// This stand-in simulates receivers (see PenDeviceSimulator.h): it reports the
// ports named by KAVRO_PENDEVICE_RECEIVERS, plays the pen script named by
// KAVRO_PENDEVICE_SCRIPT whenever a port opens, and plays lines sent to the
// control socket named by KAVRO_PENDEVICE_CONTROL, so that pen strokes reach
// the service without hardware.

#include <cstdint>

using WB_PORTe = int; // 1..239 COM, 240..247 USB, 255 the stitched system
using WBRESULT = std::uint32_t;

// Results of this library beyond 0.
enum : WBRESULT {
    WB_OK = 0,
    WB_ERROR_NO_RECEIVER = 2, // no receiver on that port
    WB_ERROR_NOT_OPEN = 7,
    WB_ERROR_BAD_ARGUMENT = 87,
};

// The pen data that comes with messages 0x8001..0x8003 (32 bytes on the wire).
struct WBPenData {
    std::uint32_t toolId = 0; // 0..16 as the receivers number the pens
    std::uint32_t reserved4 = 0;
    double x = 0.0; // receiver units
    double y = 0.0;
    std::uint32_t aux = 0xFFFFFFFF; // -1 when none
    std::uint32_t reserved28 = 0;
};

// The window a port's messages go to. The library posts from its own threads;
// for pen messages wParam points to a WBPenData that is valid during the call
// only, so the window copies it.
class IWBPortWindow {
public:
    virtual ~IWBPortWindow() = default;
    virtual void PostDeviceMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

WBRESULT WBOpenPort(WB_PORTe port, IWBPortWindow* window);
WBRESULT WBClosePort(WB_PORTe port); // also for a port that is not open
WBRESULT WBGetIndexedHardwareInfo(WB_PORTe port, std::uint32_t index, std::uint8_t* info68);
WBRESULT WBIsFlashUpgradePossible(WB_PORTe port, std::uint32_t value);
WBRESULT WBGetCountsPerMeterEx(WB_PORTe port, double* a, double* b);
WBRESULT WBDiagnoseHardware(
    WB_PORTe port, std::uint32_t value, std::uint32_t* r1, std::uint32_t* r2, std::uint32_t* r3);
WBRESULT WBBeginFlashUpgrade(WB_PORTe port, std::uint32_t value);
WBRESULT WBCheckFlashUpgradeStatus(
    WB_PORTe port, std::uint32_t value, double* a, double* b, std::int32_t* c, std::int32_t* d);
WBRESULT WBSetPodLocation(WB_PORTe port, std::uint32_t location);
// length: the buffer's capacity (2048) in, the bytes filled out.
WBRESULT WBGetCalibration(WB_PORTe port, std::uint32_t* length, std::uint8_t* buffer);
WBRESULT WBSetCalibration(WB_PORTe port, std::uint32_t length, const std::uint8_t* bytes);
WBRESULT WBSetMouseMode(WB_PORTe port, std::uint32_t mode);
WBRESULT WBEnumCalibTable(
    WB_PORTe port, std::uint32_t index, std::uint32_t* key, std::uint32_t* second, std::uint32_t* count);
WBRESULT WBSetResolution(WB_PORTe port, std::uint32_t key);
WBRESULT WBSetCalibrationMode(WB_PORTe port, std::uint32_t mode);
WBRESULT WBSetCalibrationParams(WB_PORTe port, std::uint32_t a, std::uint32_t b);
WBRESULT WBGetNumCalibrationPoints(WB_PORTe port); // the count
WBRESULT WBGetCalibrationPointGUIPosition(WB_PORTe port, std::uint32_t index, std::uint8_t* block32);
WBRESULT WBComputeCalibration(WB_PORTe port, std::uint32_t value);
WBRESULT WBGetHardwareFeatures(WB_PORTe port, std::uint32_t index, std::uint32_t* bits);
WBRESULT WBGetBoardDimension(WB_PORTe port, double* a, double* b);
WBRESULT WBSetLEDColorMode(WB_PORTe port, bool a, bool b, bool c, bool d, std::int32_t colour);
