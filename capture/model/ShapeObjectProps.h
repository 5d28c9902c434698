#pragma once
// The snapshot of a shape: the base snapshot, the style block and the endpoints.

#include "capture/model/ShapeStyle.h"
#include "capture/model/WBObjectProps.h"

struct SWBShapeObjectProps : SWBObjectProps {
    bool IsEqual(const SWBObjectProps& other) const override
    {
        const auto* shape = dynamic_cast<const SWBShapeObjectProps*>(&other);
        return shape && SWBObjectProps::IsEqual(other) && style == shape->style;
    }

    SShapeStyle style;
};
