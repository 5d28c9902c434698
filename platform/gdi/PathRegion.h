#pragma once
// The pixels a path covers, as a region: aliased, as GDI's path and region
// clips are. Shared by the device context and GDI+ graphics.

#include <QPainterPath>
#include <QRect>
#include <QRegion>

// Rasterises the path inside `bounds` (device pixels) and returns the covered
// pixels; nothing outside `bounds` is ever covered.
QRegion RasterisePathToRegion(const QPainterPath& path, const QRect& bounds);
