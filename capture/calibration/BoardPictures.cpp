/*
 * Draws the whiteboard and flipchart pictures with QPainter and loads a replacement picture from a
 * reseller's library. The drawn shapes are fractions of the size asked for, on a transparent
 * ground, while pen widths stay fixed in pixels. The functions share only the three colours below
 * and keep no state between calls.
 */
#include "capture/calibration/BoardPictures.h"

#include "common/OEMInfo.h"

#include <QBitmap>
#include <QPainter>

namespace {

const QColor kFrame(90, 96, 110);
const QColor kSurface(252, 252, 250);
const QColor kInk(30, 90, 200);

} // namespace

QPixmap WhiteboardPicture(const QSize& size)
{
    QPixmap picture(size);
    // A new QPixmap holds undefined pixels, so it is cleared before anything is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // For a size of 400 by 300 the board starts at 32,36 and measures 336 by 186.
    const QRectF board(size.width() * 0.08, size.height() * 0.12, size.width() * 0.84, size.height() * 0.62);
    painter.setPen(QPen(kFrame, 3));
    painter.setBrush(kSurface);
    painter.drawRect(board);
    // The marker tray below the board.
    painter.drawLine(QPointF(board.left() + board.width() * 0.3, board.bottom() + 6),
        QPointF(board.right() - board.width() * 0.3, board.bottom() + 6));
    painter.setPen(QPen(kInk, 2));
    painter.drawLine(board.topLeft() + QPointF(board.width() * 0.15, board.height() * 0.35),
        board.topLeft() + QPointF(board.width() * 0.6, board.height() * 0.35));
    painter.drawEllipse(QRectF(board.left() + board.width() * 0.55, board.top() + board.height() * 0.5,
        board.width() * 0.25, board.height() * 0.3));
    return picture;
}

QPixmap FlipchartPicture(const QSize& size)
{
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet(size.width() * 0.3, size.height() * 0.08, size.width() * 0.4, size.height() * 0.58);
    painter.setPen(QPen(kFrame, 3));
    // The stand's legs, then the sheet on it.
    painter.drawLine(sheet.bottomLeft(), QPointF(sheet.left() - sheet.width() * 0.15, size.height() * 0.95));
    painter.drawLine(sheet.bottomRight(), QPointF(sheet.right() + sheet.width() * 0.15, size.height() * 0.95));
    painter.drawLine(QPointF(sheet.center().x(), sheet.bottom()), QPointF(sheet.center().x(), size.height() * 0.95));
    painter.setBrush(kSurface);
    painter.drawRect(sheet);
    painter.setPen(QPen(kInk, 2));
    // The lines lie at 20, 40 and 60 percent of the sheet's height.
    for (int line = 1; line <= 3; ++line)
        painter.drawLine(QPointF(sheet.left() + sheet.width() * 0.15, sheet.top() + sheet.height() * 0.2 * line),
            QPointF(sheet.right() - sheet.width() * 0.2, sheet.top() + sheet.height() * 0.2 * line));
    return picture;
}

QPixmap OemPicture(const COEMInfo* oem, std::uint32_t id)
{
    std::vector<std::uint8_t> bytes;
    QPixmap picture;
    // The tests run in order, so a missing library, a missing picture and undecodable data all end
    // in a null pixmap.
    if (!oem || !oem->LoadBitmap(id, bytes) || !picture.loadFromData(bytes.data(), static_cast<unsigned>(bytes.size())))
        return QPixmap();
    // Only pixels of exactly this magenta become transparent; blended shades at an edge stay
    // visible.
    picture.setMask(picture.createMaskFromColor(QColor(255, 0, 255)));
    return picture;
}
