#pragma once
// CBrush: solid, hatched, pattern or hollow fill description.

#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiTypes.h"

#include <QImage>

#include <memory>

class CBitmap;

struct BrushData {
    UINT style = 0; // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN
    COLORREF colour = 0;
    int hatch = 0; // HS_* for BS_HATCHED
    QImage pattern; // BS_PATTERN: tiled from device pixel (0, 0)
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }

    bool CreateSolidBrush(COLORREF colour);
    bool CreateHatchBrush(int hatchStyle, COLORREF colour);
    // The bitmap's pixels are copied; a monochrome pattern paints its set
    // bits white and the others black, as the surface holds them.
    bool CreatePatternBrush(const CBitmap* bitmap);
    bool CreateBrushIndirect(const LOGBRUSH* brush);
    bool CreateStockBrush(int stockIndex);

    bool IsCreated() const override { return m_data != nullptr; }
    bool DeleteObject() override;
    std::shared_ptr<const BrushData> Data() const { return m_data; }

private:
    std::shared_ptr<const BrushData> m_data;
};

// The 8x8 hatch cell of a hatch style: true where the hatch colour shows.
bool HatchCellSet(int hatchStyle, int x, int y);
