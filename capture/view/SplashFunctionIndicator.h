#pragma once
// CSplashFunctionIndicator: a short-lived picture that fades in over a window, stays a moment
// and fades out, to confirm an action. It is a topmost popup that never takes the focus; a Qt
// animation on the interface thread times the fading, then the popup closes itself and is
// deleted once its window is gone.

#include "platform/base/Rect.h"
#include "platform/ui/Wnd.h"

#include <QImage>

class CSplashFunctionIndicator : public CWnd {
public:
    // The popup centred on (centreX, centreY) in screen coordinates, or null when it cannot be
    // made (the object is then gone too).
    static CSplashFunctionIndicator* Create(const QImage& image, int centreX, int centreY);
    // Starts the fade over durationMs (100..10000, otherwise 2000); the caller lets go of it.
    void Run(int durationMs);

    static int EffectiveDuration(int durationMs);
    // The popup's rectangle for an image of that size centred on the point.
    static CRect PopupRect(int width, int height, int centreX, int centreY);
    // The fade's state after t ms of a duration: the alpha (0.1..1), or -1 once it must close.
    struct SFade {
        bool fadingIn = true;
        double Step(int t, int duration);
    };
    double GetAlpha() const { return m_alpha; }

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    bool UsesBackingImage() const override { return false; }
    void PostNcDestroy() override { delete this; }

private:
    CSplashFunctionIndicator() = default;
    QImage m_image;
    double m_alpha = 0.1;
    SFade m_fade;
};

// Shows the PNG picture with that id centred on the anchor window; null when the picture is
// missing or the popup cannot be made.
CSplashFunctionIndicator* ShowFunctionIndicator(UINT pngId, CWnd* anchor);
