// The program's widget style: the desktop's own, except that the menu bar's and tool bars'
// overflow buttons show arrows drawn here. The style's pictures for them are files whose
// reading makes the toolkit look through every image plug-in first, which cost a good part
// of the main window's start while the buttons are hardly ever seen.
#pragma once

#include <QProxyStyle>

#include <functional>

class QPainter;

namespace vantrel {

class TAppStyle : public QProxyStyle {
public:
    // Wraps a new instance of the style the application would use (as the desktop or the
    // -style option names it).
    TAppStyle();

    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// An icon shown at size by size pixels (at the screen's pixel ratio), transparent but for
// what draw paints on it, smoothed, in a square of designSize units.
QIcon DrawnIcon(int designSize, int size, const std::function<void(QPainter&)>& draw);

// A double arrow pointing right (or down, for a vertical bar), drawn in the colour given.
QIcon ExtensionArrowIcon(bool vertical, const QColor& color);

} // namespace vantrel
