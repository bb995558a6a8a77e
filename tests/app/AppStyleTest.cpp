// The program's style: the overflow buttons of menu and tool bars show the arrows drawn
// here, in the button text colour; everything else comes from the wrapped style.
#include "app/AppStyle.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// How many pixels of the icon's picture carry the colour (at any opacity).
int PixelsOf(const QIcon& icon, const QColor& color)
{
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.alpha() > 0 && c.red() == color.red() && c.green() == color.green() && c.blue() == color.blue();
        }
    return count;
}

TEST(AppStyleTest, OverflowButtonsShowArrowsDrawnHereAndTheRestIsTheWrappedStyle)
{
    TAppStyle style;
    EXPECT_EQ(style.baseStyle()->name(), QApplication::style()->name());
    const QColor text = QApplication::palette().color(QPalette::ButtonText);
    for (auto pixmap : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon icon = style.standardIcon(pixmap);
        EXPECT_GT(PixelsOf(icon, text), 5) << pixmap;
    }
    // The two arrows point different ways.
    EXPECT_NE(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16, 16).toImage(),
              style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton).pixmap(16, 16).toImage());
    EXPECT_FALSE(style.standardIcon(QStyle::SP_MessageBoxWarning).isNull());
}

} // namespace
} // namespace vantrel
