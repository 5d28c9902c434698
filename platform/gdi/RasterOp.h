#pragma once
// Raster operations computed bit by bit, as GDI mixes a pen, brush or source
// with the destination. Pixels are 0x00RRGGBB (or COLORREF; the operations
// are bitwise, so the channel order does not matter); the top byte is not used.

#include "platform/base/WinTypes.h"

// Binary mix mode R2_* of pen and destination; an unknown mode leaves the
// destination as it is.
DWORD ApplyRop2(int rop2, DWORD pen, DWORD destination);

// Ternary raster operation (SRCCOPY, PATCOPY, ...) of pattern, source and
// destination; only the operation index in bits 16..23 is used.
DWORD ApplyRop3(DWORD rop3, DWORD pattern, DWORD source, DWORD destination);

// Whether a ternary operation reads the source or the pattern at all.
bool Rop3UsesSource(DWORD rop3);
bool Rop3UsesPattern(DWORD rop3);
