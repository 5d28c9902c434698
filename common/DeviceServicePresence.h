#pragma once
// Whether the device service and its front end are there before a program
// asks for the device, and the per-application port settings the front end
// keeps in the device service.

#include <cstdint>
#include <filesystem>

class IKavroServiceConnection;

// Set by the device service in the environment of a front end it starts, to
// its own process id: such a front end ends with its service.
inline constexpr const char* kFrontEndServicePidVariable = "KAVRO_FRONTEND_SERVICE_PID";

// True while a device service runs: the user's own copy (as "-debug" runs it)
// or the machine's system service.
bool IsDeviceServiceUp();

// True when the device service runs (the user's own or the machine's), or it
// could be started and the front end (application 4) was published within
// 15 s. A front end published without a service does not count: one left over
// from an earlier run finds the service started here. A service started here
// belongs to this program (CDeviceServiceKeeper): it is started again when it
// ends and stopped when the program exits. So does one that an earlier run
// started and left running when it ended without stopping it.
bool IsDeviceServiceRunning();

// The device service's program: KAVRO_SERVICE_PROGRAM, else "Zentor" next to
// the running program.
std::filesystem::path DeviceServiceProgram();

// Reads "PortSettings\App<id>_Autodetect", "_PortNumber" and
// "_PortSystemVersion" through the connection. autodetect and port are in-out:
// true when either read value differs from the one passed in (the new values
// are then stored). systemVersion (27 bytes) gets its first four bytes zeroed,
// then the stored bytes when present. False without a connection.
bool ReadPortSettings(IKavroServiceConnection* connection, std::int32_t appId, bool* autodetect, std::int32_t* port,
    std::uint8_t systemVersion[27]);
