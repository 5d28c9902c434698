#include "capture/gallery/TestPatternCamera.h"

#include <QPainter>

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
    const int bar = m_size.width() / 7 + 1;
    for (int i = 0; i < 7; ++i)
        p.fillRect(i * bar, 0, bar, m_size.height(), kBars[i]);
    const int side = m_size.height() / 6;
    p.fillRect(
        (number * 8) % std::max(1, m_size.width() - side), m_size.height() / 2 - side / 2, side, side, Qt::black);
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(std::max(12, m_size.height() / 20));
    p.setFont(font);
    p.drawText(QRect(0, m_size.height() - side, m_size.width(), side), Qt::AlignCenter,
        QStringLiteral("Test pattern %1").arg(number));
    p.end();
    frame = std::move(image);
    return true;
}
