#pragma once
// SShapeStyle: the look of a shape, shared by shapes, their snapshots, the document's shape
// settings and the shape messages. The five fill values and the texture live only in memory:
// they take no part in equality and are neither stored nor sent.

#include "platform/base/String.h"

#include <cstdint>

struct SShapeStyle {
    enum Kind : uint32_t { kLine = 0, kRectangle = 1, kEllipse = 2 };

    uint32_t kind = kLine;
    uint32_t subKind = 0;
    uint8_t translucent = 0;
    uint32_t lineColour = 255;
    uint32_t lineWidth = 3;
    uint8_t flag = 1;
    int32_t fillColour = -1;
    int32_t secondColour = -1;
    int32_t firstAlpha = -1;
    int32_t secondAlpha = -1;
    int32_t fillParameter = -1;
    CString texture;

    bool operator==(const SShapeStyle& o) const noexcept
    {
        return kind == o.kind && subKind == o.subKind && translucent == o.translucent && lineColour == o.lineColour
            && lineWidth == o.lineWidth && flag == o.flag;
    }
};
