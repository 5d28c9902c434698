#pragma once
// The pictures of the capture set-up dialogs: a whiteboard on its wall and a
// flipchart on its stand, drawn for any size; a reseller's picture (an image
// in its library, magenta transparent) takes their place when it has one.

#include <QPixmap>

#include <cstdint>

class COEMInfo;

QPixmap WhiteboardPicture(const QSize& size);
QPixmap FlipchartPicture(const QSize& size);
// The reseller's picture of the id, magenta made transparent; null when it has none.
QPixmap OemPicture(const COEMInfo* oem, std::uint32_t id);
