#pragma once
// Start-up and shut-down of the GDI+ layer. Nothing needs initialising on Qt,
// but callers keep their token discipline: every start-up hands out a token
// and only a known token shuts down.

#include "platform/gdiplus/GdiplusTypes.h"

namespace Gdiplus {

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, void* output);
void GdiplusShutdown(ULONG_PTR token);
// Number of start-ups not yet shut down.
int ActiveStartups();

} // namespace Gdiplus
