#pragma once
// The snapshot of a stroke: the base snapshot, the colour and the transform (not the points).

#include "capture/model/WBObjectProps.h"

#include <cmath>

struct SWBStrokeObjectProps : SWBObjectProps {
    // Offsets agree within 0.01 and scales within 0.0001; the width scale is not compared.
    bool IsEqual(const SWBObjectProps& other) const override
    {
        const auto* stroke = dynamic_cast<const SWBStrokeObjectProps*>(&other);
        return stroke && SWBObjectProps::IsEqual(other) && colour == stroke->colour
            && std::fabs(offsetX - stroke->offsetX) < 0.01f && std::fabs(offsetY - stroke->offsetY) < 0.01f
            && std::fabs(scaleX - stroke->scaleX) < 0.0001f
            && std::fabs(EffectiveScaleY() - stroke->EffectiveScaleY()) < 0.0001f;
    }
    float EffectiveScaleY() const { return scaleY >= 0 ? scaleY : scaleX; }

    uint32_t colour = 0;
    float offsetX = 0;
    float offsetY = 0;
    float scaleX = 1;
    float scaleY = -1;
    float widthScale = -1;
};
