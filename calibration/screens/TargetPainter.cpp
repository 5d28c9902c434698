/*
 * Paints what the calibration screens share: targets, the header band, the cursor and the text
 * font. Nothing is kept between calls, and the two functions that draw on a caller's painter save
 * and restore it, so their pen, brush and font changes do not leak into the caller's drawing. Only
 * the font choice reads outside state, the UI language.
 */
#include "calibration/screens/TargetPainter.h"

#include "calibration/CalibrationUIApp.h"
#include "calibration/UiLanguage.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>

void CTargetPainter::DrawTarget(QPainter& painter, QPoint target, bool current)
{
    const QRect box = IconBox(target);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // RedTargetOf in the screen tests tells current from pending targets by these colours, so new
    // ones must stay within its limits.
    const QColor colour = current ? QColor(220, 0, 0) : QColor(150, 150, 150);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(current ? QColor(255, 210, 210) : Qt::NoBrush);
    painter.drawEllipse(QPointF(target), 12.0, 12.0);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(target), 5.0, 5.0);
    painter.setPen(QPen(colour, 1));
    painter.drawLine(box.left(), target.y(), box.right(), target.y());
    painter.drawLine(target.x(), box.top(), target.x(), box.bottom());
    painter.restore();
}

int CTargetPainter::DrawHeader(QPainter& painter, int width)
{
    constexpr int kWidth = 320, kHeight = 56;
    const QRect header((width - kWidth) / 2, 0, kWidth, kHeight);
    painter.save();
    QLinearGradient gradient(header.topLeft(), header.bottomLeft());
    gradient.setColorAt(0, QColor(0, 84, 166));
    gradient.setColorAt(1, QColor(0, 48, 110));
    painter.fillRect(header, gradient);
    QFont font = painter.font();
    font.setPixelSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(header, Qt::AlignCenter, QStringLiteral("Kavro"));
    painter.restore();
    return kHeight;
}

QCursor CTargetPainter::TargetCursor()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(16, 2, 16, 30);
    p.drawLine(2, 16, 30, 16);
    p.setPen(QPen(Qt::white, 1));
    p.drawEllipse(QPoint(16, 16), 4, 4);
    // The painter has to release the pixmap before the cursor is built from it.
    p.end();
    return QCursor(pixmap, 16, 16);
}

QFont CTargetPainter::ScreenFont(const QFont& base, int pixelSize)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    LanguageId language = CCalibrationUIApp::Instance().GetUILanguage();
    // Zero names no language, so the system's user default decides the script.
    if (language == 0)
        language = SystemUiLanguages().userDefault;
    QFontDatabase::WritingSystem script = QFontDatabase::Any;
    // Within primary language 0x04, sublanguages 2 and 4 select simplified characters and the
    // others traditional ones.
    if (PrimaryLanguage(language) == 0x04)
        script = SubLanguage(language) == 2 || SubLanguage(language) == 4 ? QFontDatabase::SimplifiedChinese
                                                                          : QFontDatabase::TraditionalChinese;
    else if (PrimaryLanguage(language) == 0x11)
        script = QFontDatabase::Japanese;
    if (script != QFontDatabase::Any) {
        // The script's family goes first and the base family stays as fallback; if no installed
        // family covers the script, the base font is kept.
        const QStringList families = QFontDatabase::families(script);
        if (!families.isEmpty())
            font.setFamilies({ families.first(), base.family() });
    }
    return font;
}
