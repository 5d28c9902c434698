/*
 * Compares two snapshots field by field; being virtual, the comparison can be extended by a
 * derived snapshot that has fields of its own.
 */
#include "capture/model/WBObjectProps.h"

bool SWBObjectProps::IsEqual(const SWBObjectProps& other) const
{
    return type == other.type && rect == other.rect && anchor == other.anchor && angle == other.angle
        && hyperlink == other.hyperlink && x1 == other.x1 && y1 == other.y1 && x2 == other.x2 && y2 == other.y2
        && mirrored == other.mirrored && locked == other.locked && crop == other.crop;
}
