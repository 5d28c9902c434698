#pragma once
// CPen: a pen description (style, width in logical units, colour, caps and joins).

#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiTypes.h"

#include <memory>

struct PenData {
    int style = 0; // PS_SOLID ... PS_INSIDEFRAME
    int width = 0; // logical units; 0 is one device pixel whatever the mapping
    COLORREF colour = 0;
    bool geometric = false;
    int endCap = 0; // PS_ENDCAP_*
    int join = 0; // PS_JOIN_*
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }

    // Style may carry PS_GEOMETRIC and the cap and join flags.
    bool CreatePen(int style, int width, COLORREF colour);
    bool CreatePen(int style, int width, const LOGBRUSH* brush, int styleCount, const DWORD* styles);
    bool CreateStockPen(int stockIndex);

    bool IsCreated() const override { return m_data != nullptr; }
    bool DeleteObject() override;
    std::shared_ptr<const PenData> Data() const { return m_data; }

private:
    std::shared_ptr<const PenData> m_data;
};
