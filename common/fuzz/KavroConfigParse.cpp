// The configuration block comes from a language bundle on disk.
#include "common/LanguageHelper.h"

#include "platform/base/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    auto text = kavro::AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)KavroLanguageHelper::ParseKavroConfig(text);
    return 0;
}
