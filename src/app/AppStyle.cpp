/*
 * Puts a proxy over the application's current style that replaces only the two tool-bar extension
 * icons with arrows painted in code. Every other request goes to the wrapped style. DrawnIcon is
 * the shared painter: it renders a drawing given in design units into a transparent pixmap at the
 * screen's pixel ratio.
 */
#include "app/AppStyle.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace vantrel {

TAppStyle::TAppStyle() : QProxyStyle(QApplication::style()->name()) {}

QIcon TAppStyle::standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const
{
    if (pixmap != SP_ToolBarHorizontalExtensionButton && pixmap != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(pixmap, option, widget);
    // The widget's palette is used when there is one, so the arrow takes that widget's button text
    // colour.
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return ExtensionArrowIcon(pixmap == SP_ToolBarVerticalExtensionButton, palette.color(QPalette::ButtonText));
}

QIcon DrawnIcon(int designSize, int size, const std::function<void(QPainter&)>& draw)
{
    // Drawn at the size it is shown: nothing is scaled when the icon is painted.
    const qreal ratio = std::max<qreal>(qApp->devicePixelRatio(), 1.0);
    QPixmap picture(QSize(size, size) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps design units to pixels: a 16-unit design shown at 24 pixels is scaled by 1.5.
        p.scale(static_cast<qreal>(size) / designSize, static_cast<qreal>(size) / designSize);
        draw(p);
    }
    return QIcon(picture);
}

QIcon ExtensionArrowIcon(bool vertical, const QColor& color)
{
    constexpr int kSize = 16;
    return DrawnIcon(kSize, kSize, [&](QPainter& p) {
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (vertical) {
            // Rotating 90 degrees about the origin swings the drawing to negative x, so it is
            // first moved right by the full width to land back in the square; the arrows then
            // point down.
            p.translate(kSize, 0);
            p.rotate(90);
        }
        // Two chevrons, each from (x,4) to its tip at (x+4,8) and back to (x,12).
        for (qreal x : {4.0, 9.0})
            p.drawPolyline(QPolygonF({{x, 4}, {x + 4, 8}, {x, 12}}));
    });
}

} // namespace vantrel
