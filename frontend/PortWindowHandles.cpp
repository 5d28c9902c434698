/*
 * Gives each calibration screen a hidden window of its own and passes that window's port messages
 * on to the screen. Attach creates the window and files it under its handle, and Release destroys
 * it and hands the screen back. The map owns the windows but not the screens, so a screen has to
 * stay alive until its handle is released.
 */
#include "frontend/PortWindowHandles.h"

#include "common/PenSampleRing.h"
#include "platform/ui/Wnd.h"
#include "platform/ui/WndClassRegistry.h"

namespace {
constexpr const char16_t* kClassName = u"KavroCalibrationPortWindow";
}

class CPortWindowHandles::CForwardingWindow : public CWnd {
public:
    explicit CForwardingWindow(ICalibrationPortWindow* target)
        : m_target(target)
    {
    }
    ICalibrationPortWindow* Target() const { return m_target; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The range test also covers every message number between pen down and pen up.
        if (message >= kMsgPenDown && message <= kMsgPenUp) {
            // A sample rewritten since it was posted is dropped, as the main window drops it.
            auto sample = CPenSampleRing::Read(static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam));
            if (sample) {
                // The pen data lives on this stack frame, so the pointer holds only during the
                // call.
                const SCalibrationPenData pen { sample->toolId, sample->x, sample->y, sample->deviceFlags };
                m_target->PostPortMessage(message, 0, CPenSampleRing::RecordLParam(lParam), &pen);
            }
            return 0;
        }
        if (message == kMsgDeviceLost || message == kMsgDeviceButton || message == kMsgDeviceButtonEx) {
            m_target->PostPortMessage(
                message, static_cast<std::uintptr_t>(wParam), static_cast<std::intptr_t>(lParam), nullptr);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    ICalibrationPortWindow* m_target;
};

CPortWindowHandles::CPortWindowHandles() { CWndClassRegistry::Instance().Register(kClassName); }

CPortWindowHandles::~CPortWindowHandles()
{
    for (auto& [handle, window] : m_windows)
        window->DestroyWindow();
}

HWND CPortWindowHandles::Attach(ICalibrationPortWindow* target)
{
    auto window = std::make_unique<CForwardingWindow>(target);
    // On failure nothing enters the map and the unique pointer frees the window object.
    if (!window->CreateEx(0, kClassName, u"", WS_POPUP, CRect(-10000, -10000, -10000, -10000), nullptr, 0))
        return 0;
    const HWND handle = window->m_hWnd;
    m_windows[handle] = std::move(window);
    return handle;
}

ICalibrationPortWindow* CPortWindowHandles::Release(HWND handle)
{
    auto it = m_windows.find(handle);
    if (it == m_windows.end())
        return nullptr;
    // The target is read before erase frees the window that holds it.
    ICalibrationPortWindow* target = it->second->Target();
    it->second->DestroyWindow();
    m_windows.erase(it);
    return target;
}
