#pragma once
// The Windows "ANSI" code page of narrow texts in files and on the wire.
// It is chosen here and nowhere else: code page 1252 (Western European).

#include <string>
#include <string_view>

namespace kavro {

constexpr unsigned kAnsiCodePage = 1252;

// Narrow bytes in the ANSI code page to UTF-16. Every byte maps to one unit;
// the five bytes that 1252 leaves undefined map to the same-valued C1 control.
std::u16string AnsiToUtf16(std::string_view ansi);

// UTF-16 to the ANSI code page; characters it cannot hold become '?'.
// Unpaired surrogates count as one character each.
std::string Utf16ToAnsi(std::u16string_view text);

// UTF-8 <-> UTF-16 for texts that come from or go to the Linux side
// (paths, the console). Invalid UTF-8 becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace kavro
