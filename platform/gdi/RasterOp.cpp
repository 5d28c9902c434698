#include "platform/gdi/RasterOp.h"

// A mix mode is a truth table: R2 code minus one holds one result bit for
// each pen/destination bit pair, at index (pen << 1) | destination.
DWORD ApplyRop2(int rop2, DWORD pen, DWORD destination)
{
    if (rop2 < 1 || rop2 > 16)
        return destination & 0xFFFFFF;
    const unsigned table = static_cast<unsigned>(rop2 - 1);
    const DWORD p = pen;
    const DWORD d = destination;
    DWORD result = 0;
    if (table & 1)
        result |= ~p & ~d;
    if (table & 2)
        result |= ~p & d;
    if (table & 4)
        result |= p & ~d;
    if (table & 8)
        result |= p & d;
    return result & 0xFFFFFF;
}

// The operation index is a truth table over (pattern << 2) | (source << 1) | destination.
DWORD ApplyRop3(DWORD rop3, DWORD pattern, DWORD source, DWORD destination)
{
    const unsigned table = (rop3 >> 16) & 0xFF;
    DWORD result = 0;
    for (unsigned index = 0; index < 8; ++index) {
        if (!(table & (1u << index)))
            continue;
        const DWORD p = (index & 4) ? pattern : ~pattern;
        const DWORD s = (index & 2) ? source : ~source;
        const DWORD d = (index & 1) ? destination : ~destination;
        result |= p & s & d;
    }
    return result & 0xFFFFFF;
}

bool Rop3UsesSource(DWORD rop3)
{
    const unsigned table = (rop3 >> 16) & 0xFF;
    // Independent of the source when swapping the source bit never changes the result.
    return ((table >> 2) & 0x33) != (table & 0x33);
}

bool Rop3UsesPattern(DWORD rop3)
{
    const unsigned table = (rop3 >> 16) & 0xFF;
    return ((table >> 4) & 0x0F) != (table & 0x0F);
}
