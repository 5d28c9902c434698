// File names in a class folder of the session's window-class table are read
// back as window handles; any process of the user can put names there.
#include "platform/system/SessionWindowClasses.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    std::string_view name(reinterpret_cast<const char*>(data), size);
    std::uint32_t hwnd = kavro::CSessionWindowClasses::HandleFromFileName(name);
    // A name is read as a handle only when it is exactly the handle's decimal form.
    if (hwnd != 0 && std::to_string(hwnd) != name)
        std::abort();
    return 0;
}
