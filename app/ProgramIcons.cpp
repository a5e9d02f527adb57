/*
 * Paints both program icons with one routine, so they differ only in tile colour. The drawing is
 * repeated for each size instead of scaling one bitmap, which keeps small icons sharp.
 */
#include "app/ProgramIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace
{
// Drawn in code so that the program carries no image files: a rounded tile in
// `tile`, a white database drum and an arrow pointing right.
QIcon DrawIcon(const QColor& tile)
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // All coordinates below lie on a 32 by 32 grid. At size 64 the factor is 2, so the tile
        // from 1 to 31 covers pixels 2 to 62.
        painter.scale(size / 32.0, size / 32.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tile);
        painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);

        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(5, 9, 13, 14));
        // Centred on y = 23, the body's lower edge, so its lower half rounds the base; the lid is
        // centred on the upper edge, y = 9.
        painter.drawEllipse(QRectF(5, 20, 13, 6));
        painter.setBrush(tile.lighter(150));
        painter.drawEllipse(QRectF(5, 6, 13, 6));

        QPainterPath arrow;
        arrow.moveTo(19, 13);
        arrow.lineTo(23, 13);
        arrow.lineTo(23, 9);
        arrow.lineTo(29, 16);
        arrow.lineTo(23, 23);
        arrow.lineTo(23, 19);
        arrow.lineTo(19, 19);
        arrow.closeSubpath();
        painter.setBrush(QColor(0xFF, 0xC1, 0x07));
        painter.drawPath(arrow);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
} // namespace

QIcon ProgramIcon()
{
    return DrawIcon(QColor(0x1E, 0x5A, 0xA8));
}

QIcon TrayNoticeIcon()
{
    return DrawIcon(QColor(0x2E, 0x7D, 0x32));
}
