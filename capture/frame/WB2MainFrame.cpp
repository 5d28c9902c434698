#include "capture/frame/WB2MainFrame.h"

#include "capture/frame/MainFrameApp.h"
#include "platform/ui/WinApp.h"

#include <QWidget>

namespace {

// Smallest size the frame can be dragged to.
constexpr int kMinTrackWidth = 610;
constexpr int kMinTrackHeight = 450;

} // namespace

CString CWB2MainFrame::PathFromCopyData(const COPYDATASTRUCT* data)
{
    if (!data->lpData || data->cbData < 2)
        return CString();
    const auto* bytes = static_cast<const std::uint8_t*>(data->lpData);
    std::u16string path;
    for (DWORD i = 0; i + 1 < data->cbData; i += 2) {
        char16_t unit = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0)
            break;
        path += unit;
    }
    return CString(std::move(path));
}

BOOL CWB2MainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // The frame writes its own caption; the class is what a second copy looks for.
    cs.style &= ~FWS_ADDTOTITLE;
    cs.lpszClass = kMainFrameClassName;
    return CFrameWnd::PreCreateWindow(cs);
}

int CWB2MainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    if (QWidget* widget = GetWidget()) {
        widget->setMinimumSize(kMinTrackWidth, kMinTrackHeight);
        widget->resize(1024, 768);
    }
    return 0;
}

BOOL CWB2MainFrame::OnCopyData(CWnd*, const COPYDATASTRUCT* data)
{
    if (!data)
        return FALSE;
    if (data->dwData == kCopyDataOpenDocument) {
        CString path = PathFromCopyData(data);
        if (auto* app = dynamic_cast<IMainFrameApp*>(AfxGetApp()); app && !path.IsEmpty())
            app->OpenDocumentFromFrame(path);
        return TRUE;
    }
    if (data->dwData == kCopyDataJoinMeeting) {
        // Not while a modal dialog is up: the join would open over it.
        if (GetLastActivePopup() == this)
            PostMessage(WM_COMMAND, MAKEWPARAM(kJoinLeaveMeetingCommand, 0), 0);
        return TRUE;
    }
    return FALSE;
}
