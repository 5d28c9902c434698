// The front end's command line, as the service, a session's start-up or any program may give
// it: the input is split at zero bytes into arguments (UTF-8), each read for the front end's
// switches and for the language the language helper takes from it.
#include "common/GeneralAppConfigCmdLineInfo.h"
#include "frontend/ProjectionCmdLineInfo.h"
#include "platform/ui/WinApp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    std::vector<CString> arguments;
    std::string argument;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            arguments.push_back(CString::FromUtf8(argument));
            argument.clear();
        } else {
            argument += char(data[i]);
        }
    }
    CProjectionCmdLineInfo info;
    std::vector<std::u16string> plain;
    for (size_t i = 0; i < arguments.size(); ++i) {
        CString text;
        bool isSwitch = false;
        CWinApp::SplitArgument(arguments[i], text, isSwitch);
        info.ParseParam(text.GetString(), isSwitch ? TRUE : FALSE, i + 1 == arguments.size() ? TRUE : FALSE);
        plain.push_back(arguments[i].str());
    }
    KavroLanguageHelper::CGeneralAppConfigCmdLineInfo language;
    language.ParseCommandLine(plain);
    if (language.HasLanguage() && language.Language().size() > size)
        std::abort();
    return 0;
}
