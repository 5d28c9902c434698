#pragma once
// What the drawing context needs of the application object: the "AntiAlias"
// setting, the compatibility switch "linux" (plain text through GDI) and the
// hyperlink and padlock icon pictures. The application shell sets them at
// start-up; they live here because the shell sits above the renderers.

#include <memory>

namespace Gdiplus {
class Bitmap;
}

class CRenderSettings {
public:
    static bool AntiAlias();
    static void SetAntiAlias(bool on);
    static bool CompatibilityMode();
    static void SetCompatibilityMode(bool on);
    // Null when the application has no such picture; then nothing is drawn.
    static Gdiplus::Bitmap* HyperlinkIcon();
    static void SetHyperlinkIcon(std::shared_ptr<Gdiplus::Bitmap> picture);
    static Gdiplus::Bitmap* LockIcon();
    static void SetLockIcon(std::shared_ptr<Gdiplus::Bitmap> picture);
};
