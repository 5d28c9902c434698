#pragma once
// CWBDCBuffer: a drawing context over a memory bitmap it owns: the
// transparent layer buffer of page drawing and the white bands a printer
// page is drawn in.

#include "capture/render/WBDCWin.h"
#include "platform/gdi/DC.h"

#include <QImage>

// The context and bitmap exist before the drawing context that uses them.
struct SBufferSurface {
    CDC memoryDC;
    CBitmap bitmap;
};

class CWBDCBuffer : private SBufferSurface, public CWBDCWin {
public:
    // A 32-bit surface of width x height pixels, filled with argb, compatible
    // with reference (its resolution). IsValid tells whether it could be made.
    CWBDCBuffer(CDC* reference, int width, int height, QRgb argb);

    bool IsValid() const { return m_valid; }
    CDC& MemoryDC() { return memoryDC; }
    QImage& Pixels() { return bitmap.Data()->image; }

private:
    bool m_valid = false;
};
