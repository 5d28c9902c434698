#pragma once
// Language ids as the suite stores them (16-bit: primary language in the low
// ten bits, sub-language above), their short codes, and the languages of the
// running system.

#include <cstdint>
#include <string>

using LanguageId = std::uint16_t;

constexpr LanguageId PrimaryLanguage(LanguageId id) { return id & 0x3FF; }
constexpr LanguageId SubLanguage(LanguageId id) { return id >> 10; }
// The primary language with the default sub-language.
constexpr LanguageId DefaultSubLanguage(LanguageId id) { return (id & 0x3FF) | 0x400; }

// "ar", "chns"/"chnt", "ge", "en", "sp", "fr", "it", "jp", "pt", "se"; empty
// for a language without a code.
std::u16string LanguageCode(LanguageId id);
// The id of a code above (the default sub-language; "chns" simplified
// Chinese); 0 for an unknown code.
LanguageId LanguageIdOfCode(const std::u16string& code);

struct SUiLanguageEnvironment {
    LanguageId userDefault;
    LanguageId systemDefault;
};

// From the process locale (LC_MESSAGES / LANG), English when unknown.
SUiLanguageEnvironment SystemUiLanguages();
