/*
 * Translates between numeric language ids, the short codes and the system locale. A table maps
 * primary languages to codes and back, while Chinese is handled apart because its code depends on
 * the sub-language. FromLocale also yields ids, such as Dutch, for which LanguageCode answers an
 * empty string, so callers must expect that.
 */
#include "calibration/UiLanguage.h"

#include <QLocale>

namespace {

struct CodeEntry {
    LanguageId primary;
    const char16_t* code;
    LanguageId defaultId;
};

constexpr CodeEntry kCodes[] = {
    { 0x01, u"ar", 0x0401 },
    { 0x07, u"ge", 0x0407 },
    { 0x09, u"en", 0x0409 },
    { 0x0A, u"sp", 0x0C0A },
    { 0x0C, u"fr", 0x040C },
    { 0x10, u"it", 0x0410 },
    { 0x11, u"jp", 0x0411 },
    { 0x16, u"pt", 0x0416 },
    { 0x1D, u"se", 0x041D },
};

constexpr LanguageId kChinese = 0x04;

} // namespace

std::u16string LanguageCode(LanguageId id)
{
    const LanguageId primary = PrimaryLanguage(id);
    if (primary == kChinese) {
        const LanguageId sub = SubLanguage(id);
        // 0x0804 >> 10 is 2 and gives "chns"; 0x0404 >> 10 is 1 and gives "chnt", as does any
        // sub-language other than 2 and 4.
        return sub == 2 || sub == 4 ? u"chns" : u"chnt";
    }
    for (const CodeEntry& e : kCodes)
        if (e.primary == primary)
            return e.code;
    return {};
}

LanguageId LanguageIdOfCode(const std::u16string& code)
{
    if (code == u"chns")
        return 0x0804;
    if (code == u"chnt")
        return 0x0404;
    // The match is exact and case-sensitive. The id found need not equal DefaultSubLanguage: "sp"
    // gives 0x0C0A, not 0x040A.
    for (const CodeEntry& e : kCodes)
        if (code == e.code)
            return e.defaultId;
    return 0;
}

namespace {

LanguageId FromLocale(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Arabic:
        return 0x0401;
    case QLocale::Chinese:
        // Any script other than traditional Han counts as simplified.
        return locale.script() == QLocale::TraditionalHanScript ? 0x0404 : 0x0804;
    case QLocale::German:
        return 0x0407;
    case QLocale::Spanish:
        return 0x0C0A;
    case QLocale::French:
        return 0x040C;
    case QLocale::Italian:
        return 0x0410;
    case QLocale::Japanese:
        return 0x0411;
    case QLocale::Portuguese:
        return locale.territory() == QLocale::Portugal ? 0x0816 : 0x0416;
    case QLocale::Swedish:
        return 0x041D;
    case QLocale::Dutch:
        return 0x0413;
    case QLocale::Danish:
        return 0x0406;
    case QLocale::NorwegianBokmal:
        return 0x0414;
    case QLocale::Finnish:
        return 0x040B;
    case QLocale::Polish:
        return 0x0415;
    case QLocale::Russian:
        return 0x0419;
    case QLocale::Korean:
        return 0x0412;
    case QLocale::Latvian:
        return 0x0426;
    case QLocale::English:
        return locale.territory() == QLocale::UnitedKingdom ? 0x0809 : 0x0409;
    default:
        return 0x0409;
    }
}

} // namespace

SUiLanguageEnvironment SystemUiLanguages()
{
    // One locale fills both fields, so user and system default are equal here.
    const LanguageId language = FromLocale(QLocale::system());
    return { language, language };
}
