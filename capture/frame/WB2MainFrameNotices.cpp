// The main window's notices: the document's notices held until the window is first shown, and
// the warning that a page's background cannot be drawn at the zoom asked for.
#include "capture/frame/WB2MainFrame.h"

#include "capture/model/WBBgrBitmap.h"
#include "capture/resources/Resource.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/StringTable.h"

#include <chrono>
#include <utility>

void CWB2MainFrame::MapNotices()
{
    MapMessage(kLowResourcesMessage, [this](WPARAM wParam, LPARAM) { return OnLowResources(wParam); });
    MapMessage(kShowHeldNoticesMessage, [this](WPARAM, LPARAM) -> LRESULT {
        std::vector<std::pair<unsigned, CString>> notices;
        notices.swap(m_heldNotices);
        for (const auto& [id, text] : notices)
            ShowMessage(id, text);
        return 0;
    });
}

void CWB2MainFrame::StartLowResourcesWarning()
{
    // The background is painted on worker threads too: they post, the window shows the box.
    const HWND window = m_hWnd;
    CWBBgrBitmap::SetLowResourcesHandler([window] { ::PostMessage(window, kLowResourcesMessage, 1, 0); });
}

void CWB2MainFrame::StopLowResourcesWarning() { CWBBgrBitmap::SetLowResourcesHandler(nullptr); }

LRESULT CWB2MainFrame::OnLowResources(WPARAM wParam)
{
    if (wParam != 1)
        return 1;
    const std::uint64_t now = m_clock ? m_clock()
                                      : std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                                          .count());
    if (m_lowResourcesWarnedAt && now - *m_lowResourcesWarnedAt <= kLowResourcesPauseMs)
        return 1;
    // Noted before the box shows: the redraws beneath it fail again and must not open another.
    m_lowResourcesWarnedAt = now;
    AfxMessageBox(CStringTable::Instance().Get(IDS_LOW_RESOURCES), MB_OK | MB_ICONWARNING);
    return 1;
}

void CWB2MainFrame::ShowNotice(unsigned id, const CString& text)
{
    if (m_noticesHeld && !IsWindowVisible()) {
        m_heldNotices.emplace_back(id, text);
        return;
    }
    ShowMessage(id, text);
}

void CWB2MainFrame::ShowInformation(unsigned, const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONINFORMATION); }

void CWB2MainFrame::ShowHeldNotices()
{
    m_noticesHeld = false;
    // From the message loop, once the window manager has the window up: the box goes over it.
    if (!m_heldNotices.empty())
        PostMessage(kShowHeldNoticesMessage);
}
