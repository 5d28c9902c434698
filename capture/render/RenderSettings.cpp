/*
 * Holds process-wide drawing settings in one static record that every getter and setter reaches
 * through Current. Until a setter runs, anti-aliasing is on, compatibility mode is off and both
 * icons are null.
 */
#include "capture/render/RenderSettings.h"

#include "platform/gdiplus/Bitmap.h"

namespace {

// User-interface thread only, like the application object that fills them.
struct Values {
    bool antiAlias = true;
    bool compatibility = false;
    std::shared_ptr<Gdiplus::Bitmap> hyperlinkIcon;
    std::shared_ptr<Gdiplus::Bitmap> lockIcon;
};

// Built on first use, so it is ready even for a call made during static initialisation.
Values& Current()
{
    static Values values;
    return values;
}

} // namespace

bool CRenderSettings::AntiAlias() { return Current().antiAlias; }
void CRenderSettings::SetAntiAlias(bool on) { Current().antiAlias = on; }
bool CRenderSettings::CompatibilityMode() { return Current().compatibility; }
void CRenderSettings::SetCompatibilityMode(bool on) { Current().compatibility = on; }
// The caller gets no ownership: setting another icon may delete the picture, so the pointer should
// not be kept.
Gdiplus::Bitmap* CRenderSettings::HyperlinkIcon() { return Current().hyperlinkIcon.get(); }
void CRenderSettings::SetHyperlinkIcon(std::shared_ptr<Gdiplus::Bitmap> picture)
{
    Current().hyperlinkIcon = std::move(picture);
}
Gdiplus::Bitmap* CRenderSettings::LockIcon() { return Current().lockIcon.get(); }
void CRenderSettings::SetLockIcon(std::shared_ptr<Gdiplus::Bitmap> picture) { Current().lockIcon = std::move(picture); }
