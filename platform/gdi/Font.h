#pragma once
// CFont: a logical font. The Qt font is chosen when text is drawn, through
// fontconfig's matching of the face name, so a missing face falls back to a
// metric-compatible or default family instead of failing.

#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiTypes.h"

#include <QFont>

#include <memory>

class CDC;

class CFont : public CGdiObject {
public:
    CFont() = default;

    bool CreateFontIndirect(const LOGFONTW* font);
    // pointSize in tenths of a point, converted for the context's vertical
    // resolution (96 dots per inch without a context).
    bool CreatePointFont(int pointSize, const char16_t* faceName, CDC* dc = nullptr);

    bool IsCreated() const override { return m_data != nullptr; }
    bool DeleteObject() override;
    int GetLogFont(LOGFONTW* out) const;
    std::shared_ptr<const LOGFONTW> Data() const { return m_data; }

private:
    std::shared_ptr<const LOGFONTW> m_data;
};

// A Qt font for a logical font whose em box is pixelHeight units high
// (lfHeight < 0) or whose cell is that high (lfHeight > 0).
QFont ToQFont(const LOGFONTW& font, double unitsPerLogicalUnit = 1.0);
// The face name as a Qt string, empty when the face is empty.
QString FaceName(const LOGFONTW& font);
