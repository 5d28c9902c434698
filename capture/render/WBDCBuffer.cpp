/*
 * Builds the surface in steps; a failed step returns early with m_valid still false, so check
 * IsValid before drawing.
 */
#include "capture/render/WBDCBuffer.h"

CWBDCBuffer::CWBDCBuffer(CDC* reference, int width, int height, QRgb argb)
    : CWBDCWin(&memoryDC)
{
    if (!memoryDC.CreateCompatibleDC(reference))
        return;
    if (!bitmap.CreateBitmap(width, height, 1, 32, nullptr))
        return;
    bitmap.Data()->image.fill(argb);
    m_valid = memoryDC.SelectObject(&bitmap) != nullptr;
}
