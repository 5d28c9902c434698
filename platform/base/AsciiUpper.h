#pragma once
// Names compared without regard to case the way the session's tables store them (atoms, window
// classes): only the ASCII letters fold, so every process and every stored table agree.

#include <string>
#include <string_view>

inline std::u16string AsciiUpper(std::u16string_view name)
{
    std::u16string out(name);
    for (auto& ch : out)
        if (ch >= u'a' && ch <= u'z')
            ch = static_cast<char16_t>(ch - u'a' + u'A');
    return out;
}
