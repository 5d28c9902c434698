// Recovery copy and note names as a folder listing gives them: arbitrary UTF-16 units read as a
// path, parsed, and a title cut to a name part that must parse back to itself; the same bytes
// read as a note's contents.

#include "capture/app/RecoveryFileName.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    if (auto parts = recovery_names::Parse(text)) {
        if (parts->slot < 0 || parts->slot > 9 || (parts->generation != 0 && parts->generation != 1))
            std::abort();
    }
    if (auto note = recovery_names::ParseNote(text); note && (note->slot < 0 || note->slot > 9))
        std::abort();
    // The same bytes as a note's: anything read back is an absolute path.
    const std::u16string noted
        = recovery_names::PathOfNote(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!noted.empty() && noted.front() != u'/')
        std::abort();
    const std::u16string name = recovery_names::NamePartOfTitle(text);
    if (name.find_first_of(u"/\\") != std::u16string::npos && name != u"Untitled")
        std::abort();
    const std::u16string file = recovery_names::FileName(3, u'0', name);
    auto back = recovery_names::Parse(file);
    if (!back || back->slot != 3 || back->name != name)
        std::abort();
    return 0;
}
