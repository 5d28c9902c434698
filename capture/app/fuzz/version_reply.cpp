// The version page reader and the version text parser.
#include "capture/app/VersionCheck.h"

#include <cstddef>
#include <cstdint>

// Whatever FindVersionInReply extracts is compared as the available version, then the input's
// first 200 bytes as the running one, so both arguments meet arbitrary text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const CString version = FindVersionInReply(reply, CString(u"Last Version Number:"));
    IsOlderVersion(CString(u"1.0.0.0"), version);
    IsOlderVersion(CString::FromAnsi(reply.substr(0, 200)), CString(u"2.5.1.120 beta"));
    return 0;
}
