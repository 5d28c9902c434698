/*
 * Passes calibration calls on to the service connection, converting between the unsigned numbers
 * and references used here and the signed numbers and pointers used there. Without a connection
 * the calls still return: status methods give kNotSupported, the others a default, false, zero or
 * null. Port windows need more work, because the connection knows them as window handles while
 * callers hold objects; SetPortWindow translates in both directions.
 */
#include "calibration/ServiceConnectionAdapter.h"

#include "platform/system/MessageEndpoint.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace {
std::atomic<IPortWindowHandles*> g_handles { nullptr };

// Keeps the bit pattern: 0xFFFFFFFF travels as -1, and the cast back to unsigned restores it.
std::int32_t AsInt(std::uint32_t v) { return static_cast<std::int32_t>(v); }
} // namespace

void SetPortWindowHandles(IPortWindowHandles* handles) { g_handles.store(handles); }

IPortWindowHandles* GetPortWindowHandles() { return g_handles.load(); }

// The range test drops every id from kMsgPenDown to kMsgPenUp, so a notice that must be forwarded
// needs an id outside that range.
void CServiceConnectionAdapter::CHandleWindow::PostPortMessage(
    unsigned message, std::uintptr_t wParam, std::intptr_t lParam, const SCalibrationPenData*)
{
    // Pen data cannot travel to another window as a pointer; only the
    // device notices are forwarded.
    if (message >= kMsgPenDown && message <= kMsgPenUp)
        return;
    kavro::PostWindowMessage(handle, message, wParam, lParam);
}

ICalibrationPortWindow* CServiceConnectionAdapter::SetPortWindow(WB_PORTe port, ICalibrationPortWindow* window)
{
    if (!m_connection)
        return nullptr;
    IPortWindowHandles* handles = GetPortWindowHandles();
    HWND handle = 0;
    // A CHandleWindow handed out earlier already carries its handle, so putting such a window back
    // must not attach it again. A null window, or no handle table, leaves the handle 0.
    if (auto* known = dynamic_cast<CHandleWindow*>(window))
        handle = known->handle;
    else if (window && handles)
        handle = handles->Attach(window);

    const HWND previous = m_connection->SetPortWindow(port, handle);
    if (previous == 0)
        return nullptr;
    // The previous handle may stand for an object attached through the table, and then the caller
    // gets that object back. Only other handles are wrapped.
    if (handles) {
        if (ICalibrationPortWindow* attached = handles->Release(previous))
            return attached;
    }
    std::lock_guard lock(m_lock);
    // One wrapper is kept per handle, so the same handle gives the same pointer again. The adapter
    // owns it, and the caller must not delete it.
    auto& entry = m_handleWindows[previous];
    if (!entry)
        entry = std::make_unique<CHandleWindow>(previous);
    return entry.get();
}

std::uint32_t CServiceConnectionAdapter::GetHardwareInfo(WB_PORTe port, int index, SDeviceHardwareInfoBytes& info)
{
    if (!m_connection)
        return IKavroServiceConnection::kNotSupported;
    SDeviceHardwareInfo record;
    const std::uint32_t status = m_connection->GetHardwareInfo(port, index, &record);
    // Copied only on status 0; otherwise info keeps its old content. The copy is info.size() bytes
    // long, so the record must be at least that large.
    if (status == 0)
        std::memcpy(info.data(), record.bytes.data(), info.size());
    return status;
}

void CServiceConnectionAdapter::GetCountsPerMeter(WB_PORTe port, double& a, double& b)
{
    // Set before the call, so both outputs are defined even without a connection.
    a = b = kDefaultCountsPerMeter;
    if (m_connection)
        m_connection->GetCountsPerMeter(port, &a, &b);
}

// The return statements leave the enclosing method, so this fits only methods that return a
// status. A call with several arguments still counts as one macro argument, because its commas
// stand inside parentheses.
#define KAVRO_FORWARD(call)                                                                                            \
    do {                                                                                                               \
        if (!m_connection)                                                                                             \
            return IKavroServiceConnection::kNotSupported;                                                             \
        return m_connection->call;                                                                                     \
    } while (false)

std::uint32_t CServiceConnectionAdapter::SetPodLocation(WB_PORTe port, std::uint32_t location)
{
    KAVRO_FORWARD(SetPodLocation(port, AsInt(location)));
}

std::uint32_t CServiceConnectionAdapter::SetMouseMode(WB_PORTe port, std::uint32_t mode)
{
    KAVRO_FORWARD(SetMouseMode(port, AsInt(mode)));
}

std::uint32_t CServiceConnectionAdapter::SetResolution(WB_PORTe port, std::uint32_t key)
{
    KAVRO_FORWARD(SetResolution(port, AsInt(key)));
}

std::uint32_t CServiceConnectionAdapter::SetCalibrationMode(WB_PORTe port, std::uint32_t mode)
{
    KAVRO_FORWARD(SetCalibrationMode(port, AsInt(mode)));
}

std::uint32_t CServiceConnectionAdapter::SetCalibrationParams(WB_PORTe port, std::uint32_t a, std::uint32_t b)
{
    KAVRO_FORWARD(SetCalibrationParams(port, AsInt(a), AsInt(b)));
}

std::uint32_t CServiceConnectionAdapter::ComputeCalibration(WB_PORTe port, std::uint32_t value)
{
    KAVRO_FORWARD(ComputeCalibration(port, AsInt(value)));
}

std::uint32_t CServiceConnectionAdapter::GetCalibration(WB_PORTe port, std::uint32_t& length, std::uint8_t* bytes)
{
    KAVRO_FORWARD(GetCalibration(port, &length, bytes));
}

std::uint32_t CServiceConnectionAdapter::EnumCalibTable(
    WB_PORTe port, std::uint32_t index, std::uint32_t& key, std::uint32_t* second, std::uint32_t& count)
{
    if (!m_connection)
        return IKavroServiceConnection::kNotSupported;
    // count goes both ways: the caller's value is passed in through c and replaced on success. The
    // connection gets a valid address for the second number even when the caller passes null, and
    // on a non-zero status none of the caller's variables change.
    std::int32_t a = 0, b = 0, c = static_cast<std::int32_t>(count);
    const std::uint32_t status = m_connection->EnumCalibTable(port, AsInt(index), &a, &b, &c);
    if (status == 0) {
        key = static_cast<std::uint32_t>(a);
        if (second)
            *second = static_cast<std::uint32_t>(b);
        count = static_cast<std::uint32_t>(c);
    }
    return status;
}

int CServiceConnectionAdapter::GetNumCalibrationPoints(WB_PORTe port)
{
    if (!m_connection)
        return 0;
    const std::uint32_t count = m_connection->GetNumCalibrationPoints(port);
    // A count beyond the range of int becomes 0 instead of a negative number: 0xFFFFFFFF gives 0,
    // not -1.
    return count > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(count);
}

std::uint32_t CServiceConnectionAdapter::GetCalibrationPointGUIPosition(
    WB_PORTe port, int index, std::array<std::uint8_t, 32>& block)
{
    KAVRO_FORWARD(GetCalibrationPointGUIPosition(port, index, block.data()));
}

std::uint32_t CServiceConnectionAdapter::GetHardwareFeatures(WB_PORTe port, int index, std::uint32_t& bits)
{
    KAVRO_FORWARD(GetHardwareFeatures(port, index, &bits));
}

std::uint32_t CServiceConnectionAdapter::GetBoardDimension(WB_PORTe port, double& width, double& height)
{
    KAVRO_FORWARD(GetBoardDimension(port, &width, &height));
}

#undef KAVRO_FORWARD

bool CServiceConnectionAdapter::SetDwordSetting(const std::u16string& name, std::uint32_t value)
{
    return m_connection && m_connection->SetDwordSetting(name, value);
}

// The default also stands in for a missing connection, so the result does not tell the two cases
// apart.
std::uint32_t CServiceConnectionAdapter::GetDwordSettingOr(const std::u16string& name, std::uint32_t defaultValue)
{
    return m_connection ? m_connection->GetDwordSettingOr(name, defaultValue) : defaultValue;
}

bool CServiceConnectionAdapter::SetBinarySetting(
    const std::u16string& name, const std::uint8_t* bytes, std::size_t length)
{
    // The connection takes a signed 32-bit length, so anything above 2147483647 is refused before
    // the cast could change it.
    if (!m_connection || length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    return m_connection->SetBinarySetting(name, bytes, static_cast<std::int32_t>(length));
}

// Has no status to return; without a connection the size is dropped silently.
void CServiceConnectionAdapter::SetScreenSize(WB_PORTe port, std::uint32_t width, std::uint32_t height)
{
    if (m_connection)
        m_connection->SetScreenSize(port, AsInt(width), AsInt(height));
}
