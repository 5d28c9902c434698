/*
 * Keeps a logical font as an immutable shared copy and turns logical fonts into Qt fonts on
 * request. CreatePointFont fills a LOGFONTW and hands it to CreateFontIndirect, which stores the
 * copy; DeleteObject drops it. ToQFont works from a LOGFONTW alone and needs no CFont.
 */
#include "platform/gdi/Font.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"

#include <QFontMetricsF>

#include <cmath>
#include <cstdlib>

bool CFont::CreateFontIndirect(const LOGFONTW* font)
{
    if (!font)
        return false;
    // A fresh copy replaces the old one instead of changing it, so holders of an earlier Data()
    // pointer keep their font as it was.
    auto data = std::make_shared<LOGFONTW>(*font);
    data->lfFaceName[LF_FACESIZE - 1] = 0; // a face name always ends within its field
    m_data = std::move(data);
    return true;
}

bool CFont::CreatePointFont(int pointSize, const char16_t* faceName, CDC* dc)
{
    LOGFONTW lf;
    const int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
    // The minus sign marks an em height rather than a cell height: 100 tenths of a point at 96 dpi
    // is 13.33 pixels, stored as -13.
    lf.lfHeight = -static_cast<LONG>(std::lround(pointSize / 10.0 * dpi / 72.0));
    lf.lfWeight = FW_NORMAL;
    if (faceName) {
        for (int i = 0; i < LF_FACESIZE - 1 && faceName[i]; ++i)
            lf.lfFaceName[i] = faceName[i];
    }
    return CreateFontIndirect(&lf);
}

bool CFont::DeleteObject()
{
    const bool had = m_data != nullptr;
    m_data.reset();
    return had;
}

int CFont::GetLogFont(LOGFONTW* out) const
{
    if (!m_data || !out)
        return 0;
    *out = *m_data;
    return static_cast<int>(sizeof(LOGFONTW));
}

QString FaceName(const LOGFONTW& font)
{
    int length = 0;
    // The bound lets a name that fills the whole field without a terminator be read.
    while (length < LF_FACESIZE && font.lfFaceName[length])
        ++length;
    return QString::fromUtf16(font.lfFaceName, length);
}

QFont ToQFont(const LOGFONTW& font, double unitsPerLogicalUnit)
{
    QFont qfont;
    const QString face = FaceName(font);
    if (!face.isEmpty())
        qfont.setFamily(face);
    else
        qfont.setStyleHint(QFont::SansSerif);
    // Height 0 is the default size of the platform's default font.
    const double height = font.lfHeight == 0 ? 16.0 : std::abs(static_cast<double>(font.lfHeight));
    double em = std::max(1.0, height * unitsPerLogicalUnit);
    qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(em, 100000.0)))));
    if (font.lfHeight > 0) {
        // A positive height is the cell (ascent + descent): shrink the em box to fit.
        const QFontMetricsF metrics(qfont);
        const double cell = metrics.ascent() + metrics.descent();
        // Takes the cell to grow in proportion to the em: an em of 20 with a measured cell of 25
        // gives 20 * 20 / 25 = 16 pixels.
        if (cell > 0)
            qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(em * em / cell))));
    }
    // Zero (FW_DONTCARE) and negative weights become 400, and larger ones are capped at 1000.
    const int weight = font.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(font.lfWeight, 1000);
    qfont.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    qfont.setItalic(font.lfItalic != 0);
    qfont.setUnderline(font.lfUnderline != 0);
    qfont.setStrikeOut(font.lfStrikeOut != 0);
    if (font.lfQuality == NONANTIALIASED_QUALITY)
        qfont.setStyleStrategy(QFont::NoAntialias);
    else if (font.lfQuality == ANTIALIASED_QUALITY || font.lfQuality == CLEARTYPE_QUALITY)
        qfont.setStyleStrategy(QFont::PreferAntialias);
    qfont.setKerning(false); // GDI lays text out without pair kerning
    return qfont;
}
