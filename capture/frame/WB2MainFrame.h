#pragma once
// CWB2MainFrame: the capture program's main window. For now the frame itself,
// registered as "TavrinClientClass" so a second copy finds it, with the
// hand-off messages it answers; its bars, panels and document window come
// with the main-frame work.

#include "platform/ui/FrameWnd.h"

constexpr const char16_t* kMainFrameClassName = u"TavrinClientClass";
constexpr const char16_t* kCaptureViewClassName = u"KavroCapViewClass";
// WM_COPYDATA codes of the single-instance hand-off.
constexpr std::uint32_t kCopyDataOpenDocument = 0x498EDA4D;
constexpr std::uint32_t kCopyDataJoinMeeting = 0x498EDA4C;
constexpr UINT kJoinLeaveMeetingCommand = 32801;

class CWB2MainFrame : public CFrameWnd {
public:
    CWB2MainFrame() = default;

    // The document path of an open-document hand-off: UTF-16 up to its
    // terminating zero. A missing zero or an odd byte count is tolerated, never
    // read past.
    static CString PathFromCopyData(const COPYDATASTRUCT* data);

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* cs) override;
    BOOL OnCopyData(CWnd* sender, const COPYDATASTRUCT* data) override;
};
