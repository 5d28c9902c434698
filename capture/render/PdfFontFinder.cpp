/*
 * Asks fontconfig for fonts sorted by closeness to the wanted face, weight and slant, then walks
 * the list until a .ttf file qualifies. Without needed text only the named face itself qualifies;
 * with it, coverage of the characters decides. The output is written only on success.
 */
#include "capture/render/PdfFontFinder.h"

#include "platform/base/CodePage.h"

#include <fontconfig/fontconfig.h>

#include <QList>
#include <QString>

namespace {

// The font format in the search pattern is a preference, not a filter, so other files still turn
// up among the candidates and are sorted out here by their extension.
bool IsTrueTypeFile(const char* path)
{
    return QString::fromUtf8(path).endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive);
}

// The style words follow what was asked for, not the style of the file that was found.
std::string PdfName(const std::u16string& face, bool bold, bool italic)
{
    std::string name = kavro::Utf16ToUtf8(face) + (bold ? " Bold" : "") + (italic ? " Italic" : "");
    for (char& c : name)
        if (c == ' ')
            c = '-';
    return name;
}

} // namespace

bool CPdfFontFinder::Find(
    const std::u16string& face, bool bold, bool italic, const std::u16string& textNeeded, SPdfFontFile& out)
{
    if (!FcInit())
        return false;
    const std::string family = kavro::Utf16ToUtf8(face);
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    FcCharSet* needed = nullptr;
    if (!textNeeded.empty()) {
        needed = FcCharSetCreate();
        const QString text = QString::fromStdU16String(textNeeded);
        // Control characters such as line breaks are left out because fonts seldom have glyphs for
        // them, and requiring them would rule out usable faces. Going through UCS-4 joins
        // surrogate pairs into one character.
        for (const uint ucs : text.toUcs4())
            if (ucs >= 0x20)
                FcCharSetAddChar(needed, ucs);
        FcPatternAddCharSet(pattern, FC_CHARSET, needed);
    }
    // Fontconfig expects both substitutions on the pattern before a sort or match.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    bool found = false;
    FcResult result;
    // FcFalse turns trimming off. A trimmed list drops fonts that add no new characters to the
    // earlier ones, and one of those may be the only .ttf file that covers the whole text.
    FcFontSet* candidates = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    for (int i = 0; candidates && i < candidates->nfont && !found; ++i) {
        FcPattern* font = candidates->fonts[i];
        FcChar8* file = nullptr;
        FcChar8* matchedFamily = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch
            || !IsTrueTypeFile(reinterpret_cast<char*>(file)))
            continue;
        FcPatternGetString(font, FC_FAMILY, 0, &matchedFamily);
        const bool sameFace = matchedFamily
            && QString::fromUtf8(reinterpret_cast<char*>(matchedFamily))
                    .compare(QString::fromStdString(family), Qt::CaseInsensitive)
                == 0;
        // Here the face name does not matter for acceptance, only for the sort order. A candidate
        // that lacks even one character is passed over and the search goes on.
        if (needed) {
            FcCharSet* has = nullptr;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetIsSubset(needed, has))
                continue;
        } else if (!sameFace) {
            // Files of other types were skipped above, so without needed text the first .ttf
            // candidate settles the search.
            break; // sorted best first: the face itself is not installed
        }
        // Fontconfig owns the strings of a candidate, so they are copied out before the set is
        // destroyed below.
        out.path = reinterpret_cast<char*>(file);
        out.pdfName
            = PdfName(sameFace ? face : kavro::Utf8ToUtf16(reinterpret_cast<char*>(matchedFamily)), bold, italic);
        found = true;
    }
    if (candidates)
        FcFontSetDestroy(candidates);
    if (needed)
        FcCharSetDestroy(needed);
    FcPatternDestroy(pattern);
    return found;
}
