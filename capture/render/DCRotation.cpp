#include "capture/render/DCRotation.h"

#include "platform/gdi/DC.h"

#include <cmath>

void SetDCRotation(CDC* dc, int angle, bool mirror)
{
    if (!dc)
        return;
    dc->SetGraphicsMode(GM_ADVANCED);
    // Single-precision pi, as the stored angles were always turned with it.
    const float theta = static_cast<float>(angle) * 3.1415927f / 18000.0f;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    XFORM xf { c, s, -s, c, 0, 0 };
    if (mirror) {
        xf.eM11 = -c;
        xf.eM12 = -s;
    }
    dc->ModifyWorldTransform(&xf, MWT_RIGHTMULTIPLY);
}
