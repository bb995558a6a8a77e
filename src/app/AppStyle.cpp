#include "app/AppStyle.h"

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
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return ExtensionArrowIcon(pixmap == SP_ToolBarVerticalExtensionButton, palette.color(QPalette::ButtonText));
}

QIcon DrawnIcon(int size, const std::function<void(QPainter&)>& draw)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    return QIcon(picture);
}

QIcon ExtensionArrowIcon(bool vertical, const QColor& color)
{
    constexpr int kSize = 16;
    return DrawnIcon(kSize, [&](QPainter& p) {
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (vertical) {
            p.translate(kSize, 0);
            p.rotate(90);
        }
        for (qreal x : {4.0, 9.0})
            p.drawPolyline(QPolygonF({{x, 4}, {x + 4, 8}, {x, 12}}));
    });
}

} // namespace vantrel
