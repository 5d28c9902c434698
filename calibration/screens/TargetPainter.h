#pragma once
// What every calibration screen draws: the header picture, the targets and
// the screens' cursor.

#include <QCursor>
#include <QFont>
#include <QPoint>
#include <QRect>

class QPainter;

class CTargetPainter {
public:
    // A target's icon box is 30 x 32 with its top-left at (x - 15, y - 16).
    static QRect IconBox(QPoint target) { return QRect(target.x() - 15, target.y() - 16, 30, 32); }
    static void DrawTarget(QPainter& painter, QPoint target, bool current);
    // Drawn centred horizontally at the top; answers its height.
    static int DrawHeader(QPainter& painter, int width);
    static QCursor TargetCursor();
    // The screens' text font in pixelSize, able to show the UI language's
    // script (Chinese and Japanese need fonts of their own).
    static QFont ScreenFont(const QFont& base, int pixelSize);
};
