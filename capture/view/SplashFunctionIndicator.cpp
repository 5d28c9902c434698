/*
 * Shows a translucent picture in a popup window and drives its opacity from an animation. Create
 * makes the window at the lowest opacity, and Run shows it and starts the animation, whose value
 * is the elapsed time in milliseconds. Each value goes through the fade's Step, which gives the
 * next opacity or a negative number, upon which the window is asked to close. The popup object
 * owns the image and its widget only points to it, so the object has to outlive the widget.
 */
#include "capture/view/SplashFunctionIndicator.h"

#include "capture/view/DrawingFunctions.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/WndClassRegistry.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace {

const CString kClassName = u"WB_SplashFunctionIndicator_class";
const CString kWindowName = u"WB_SplashFunctionIndicator_wnd";

// Paints the picture stretched over the popup, keeping its own transparency.
class CIndicatorWidget : public QWidget {
public:
    explicit CIndicatorWidget(const QImage* image)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus)
        , m_image(image)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Source mode writes the transparent colour over what was there; with SourceOver a
        // transparent fill would change nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(rect(), *m_image);
    }

private:
    const QImage* m_image;
};

} // namespace

int CSplashFunctionIndicator::EffectiveDuration(int durationMs)
{
    // 100 and 10000 are kept; 99 and 10001 both become 2000.
    return durationMs >= 100 && durationMs <= 10000 ? durationMs : 2000;
}

CRect CSplashFunctionIndicator::PopupRect(int width, int height, int centreX, int centreY)
{
    // Subtracting the half from the full size keeps odd sizes whole: width 5 about 10 spans 8 to
    // 13.
    return CRect(centreX - width / 2, centreY - height / 2, centreX + width - width / 2, centreY + height - height / 2);
}

double CSplashFunctionIndicator::SFade::Step(int t, int duration)
{
    // Each fade takes a quarter of the duration. For 2000 ms the alpha climbs from 0.1 to 1 at
    // 500, holds, falls from 1500 (0.55 at 1750) to 0.1 at 2000, and from 2006 on the result is
    // -1.
    const double fade = duration / 4.0;
    if (t > duration + 5)
        return -1;
    if (fadingIn) {
        const double alpha = 0.1 + 0.9 * t / fade;
        if (alpha < 1)
            return alpha;
        // Dropped once and for good, so later calls go on to the hold and the fade out.
        fadingIn = false;
        return 1;
    }
    if (t >= duration - fade)
        return std::max(0.1, 0.1 + 0.9 * (duration - t) / fade);
    return 1;
}

QWidget* CSplashFunctionIndicator::CreateWidget(QWidget*) { return new CIndicatorWidget(&m_image); }

CSplashFunctionIndicator* CSplashFunctionIndicator::Create(const QImage& image, int centreX, int centreY)
{
    if (image.isNull())
        return nullptr;
    if (!CWndClassRegistry::Instance().IsRegistered(kClassName))
        CWndClassRegistry::Instance().Register(kClassName);
    auto* popup = new CSplashFunctionIndicator;
    popup->m_image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const CRect rect = PopupRect(image.width(), image.height(), centreX, centreY);
    if (!popup->CreateEx(0, kClassName, kWindowName, WS_POPUP, rect, nullptr, 0)) {
        delete popup;
        return nullptr;
    }
    // The same value Step gives at 0 ms, so the popup does not flash at full strength when Run
    // shows it.
    if (QWidget* widget = popup->GetWidget())
        widget->setWindowOpacity(0.1);
    return popup;
}

void CSplashFunctionIndicator::Run(int durationMs)
{
    const int duration = EffectiveDuration(durationMs);
    ShowWindow(SW_SHOW);
    QWidget* widget = GetWidget();
    // With no widget there is nothing to fade, so the popup is closed at once.
    if (!widget) {
        CMessagePump::Instance().Post(m_hWnd, WM_CLOSE, 0, 0);
        return;
    }
    // The widget owns the animation, so the fade ends with the window however it closes.
    auto* animation = new QVariantAnimation(widget);
    animation->setStartValue(0);
    // One unit per millisecond; the end value is the first that Step answers with -1, so a fade
    // that runs through ends in the close.
    animation->setEndValue(duration + 6);
    animation->setDuration(duration + 6);
    QObject::connect(
        animation, &QVariantAnimation::valueChanged, widget, [this, animation, duration](const QVariant& at) {
            const double alpha = m_fade.Step(at.toInt(), duration);
            if (alpha < 0) {
                // Stopped before the close is posted, so no further value posts a second one.
                animation->stop();
                CMessagePump::Instance().Post(m_hWnd, WM_CLOSE, 0, 0);
                return;
            }
            m_alpha = alpha;
            if (QWidget* shown = GetWidget())
                shown->setWindowOpacity(alpha);
        });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

CSplashFunctionIndicator* ShowFunctionIndicator(UINT pngId, CWnd* anchor)
{
    std::unique_ptr<Gdiplus::Bitmap> picture(LoadPngResource(pngId, u"PNG"));
    if (!picture || !anchor)
        return nullptr;
    CRect rect;
    anchor->GetWindowRect(&rect);
    // Create keeps a converted image of its own, so the loaded picture may go at the end of this
    // function. The caller still has to call Run for the popup to show.
    return CSplashFunctionIndicator::Create(
        picture->QtImage(), rect.left + rect.Width() / 2, rect.top + rect.Height() / 2);
}
