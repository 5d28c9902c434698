/*
 * Puts a plain function interface over the one simulator object. Calls that depend on a port's
 * state (opening, calibration, tables) are passed on to the simulator; the others answer with
 * fixed values for an open port. Output pointers are checked before the port, so a null pointer
 * gives WB_ERROR_BAD_ARGUMENT even on a closed port. Structured answers are written byte by byte
 * into the caller's buffers at fixed offsets.
 */
#include "outside/pendevice/GorlApi.h"

#include "outside/pendevice/PenDeviceSimulator.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

using kavro::pendevice::CPenDeviceSimulator;

namespace {

CPenDeviceSimulator& Sim() { return CPenDeviceSimulator::Instance(); }

// WB_OK is 0, so "if (auto r = RequireOpen(port))" is entered only for an error, which is then
// returned as it is.
WBRESULT RequireOpen(WB_PORTe port) { return Sim().IsOpen(port) ? WB_OK : WB_ERROR_NOT_OPEN; }

// Lowest byte first whatever the machine's own order: 0x0100 becomes 00 01 00 00.
void PutU32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes the eight bytes of the double's bit pattern, low half first, without needing an aligned
// address.
void PutDouble(std::uint8_t* at, double v)
{
    auto bits = std::bit_cast<std::uint64_t>(v);
    PutU32(at, static_cast<std::uint32_t>(bits));
    PutU32(at + 4, static_cast<std::uint32_t>(bits >> 32));
}

// The simulated receivers' geometry: 2036.49 counts a metre on a 2 m x 1.2 m board.
constexpr double kCountsPerMeter = 2036.49;
constexpr double kBoardWidth = 2.0;
constexpr double kBoardHeight = 1.2;
constexpr std::uint32_t kDeviceType = 33;
} // namespace

WBRESULT WBOpenPort(WB_PORTe port, IWBPortWindow* window) { return Sim().Open(port, window); }

WBRESULT WBClosePort(WB_PORTe port) { return Sim().Close(port); }

WBRESULT WBGetIndexedHardwareInfo(WB_PORTe port, std::uint32_t index, std::uint8_t* info68)
{
    if (!info68 || index != 0)
        return WB_ERROR_BAD_ARGUMENT;
    if (auto r = RequireOpen(port))
        return r;
    // Clears the whole block first, so the unused bytes are 0 and the two texts copied below
    // without their terminator still end in one.
    std::memset(info68, 0, 68);
    PutU32(info68 + 8, 1); // a system version follows
    PutU32(info68 + 12, kDeviceType);
    PutU32(info68 + 16, 0x0100);
    // Each receiver is a system of its own, so receivers on several ports can be told apart
    // (a fixed USB port is found again by its system).
    const std::string system = "SIM-RECEIVER-" + std::to_string(port);
    std::memcpy(info68 + 20, system.data(), std::min<size_t>(system.size(), 27)); // bytes 20..46
    const char firmware[] = "sim 1.0";
    std::memcpy(info68 + 48, firmware, sizeof firmware - 1);
    return WB_OK;
}

// The 0 is the answer "no", given for a closed port too.
WBRESULT WBIsFlashUpgradePossible(WB_PORTe port, std::uint32_t) { return 0; } // never: there is no firmware

WBRESULT WBGetCountsPerMeterEx(WB_PORTe port, double* a, double* b)
{
    if (!a || !b)
        return WB_ERROR_BAD_ARGUMENT;
    if (auto r = RequireOpen(port))
        return r;
    *a = kCountsPerMeter;
    *b = kCountsPerMeter;
    return WB_OK;
}

WBRESULT WBDiagnoseHardware(WB_PORTe port, std::uint32_t, std::uint32_t* r1, std::uint32_t* r2, std::uint32_t* r3)
{
    if (!r1 || !r2 || !r3)
        return WB_ERROR_BAD_ARGUMENT;
    if (auto r = RequireOpen(port))
        return r;
    // Sensors all answer, the link to the computer works, no fault found.
    *r1 = 1;
    *r2 = 1;
    *r3 = 0;
    return WB_OK;
}

// Fails on an open port as well; only the error code differs.
WBRESULT WBBeginFlashUpgrade(WB_PORTe port, std::uint32_t)
{
    if (auto r = RequireOpen(port))
        return r;
    return WB_ERROR_BAD_ARGUMENT; // nothing to upgrade
}

WBRESULT WBCheckFlashUpgradeStatus(WB_PORTe port, std::uint32_t, double* a, double* b, std::int32_t* c, std::int32_t* d)
{
    if (!a || !b || !c || !d)
        return WB_ERROR_BAD_ARGUMENT;
    if (auto r = RequireOpen(port))
        return r;
    *a = 0.0;
    *b = 0.0;
    *c = 0;
    *d = 0;
    return WB_OK;
}

// Any location is accepted and nothing is stored; the result tells only whether the port is open.
WBRESULT WBSetPodLocation(WB_PORTe port, std::uint32_t) { return RequireOpen(port); }

WBRESULT WBGetCalibration(WB_PORTe port, std::uint32_t* length, std::uint8_t* buffer)
{
    return Sim().GetCalibration(port, length, buffer);
}

WBRESULT WBSetCalibration(WB_PORTe port, std::uint32_t length, const std::uint8_t* bytes)
{
    return Sim().SetCalibration(port, length, bytes);
}

// The mode is ignored in the same way as the pod location.
WBRESULT WBSetMouseMode(WB_PORTe port, std::uint32_t) { return RequireOpen(port); }

WBRESULT WBEnumCalibTable(
    WB_PORTe port, std::uint32_t index, std::uint32_t* key, std::uint32_t* second, std::uint32_t* count)
{
    if (!key || !count)
        return WB_ERROR_BAD_ARGUMENT;
    // The second value is optional and set to 0 even when the call then fails; key and count are
    // required.
    if (second)
        *second = 0;
    return Sim().EnumCalibTable(port, index, key, count);
}

WBRESULT WBSetResolution(WB_PORTe port, std::uint32_t key) { return Sim().SetResolution(port, key); }
WBRESULT WBSetCalibrationMode(WB_PORTe port, std::uint32_t mode) { return Sim().SetCalibrationMode(port, mode); }
WBRESULT WBSetCalibrationParams(WB_PORTe port, std::uint32_t kind, std::uint32_t key)
{
    return Sim().SetCalibrationParams(port, kind, key);
}

// Returns a count, not a result code: 0 for a closed port or a receiver that does not calibrate
// itself, otherwise 9.
WBRESULT WBGetNumCalibrationPoints(WB_PORTe port)
{
    return Sim().IsOpen(port) && Sim().CalibratesItself() ? CPenDeviceSimulator::CalibrationPointCount() : 0;
}

WBRESULT WBGetCalibrationPointGUIPosition(WB_PORTe port, std::uint32_t index, std::uint8_t* block32)
{
    // A count of 0 refuses any index, so a closed port is reported here as a bad argument rather
    // than as not open.
    if (!block32 || index >= WBGetNumCalibrationPoints(port))
        return WB_ERROR_BAD_ARGUMENT;
    const auto target = CPenDeviceSimulator::CalibrationPoint(index);
    std::memset(block32, 0, 32);
    // Layout: index in bytes 0..3, x in 8..15, y in 16..23, the rest 0. Positions are fractions of
    // the screen; index 4 gives 0.5, 0.5.
    PutU32(block32, index);
    PutDouble(block32 + 8, target.x);
    PutDouble(block32 + 16, target.y);
    return WB_OK;
}

// The value is ignored; the taps and the key come from the earlier calibration calls on the same
// port.
WBRESULT WBComputeCalibration(WB_PORTe port, std::uint32_t) { return Sim().ComputeCalibration(port); }

// The index is ignored: there is one set of feature bits for all ports.
WBRESULT WBGetHardwareFeatures(WB_PORTe port, std::uint32_t, std::uint32_t* bits)
{
    if (!bits)
        return WB_ERROR_BAD_ARGUMENT;
    if (auto r = RequireOpen(port))
        return r;
    *bits = Sim().FeatureBits();
    return WB_OK;
}

WBRESULT WBGetBoardDimension(WB_PORTe port, double* a, double* b)
{
    if (!a || !b)
        return WB_ERROR_BAD_ARGUMENT;
    if (auto r = RequireOpen(port))
        return r;
    *a = kBoardWidth;
    *b = kBoardHeight;
    return WB_OK;
}

// Non-zero means the receiver took the colour mode.
WBRESULT WBSetLEDColorMode(WB_PORTe port, bool, bool, bool, bool, std::int32_t) { return Sim().IsOpen(port) ? 1 : 0; }
