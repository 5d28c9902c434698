/*
 * Draws a numbered picture on each grab and offers three controls like those of a real device.
 * Start only sets a flag, without which GrabFrame returns false and leaves the caller's image
 * alone. The counter and control values are shared between threads, so they are read and written
 * under one lock, while the drawing itself runs outside it.
 */
#include "capture/gallery/TestPatternCamera.h"

#include <QPainter>

#include <algorithm>

CTestPatternCamera::CTestPatternCamera(QSize size)
    : m_size(size)
{
}

bool CTestPatternCamera::Start(QString&)
{
    m_running = true;
    return true;
}

int CTestPatternCamera::FramesDelivered() const
{
    std::lock_guard lock(m_lock);
    return m_frames;
}

bool CTestPatternCamera::GrabFrame(QImage& frame)
{
    if (!m_running)
        return false;
    int number = 0;
    {
        // The recorder's frame thread and the user-interface thread both grab frames.
        std::lock_guard lock(m_lock);
        number = ++m_frames;
    }
    QImage image(m_size, QImage::Format_RGB32);
    QPainter p(&image);
    static const QColor kBars[] = { Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue };
    // The added 1 makes seven bars cover the width in spite of the integer division: at 640 a bar
    // is 92 wide and seven reach 644, where the painter clips.
    const int bar = m_size.width() / 7 + 1;
    for (int i = 0; i < 7; ++i)
        p.fillRect(i * bar, 0, bar, m_size.height(), kBars[i]);
    const int side = m_size.height() / 6;
    // At 640 by 480 the square's side is 80, so it moves 8 pixels a frame and starts again after
    // 560, that is 70 frames. The max keeps the divisor above zero for narrow pictures.
    p.fillRect(
        (number * 8) % std::max(1, m_size.width() - side), m_size.height() / 2 - side / 2, side, side, Qt::black);
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(std::max(12, m_size.height() / 20));
    p.setFont(font);
    p.drawText(QRect(0, m_size.height() - side, m_size.width(), side), Qt::AlignCenter,
        QStringLiteral("Test pattern %1").arg(number));
    p.end();
    int brightness = 0, contrast = 100;
    {
        // Both values are copied together, so one frame never mixes old and new settings and
        // SetControl need not wait for the pixel loop.
        std::lock_guard lock(m_lock);
        brightness = m_brightness;
        contrast = m_contrast;
    }
    if (brightness != 0 || contrast != 100)
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Contrast stretches the distance from mid-grey 128 before brightness is added:
                // 200 at contrast 150 and brightness 10 gives 108 + 128 + 10 = 246.
                auto level = [&](int c) { return std::clamp((c - 128) * contrast / 100 + 128 + brightness, 0, 255); };
                line[x] = qRgb(level(qRed(line[x])), level(qGreen(line[x])), level(qBlue(line[x])));
            }
        }
    frame = std::move(image);
    return true;
}

std::vector<SCameraControl> CTestPatternCamera::Controls()
{
    std::lock_guard lock(m_lock);
    SCameraControl brightness { kBrightness, QStringLiteral("Brightness"), SCameraControl::EKind::kRange, -100, 100, 1,
        0, m_brightness, {}, false };
    SCameraControl contrast { kContrast, QStringLiteral("Contrast"), SCameraControl::EKind::kRange, 50, 200, 1, 100,
        m_contrast, {}, false };
    SCameraControl focus { kAutoFocus, QStringLiteral("Focus, Auto"), SCameraControl::EKind::kSwitch, 0, 1, 1, 1,
        m_autoFocus ? 1 : 0, {}, false };
    return { brightness, contrast, focus };
}

bool CTestPatternCamera::SetControl(std::uint32_t id, int value)
{
    std::lock_guard lock(m_lock);
    switch (id) {
    case kBrightness:
        m_brightness = std::clamp(value, -100, 100);
        return true;
    case kContrast:
        m_contrast = std::clamp(value, 50, 200);
        return true;
    case kAutoFocus:
        m_autoFocus = value != 0;
        return true;
    default:
        return false;
    }
}
