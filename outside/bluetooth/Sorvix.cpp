/*
 * Plays a receiver's Bluetooth radio from one record in memory that the whole process shares under
 * a single lock. A caller first looks for the receiver and gets a command handler and a port
 * manager, then opens a connection with InitializeConnection, after which reads and writes go
 * straight to the record. Each Bluetooth handler remembers only whether it is open; names, modes
 * and passkey outlive it and can be inspected through SimulatedBtReceiver.
 */
#include "outside/bluetooth/Sorvix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_lock;
// Once true, the environment is not consulted again, even if the receiver is empty.
bool g_configured = false;
std::optional<SSimulatedBtReceiver> g_receiver;

// The configured receiver, else one named by the environment.
std::optional<SSimulatedBtReceiver>& Receiver()
{
    // The caller must hold g_lock, and the reference returned is good only while it does. The
    // environment is read once, at first use. An empty variable counts as unset, and a given
    // friendly name wins over the pen receivers.
    if (!g_configured) {
        g_configured = true;
        if (const char* name = std::getenv("KAVRO_SIMULATED_BT_RECEIVER"); name && *name) {
            SSimulatedBtReceiver receiver;
            receiver.friendlyName = name;
            g_receiver = receiver;
        } else if (const char* pens = std::getenv("KAVRO_PENDEVICE_RECEIVERS"); pens && *pens) {
            // The session plays simulated pen receivers: their radio is simulated too.
            g_receiver = SSimulatedBtReceiver {};
        }
    }
    return g_receiver;
}

} // namespace

void SetSimulatedBtReceiver(std::optional<SSimulatedBtReceiver> receiver)
{
    std::lock_guard lock(g_lock);
    // Marking it configured even for nullopt keeps the environment from bringing a receiver back.
    g_configured = true;
    g_receiver = std::move(receiver);
}

std::optional<SSimulatedBtReceiver> SimulatedBtReceiver()
{
    std::lock_guard lock(g_lock);
    // Returns a copy made under the lock, so later writes do not show in it.
    return Receiver();
}

bool CCommandHandler::GetVersion(CMDHAND_VERSIONstruct& version)
{
    version = { 1, 0, 0 };
    return true;
}

bool CCommandHandler::SetSerialPassthroughMode(bool on)
{
    std::lock_guard lock(g_lock);
    auto& receiver = Receiver();
    if (!receiver)
        return false;
    receiver->passthrough = on;
    return true;
}

// The callback is accepted but not kept, so no data ever arrives through it.
bool CPortManager::SetDataCallbackFunction(int, void*, DataCallback, std::uint8_t*) { return true; }

// Neither object is kept or freed here; they stay the caller's to delete.
CKavroBluetoothCommandHandler::CKavroBluetoothCommandHandler(CCommandHandler*, CPortManager*) { }

CKavroBluetoothCommandHandler::~CKavroBluetoothCommandHandler() = default;

bool CKavroBluetoothCommandHandler::InitializeConnection()
{
    std::lock_guard lock(g_lock);
    auto& receiver = Receiver();
    // A failed attempt also closes a handler that was open before.
    m_open = receiver && receiver->initialises;
    return m_open;
}

bool CKavroBluetoothCommandHandler::QueryDevice()
{
    std::lock_guard lock(g_lock);
    auto& receiver = Receiver();
    return m_open && receiver && receiver->answers;
}

bool CKavroBluetoothCommandHandler::GetDiscoverable(bool* discoverable)
{
    std::lock_guard lock(g_lock);
    auto& receiver = Receiver();
    // Also fails if the receiver was taken away after the connection was opened.
    if (!m_open || !receiver || !discoverable)
        return false;
    *discoverable = receiver->discoverable;
    return true;
}

bool CKavroBluetoothCommandHandler::SetDiscoverable(bool discoverable)
{
    std::lock_guard lock(g_lock);
    auto& receiver = Receiver();
    if (!m_open || !receiver || !receiver->writesSucceed)
        return false;
    receiver->discoverable = discoverable;
    return true;
}

bool CKavroBluetoothCommandHandler::GetFriendlyName(char* buffer, std::size_t capacity)
{
    std::lock_guard lock(g_lock);
    auto& receiver = Receiver();
    if (!m_open || !receiver || !buffer || capacity == 0)
        return false;
    // One byte is kept for the terminator and a longer name is cut: with a capacity of 8, "Kavro
    // Receiver" is returned as "Kavro R".
    const std::size_t length = std::min(receiver->friendlyName.size(), capacity - 1);
    std::memcpy(buffer, receiver->friendlyName.data(), length);
    buffer[length] = '\0';
    return true;
}

bool CKavroBluetoothCommandHandler::SetFriendlyName(const char* name)
{
    std::lock_guard lock(g_lock);
    auto& receiver = Receiver();
    // With writesSucceed false the write is refused and the old name stays, while reads still
    // work.
    if (!m_open || !receiver || !name || !receiver->writesSucceed)
        return false;
    receiver->friendlyName = name;
    return true;
}

bool CKavroBluetoothCommandHandler::GetSecurityMode(SECURITY_MODE& mode)
{
    std::lock_guard lock(g_lock);
    auto& receiver = Receiver();
    if (!m_open || !receiver)
        return false;
    mode = static_cast<SECURITY_MODE>(receiver->securityMode);
    return true;
}

bool CKavroBluetoothCommandHandler::SetSecurityMode(SECURITY_MODE mode)
{
    std::lock_guard lock(g_lock);
    auto& receiver = Receiver();
    if (!m_open || !receiver || !receiver->writesSucceed)
        return false;
    receiver->securityMode = mode;
    return true;
}

bool CKavroBluetoothCommandHandler::SetPINCode(const char* pin)
{
    std::lock_guard lock(g_lock);
    auto& receiver = Receiver();
    if (!m_open || !receiver || !pin || !receiver->writesSucceed)
        return false;
    receiver->pin = pin;
    return true;
}

bool CKavroBluetoothCommandHandler::CloseConnection()
{
    // Reports whether there was anything to close, so a second call returns false.
    const bool was = m_open;
    m_open = false;
    return was;
}

SORVIX_ERROR LookForKavroOnSpecifiedPort(PORTNUMBER, CCommandHandler** commands, CPortManager** ports, int)
{
    {
        // The port number plays no part in the search. Nothing is allocated until the receiver and
        // both output pointers are known to be there, so a failure leaves the caller nothing to
        // free.
        std::lock_guard lock(g_lock);
        if (!Receiver())
            return SORVIX_NO_RECEIVER;
    }
    if (!commands || !ports)
        return SORVIX_NO_RECEIVER;
    *commands = new CCommandHandler;
    *ports = new CPortManager;
    return SORVIX_OK;
}
