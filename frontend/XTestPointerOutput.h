#pragma once
// Synthesized pointer input on the X server through XTest: absolute units
// (0..65535 across the screen) become pixels, kept on the screen.

#include "frontend/PenMouseEngine.h"

#include <memory>

class CXTestPointerOutput : public IPointerOutput {
public:
    // Null when no display can be opened or it lacks XTest.
    static std::unique_ptr<CXTestPointerOutput> Open(const char* displayName = nullptr);
    ~CXTestPointerOutput() override;

    void SendPointerInput(std::uint32_t flags, int x, int y) override;

    // The pixel of an absolute position on a screen of size pixels, clamped so
    // a pen beyond the edge leaves the pointer at the edge.
    static int ToPixel(int absolute, int size);

private:
    explicit CXTestPointerOutput(void* display);

    void* m_display; // Display*
};
