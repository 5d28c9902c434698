// The program's command line, as any launcher, shortcut or other program may start it: the
// input is split at zero bytes into arguments (UTF-8, as the process gets them), each read as a
// switch or a parameter. Whatever is given, the numbers stay within their ranges.
#include "capture/app/CmdLineInfo.h"
#include "platform/ui/WinApp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<CString> arguments;
    std::string argument;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            arguments.push_back(CString::FromUtf8(argument));
            argument.clear();
        } else {
            argument += char(data[i]);
        }
    }
    CCmdLineInfo info;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        CString text;
        bool isSwitch = false;
        CWinApp::SplitArgument(arguments[i], text, isSwitch);
        info.ParseParam(text.GetString(), isSwitch ? TRUE : FALSE, i + 1 == arguments.size() ? TRUE : FALSE);
    }
    if (info.m_nMaxMetafile < 50 || info.m_nMaxMetafile > 10240 || info.m_nBlockSize < 1 || info.m_nBlockSize > 8
        || info.m_nBgrPixels < 10 || info.m_nBgrPixels > 4000)
        std::abort();
    return 0;
}
