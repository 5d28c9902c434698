#pragma once
// The outside receiver library that configures a receiver's Bluetooth radio
// over its USB link: find the receiver, open a command channel, read and
// write the friendly name, discoverability, security mode and passkey.
//
// This build has no such receiver hardware: the library's receiver is
// simulated in memory. Without configuration there is none, so every search
// fails as with no receiver attached; tests (and the environment variable
// KAVRO_SIMULATED_BT_RECEIVER, whose value is the friendly name) give one, and
// so does a session that plays simulated pen receivers (KAVRO_PENDEVICE_RECEIVERS).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

using PORTNUMBER = int;
using SORVIX_ERROR = int;

inline constexpr SORVIX_ERROR SORVIX_OK = 0;
inline constexpr SORVIX_ERROR SORVIX_NO_RECEIVER = 1;

struct CMDHAND_VERSIONstruct {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
};

// The simulated receiver; what the library reads and what it last received.
struct SSimulatedBtReceiver {
    std::string friendlyName = "Kavro Receiver";
    bool discoverable = true;
    int securityMode = 0;
    std::string pin;
    bool initialises = true; // false: InitializeConnection fails
    bool answers = true; // false: QueryDevice fails
    bool writesSucceed = true;
    bool passthrough = false;
};

// The receiver the library finds from now on (nullopt: none).
void SetSimulatedBtReceiver(std::optional<SSimulatedBtReceiver> receiver);
// The simulated receiver as it is now (to see what was written).
std::optional<SSimulatedBtReceiver> SimulatedBtReceiver();

class CCommandHandler {
public:
    virtual ~CCommandHandler() = default;
    bool GetVersion(CMDHAND_VERSIONstruct& version);
    bool SetSerialPassthroughMode(bool on);
};

class CPortManager {
public:
    using DataCallback = void (*)(void* object, const std::uint8_t* data, std::size_t size);
    virtual ~CPortManager() = default;
    bool SetDataCallbackFunction(int channel, void* object, DataCallback callback, std::uint8_t* buffer);
    void Stop() { m_running = false; }
    bool IsRunning() const { return m_running; }

private:
    bool m_running = true;
};

enum SECURITY_MODE : int {
    SECURITY_NONE = 0,
    SECURITY_ENCRYPTION = 1,
    SECURITY_AUTHENTICATION = 2,
    SECURITY_BOTH = 3,
};

class CKavroBluetoothCommandHandler {
public:
    CKavroBluetoothCommandHandler(CCommandHandler* commands, CPortManager* ports);
    virtual ~CKavroBluetoothCommandHandler();

    bool InitializeConnection();
    bool QueryDevice();
    bool GetDiscoverable(bool* discoverable);
    bool SetDiscoverable(bool discoverable);
    // The name in the system code page, NUL-terminated within capacity bytes.
    bool GetFriendlyName(char* buffer, std::size_t capacity);
    bool SetFriendlyName(const char* name);
    bool GetSecurityMode(SECURITY_MODE& mode);
    bool SetSecurityMode(SECURITY_MODE mode);
    bool SetPINCode(const char* pin);
    bool CloseConnection();

private:
    bool m_open = false;
};

// Looks for a receiver on the port (0: any); on SORVIX_OK both objects were
// created and belong to the caller.
SORVIX_ERROR LookForKavroOnSpecifiedPort(
    PORTNUMBER port, CCommandHandler** commands, CPortManager** ports, int reserved);
