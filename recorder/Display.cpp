/*
 * Draws the recorder's state, sound mark and elapsed time as one small widget. The setters store a
 * value and ask for a repaint, and paintEvent draws everything afresh from the stored values.
 * State and sound changes wait for the next paint event, while a new time is painted before
 * SetTime returns.
 */
#include "recorder/Display.h"

#include <QPainter>
#include <QPainterPath>

CDisplay::CDisplay(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent fills the whole rectangle with black first, so Qt need not erase the background
    // before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CDisplay::SetState(int state)
{
    m_state = state;
    update();
}

void CDisplay::SetTime(double seconds)
{
    m_seconds = seconds;
    repaint(); // at once, not through the paint queue
}

void CDisplay::SetAudio(bool audio)
{
    m_audio = audio;
    update();
}

QString CDisplay::TimeText() const
{
    // Fractions are cut off, not rounded: 3725.9 becomes 3725 and shows as 01:02:05. Hours are not
    // wrapped, so 100 hours take three digits.
    const long s = long(m_seconds);
    return QString::asprintf("%02ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
}

void CDisplay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::black);
    // Centred vertically: at a height of 24 the 14-pixel icon starts at y = 5.
    const QRectF icon(3, (height() - 14) / 2.0, 14, 14);
    // The state icon: a red dot while recording, two bars while paused, a
    // grey dot when idle.
    if (m_state == Paused) {
        p.fillRect(QRectF(icon.x() + 2, icon.y() + 1, 4, 12), QColor(255, 200, 0));
        p.fillRect(QRectF(icon.x() + 8, icon.y() + 1, 4, 12), QColor(255, 200, 0));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(m_state == Recording ? QColor(230, 30, 30) : QColor(120, 120, 120));
        p.drawEllipse(icon.adjusted(1, 1, -1, -1));
    }
    if (m_audio) {
        // A small loudspeaker.
        QPainterPath speaker;
        const double x = 21, y = icon.y();
        speaker.moveTo(x, y + 5);
        speaker.lineTo(x + 4, y + 5);
        speaker.lineTo(x + 9, y + 1);
        speaker.lineTo(x + 9, y + 13);
        speaker.lineTo(x + 4, y + 9);
        speaker.lineTo(x, y + 9);
        speaker.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 200, 200));
        p.drawPath(speaker);
    }
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(0, 2, -5, 0), Qt::AlignRight | Qt::AlignVCenter, TimeText());
}
