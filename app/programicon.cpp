/*
 * Paints the icon afresh at five pixel sizes and gathers them in one QIcon, so Qt can pick a
 * fitting one; QPixmap needs the QApplication to exist first.
 */
#include "app/programicon.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace
{
// The picture on a 64-unit square: a rounded tile and four rising bars.
QPixmap drawIcon(int iSize)
{
    QPixmap pixmap(iSize, iSize);
    // A new pixmap starts with undefined pixels, which would show around the tile's rounded
    // corners.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(iSize / 64.0, iSize / 64.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#26476b"));
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    const struct
    {
        int iX;
        int iY;
        const char* sColor;
    } BARS[] = {{10, 40, "#9fd3ff"}, {22, 32, "#9fd3ff"}, {34, 22, "#9fd3ff"}, {46, 10, "#ffd36b"}};
    for (const auto& bar : BARS)
    {
        painter.setBrush(QColor(bar.sColor));
        // The height puts each bar's foot at y = 54: 40 + 14, up to 10 + 44.
        painter.drawRect(QRectF(bar.iX, bar.iY, 8, 54 - bar.iY));
    }
    return pixmap;
}
}

QIcon programIcon()
{
    QIcon icon;
    for (int iSize : {16, 32, 48, 64, 128})
        icon.addPixmap(drawIcon(iSize));
    return icon;
}
