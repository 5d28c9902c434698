// WM_COPYDATA bytes handed over by another copy of the program.
#include "capture/frame/WB2MainFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    COPYDATASTRUCT copy;
    copy.dwData = kCopyDataOpenDocument;
    copy.cbData = DWORD(size);
    copy.lpData = size ? data : nullptr;
    CString path = CWB2MainFrame::PathFromCopyData(&copy);
    if (std::size_t(path.GetLength()) * 2 > size)
        __builtin_trap();
    return 0;
}
