/*
 * Opens ports in the pen-device library on behalf of clients, shares each open port among them and
 * turns device messages into records for the clients whose masks want them. A request acquires a
 * port object, works on it and releases it; the reference count and the registrations together
 * decide when housekeeping may drop the object and free its window. Opening also builds the
 * calibration manager, which routing later uses to add screen coordinates to pen samples. Library
 * calls run under the device lock, while registrations are read and changed under the port's own
 * lock.
 */
#include "service/ServicePorts.h"

#include "calibration/DisplayGeometry.h"
#include "common/protocol/DeviceServiceProtocol.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <string>

namespace kavro::service {

using protocol::SServiceEventRecord;

namespace {

    // A steady clock, so that setting the system time neither stretches nor cuts short the failure
    // cache and the idle wait.
    std::uint64_t SteadyMs()
    {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

    // Ports of the service's own USB range and the stitched system close in the
    // library as soon as their last client leaves.
    constexpr std::uint32_t kStitchedSystemPort = 255;

    // Port 239 stays open for the idle wait after its last client; 240 to 255 do not.
    bool ClosesAtOnce(std::uint32_t port) { return port >= 240 && port <= 255; }

    SServiceEventRecord Notice(std::uint32_t wParam, std::uint32_t port)
    {
        // A notice has no pen data and no screen position. The port number goes in twice, as the
        // record's port and in the place where routed messages carry their lParam.
        return SServiceEventRecord::Make(port, protocol::kNoticeService, wParam, nullptr, port, false, 0, 0);
    }

    std::unique_ptr<CCalibrationManager> DefaultManager(IKavroServiceConnection* connector, WB_PORTe port)
    {
        return std::make_unique<CCalibrationManager>(connector, port, false);
    }

} // namespace

std::u16string CServicePorts::CalibrationSettingName(std::uint32_t port)
{
    const std::string name = "PortSettings\\CalibrationPort." + std::to_string(port);
    // Widening byte by byte is right only because the name is plain ASCII. Port 3 gives
    // PortSettings\CalibrationPort.3.
    return std::u16string(name.begin(), name.end());
}

CServicePorts::CServicePorts(
    IServiceClientSink& clients, std::vector<IWBPortWindow*> windows, Clock clock, CDeviceSettingsStore* settings)
    : m_clients(clients)
    , m_settings(settings)
    , m_windows(std::move(windows))
    , m_clock(clock ? std::move(clock) : Clock(SteadyMs))
    , m_managerFactory(DefaultManager)
{
}

void CServicePorts::SetManagerFactory(ManagerFactory factory)
{
    // Managers are made under the device lock, so the factory cannot change in the middle of an
    // open. Managers that exist already stay as they are; an empty factory brings the default
    // back.
    std::lock_guard device(m_deviceLock);
    m_managerFactory = factory ? std::move(factory) : ManagerFactory(DefaultManager);
}

std::shared_ptr<SServicePort> CServicePorts::AcquirePort(std::uint32_t port, bool create)
{
    std::lock_guard lock(m_portListLock);
    for (auto& p : m_ports) {
        if (p->port == port) {
            // Counted under the list lock, which housekeeping also holds while it looks for idle
            // ports, so an object just handed out cannot be erased.
            ++p->references;
            return p;
        }
    }
    if (!create || port > kMaxPort || m_ports.size() >= m_windows.size())
        return nullptr;
    std::vector<bool> used(m_windows.size(), false);
    for (auto& p : m_ports)
        used[static_cast<size_t>(p->window)] = true;
    // A free window is certain to be found: each port holds a different one, and there are fewer
    // ports than windows here. With windows 0 and 2 in use, the new port gets 1.
    auto free = std::find(used.begin(), used.end(), false);
    auto object = std::make_shared<SServicePort>();
    object->port = port;
    object->window = static_cast<int>(free - used.begin());
    object->references = 1;
    object->lastUse = Now();
    // Far enough back that the first open is never answered from the failure
    // cache; unsigned subtraction keeps that true across a wrap of the clock.
    object->lastFailure = Now() - 12000;
    m_ports.push_back(object);
    return object;
}

void CServicePorts::ReleasePort(const std::shared_ptr<SServicePort>& port)
{
    if (!port)
        return;
    std::lock_guard lock(m_portListLock);
    // Reaching zero closes nothing here. The object stays in the list, with its failure cache,
    // until housekeeping finds it idle.
    --port->references;
}

std::uint32_t CServicePorts::OpenPortForClient(SServicePort& port, std::uint32_t clientId, std::uint32_t mask)
{
    std::lock_guard device(m_deviceLock);
    std::lock_guard own(port.lock);
    // An open port is shared as it is: closing and reopening it for a further
    // client would cut off the clients already drawing on it.
    if (!port.open) {
        // Spares the library a retry right after a failure. If an open failed at 10000 ms, one at
        // 11999 gets the same result back without a library call, and one at 12000 tries again.
        if (Now() - port.lastFailure < kFailureCacheMs && port.lastFailureResult != 0)
            return port.lastFailureResult;
        IWBPortWindow* window = m_windows[static_cast<size_t>(port.window)];
        std::uint32_t r = WBOpenPort(static_cast<WB_PORTe>(port.port), window);
        // A receiver the library does not serve may be the HID receiver.
        if (r != 0 && m_hid && m_hid->Open(window))
            r = 0;
        if (r != 0) {
            port.lastFailure = Now();
            port.lastFailureResult = r;
            port.lastUse = Now();
            return r;
        }
        port.open = true;
        // Needs the device lock taken above, and comes after the library's open because the
        // manager may query the receiver through its connector.
        CreateCalibrationManager(port);
        // A stitched system of receivers gets its calibration block at every open.
        if (port.port == kStitchedSystemPort && m_settings) {
            auto block = m_settings->GetSettingBinary(u"PortSettings\\StitchCalInfo", protocol::kCalibrationBlockSize);
            if (block)
                WBSetCalibration(kStitchedSystemPort, static_cast<std::uint32_t>(block->size()), block->data());
        }
    }
    // Sent for every client that joins, also when the port was open already; the joining client is
    // left out since it has the reply.
    m_clients.SendEventToOtherClient(Notice(protocol::kNoticePortOpened, port.port), clientId);
    // The same client may register again, with another mask. Each entry then needs its own close,
    // and routing takes care not to send an event twice.
    port.registrations.push_back({ clientId, mask });
    return protocol::kStatusSuccess;
}

std::uint32_t CServicePorts::ClosePortForClient(SServicePort& port, std::uint32_t clientId)
{
    std::lock_guard device(m_deviceLock);
    std::lock_guard own(port.lock);
    auto& regs = port.registrations;
    auto it = std::find_if(regs.begin(), regs.end(), [&](auto& r) { return r.clientId == clientId; });
    // Removes one registration at most. A client without any still gets success, and if the port
    // has no registrations left the steps below run for it too.
    if (it != regs.end())
        regs.erase(it);
    if (regs.empty()) {
        if (ClosesAtOnce(port.port)) {
            WBClosePort(static_cast<WB_PORTe>(port.port));
            port.open = false;
        } else {
            // The idle wait starts now, so a client that comes back within it finds the port still
            // open and its calibration loaded.
            port.lastUse = Now();
        }
    }
    return protocol::kStatusSuccess;
}

void CServicePorts::CloseAllPortsForClient(std::uint32_t clientId)
{
    std::lock_guard lock(m_portListLock);
    for (auto& p : m_ports) {
        // Each close removes one registration, so a client registered twice on a port takes two
        // rounds. The port's lock is let go before the close, which takes the device lock first
        // and then this lock again; holding on to it would deadlock.
        for (;;) {
            bool registered;
            {
                std::lock_guard own(p->lock);
                registered = std::any_of(
                    p->registrations.begin(), p->registrations.end(), [&](auto& r) { return r.clientId == clientId; });
            }
            if (!registered)
                break;
            ClosePortForClient(*p, clientId);
        }
    }
}

bool CServicePorts::ClosePortIfIdle(SServicePort& port)
{
    std::lock_guard device(m_deviceLock);
    std::lock_guard own(port.lock);
    // The reference count belongs to the list lock, which housekeeping holds around this call.
    // With the last use at 10000 ms, the port is kept at 14999 and closed at 15000. A port whose
    // open failed goes the same way, since a failure sets the last use too.
    if (port.references != 0 || !port.registrations.empty() || Now() - port.lastUse < kIdleCloseMs)
        return false;
    WBClosePort(static_cast<WB_PORTe>(port.port));
    port.open = false;
    m_clients.SendEventToOtherClient(Notice(protocol::kNoticePortClosed, port.port), 0);
    return true;
}

void CServicePorts::CreateCalibrationManager(SServicePort& port)
{
    // The old manager goes before a new one is made, so a failure below leaves the port with none
    // rather than with one from an earlier open. The connector is kept, as it refers to the port
    // object and not to a single open.
    port.manager.reset();
    if (!port.connector)
        port.connector = std::make_unique<CPortCalibrationConnector>(port, m_deviceLock, m_hid);
    try {
        port.manager = m_managerFactory(port.connector.get(), static_cast<WB_PORTe>(port.port));
    } catch (const std::bad_alloc&) {
        // Without a manager the port still works; its samples go out uncalibrated.
        port.manager.reset();
        return;
    }
    if (!port.manager || !m_settings)
        return;
    auto text = m_settings->GetSettingString(CalibrationSettingName(port.port), kMaxStoredCalibrationLength + 1);
    if (text)
        port.manager->ReadCalibrationFromString(*text);
}

bool CServicePorts::IsPortCalibrated(SServicePort& port)
{
    std::lock_guard device(m_deviceLock);
    return port.manager && port.manager->IsCalibrated();
}

bool CServicePorts::GetCalibratedRect(SServicePort& port, CalibrationRect& rect)
{
    std::lock_guard device(m_deviceLock);
    rect = {};
    if (!port.manager || !port.manager->IsCalibrated())
        return false;
    rect = port.manager->GetCalibratedRect();
    return !rect.IsEmpty();
}

void CServicePorts::SetScreenSize(SServicePort& port, std::uint32_t width, std::uint32_t height)
{
    std::lock_guard device(m_deviceLock);
    // The top bit is not part of a size; a value that large would turn negative.
    const int w = static_cast<int>(width & 0x7FFFFFFF);
    const int h = static_cast<int>(height & 0x7FFFFFFF);
    // A zero in either size leaves the stored geometry alone. 1920 by 1080 becomes a desktop from
    // 0,0 that is also the primary display; a width of 0x80000000 masks to 0 and stores nothing.
    if (w != 0 && h != 0) {
        SDisplayGeometry geometry;
        geometry.desktop = { 0, 0, w, h };
        geometry.primaryWidth = w;
        geometry.primaryHeight = h;
        SetStoredDisplayGeometry(geometry);
    }
    if (port.manager)
        port.manager->OnDisplayChange(width, height);
}

bool CServicePorts::LoadCalibrationString(SServicePort& port, std::u16string_view text)
{
    std::lock_guard device(m_deviceLock);
    return port.manager && port.manager->ReadCalibrationFromString(text);
}

void CServicePorts::ServiceHousekeeping()
{
    std::lock_guard lock(m_portListLock);
    for (auto it = m_ports.begin(); it != m_ports.end();) {
        // The list lock is held over the whole walk, so no one can acquire a port between the idle
        // check and its removal. Erasing the object also frees its window for another port.
        if (ClosePortIfIdle(**it))
            it = m_ports.erase(it);
        else
            ++it;
    }
}

void CServicePorts::OnPortWindowMessage(
    int window, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam, const protocol::SDevicePenData& pen)
{
    // Held until the event has been sent, which keeps the port object in the list without taking a
    // reference.
    std::lock_guard lock(m_portListLock);
    for (auto& p : m_ports) {
        if (p->window == window) {
            RoutePortEvent(*p, message, wParam, lParam, pen);
            return;
        }
    }
}

bool CServicePorts::TryRoutePenSample(
    int window, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam, const protocol::SDevicePenData& pen)
{
    if (!protocol::IsPenMessage(message))
        return false;
    std::unique_lock list(m_portListLock, std::try_to_lock);
    if (!list.owns_lock())
        return false;
    for (auto& p : m_ports)
        if (p->window == window)
            return RoutePortEvent(*p, message, wParam, lParam, pen, false);
    // No port uses this window. Reported as done, because queueing the sample would only have the
    // main loop drop it later.
    return true;
}

bool CServicePorts::RoutePortEvent(SServicePort& port, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
    const protocol::SDevicePenData& pen, bool waitForLocks)
{
    // The pen data mean something for pen messages only; other messages are matched against the
    // masks with tool 0.
    std::uint32_t toolId = protocol::IsPenMessage(message) ? pen.toolId : 0;
    if (message == protocol::kDeviceLost) {
        std::lock_guard device(m_deviceLock);
        std::lock_guard own(port.lock);
        // Marking the port closed makes the next client's open go to the library again. The
        // registrations stay, so the clients on the port can still be told by the routing below,
        // which starts with both locks released.
        WBClosePort(static_cast<WB_PORTe>(port.port));
        port.open = false;
    }
    // An event that no mask bit stands for can have no takers, so it counts as handled before the
    // conversion is paid for.
    if (protocol::EventMaskBitFor(message, toolId) == 0)
        return true;
    bool calibrated = false;
    double screenX = 0.0, screenY = 0.0;
    if (protocol::IsPenMessage(message)) {
        // Held only while converting and let go before the port's lock is taken, so sending to
        // clients does not keep the library's other callers waiting.
        std::unique_lock device(m_deviceLock, std::defer_lock);
        if (waitForLocks)
            device.lock();
        else if (!device.try_lock())
            return false;
        if (port.manager && port.manager->IsCalibrated()) {
            double x = 0.0, y = 0.0;
            // A position the transform cannot place is no position at all.
            calibrated = port.manager->Convert(pen.x, pen.y, x, y) && std::isfinite(x) && std::isfinite(y);
            if (calibrated) {
                screenX = x;
                screenY = y;
            }
        }
    }
    auto record = SServiceEventRecord::Make(
        port.port, message, wParam, &pen, static_cast<std::uint32_t>(lParam), calibrated, screenX, screenY);
    std::unique_lock own(port.lock, std::defer_lock);
    if (waitForLocks)
        own.lock();
    else if (!own.try_lock())
        return false;
    // A client registered twice on a port still gets each event once (without a set to allocate
    // on the pen's thread: a port has few registrations).
    const auto& regs = port.registrations;
    for (auto reg = regs.begin(); reg != regs.end(); ++reg) {
        const auto wants
            = [&](const SPortRegistration& r) { return protocol::MaskWantsEvent(r.mask, message, toolId); };
        // Skips an entry if an earlier one of the same client wants the event too. With entries
        // for clients 5, 7 and 5 that all want it, the third is skipped; if the first does not
        // want it, the third sends it.
        if (!wants(*reg) || std::any_of(regs.begin(), reg, [&](const SPortRegistration& r) {
                return r.clientId == reg->clientId && wants(r);
            }))
            continue;
        m_clients.SendEventToClient(reg->clientId, record);
    }
    return true;
}

std::uint32_t CServicePorts::CallIfOpen(SServicePort& port, const std::function<std::uint32_t()>& call)
{
    std::lock_guard device(m_deviceLock);
    {
        // The port's lock is needed only to read the flag. The device lock stays held during the
        // call, and since the flag changes only under both, the port cannot close midway.
        std::lock_guard own(port.lock);
        if (!port.open)
            return protocol::kStatusPortNotOpen;
    }
    return call();
}

bool CServicePorts::IsOpen(SServicePort& port)
{
    std::lock_guard own(port.lock);
    return port.open;
}

size_t CServicePorts::PortCount()
{
    std::lock_guard lock(m_portListLock);
    return m_ports.size();
}

} // namespace kavro::service
