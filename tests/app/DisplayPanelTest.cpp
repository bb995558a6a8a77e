// The display panel drawn off-screen: which colour each box shows in each state, the
// background picture's part, the clicks on the boxes, and the font sizes on other screens.
#include "app/DisplayPanel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "common/TempDir.h"

namespace vantrel {
namespace {

// Background, enabled-box and disabled-box colours; every pixel check below compares against one
// of these three, so they must differ from one another.
const QColor kBg(0xAC, 0xE5, 0x00), kEnable(Qt::black), kDisable(0x96, 0xC8, 0x00);

class DisplayPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.SetColors(kBg, kEnable, kDisable);
        // The box coordinates used below, such as the repeat box's corner at x 197, hold for a
        // panel of this size.
        panel.resize(522, 75);
        panel.RedrawPanel();
    }
    // A panel pixel, in panel coordinates, as drawn.
    QColor At(int x, int y) const
    {
        // The snapshot may carry a device pixel ratio above one, so panel coordinates are scaled
        // by it: at ratio 2, panel pixel (197, 59) is read from image pixel (394, 118).
        const QImage image = panel.Snapshot();
        const qreal r = image.devicePixelRatio();
        return image.pixelColor(static_cast<int>(x * r), static_cast<int>(y * r));
    }

    TDisplayPanel panel;
};

TEST_F(DisplayPanelTest, BoxesWithoutAPictureAreFilledByTheirState)
{
    // A corner pixel of each box, clear of its word.
    const struct {
        const char* what;
        std::function<void()> set;
        int x;
        QColor expected;
    } cases[] = {
        {"repeat off", [&] { panel.SetRepeat(false); }, 197, kDisable},
        {"repeat on", [&] { panel.SetRepeat(true); }, 197, kEnable},
        {"lyrics off", [&] { panel.SetLyricsIndicator(false); }, 255, kDisable},
        {"lyrics on", [&] { panel.SetLyricsIndicator(true); }, 255, kEnable},
        {"order", [&] { panel.SetPlayOrder(2); }, 139, kEnable},
        {"no emphasis", [&] { panel.SetEmphasisIndicator(0); }, 313, kDisable},
        {"pre-emphasis", [&] { panel.SetEmphasisIndicator(2); }, 313, kEnable},
    };
    // The cases run in order on one panel, so earlier states stay set; each case checks only the
    // box its own setter changes.
    for (const auto& c : cases) {
        c.set();
        EXPECT_EQ(At(c.x, 59), c.expected) << c.what;
    }
    EXPECT_EQ(panel.PlayOrder(), 2);
    panel.SetPlayOrder(7);
    EXPECT_EQ(panel.PlayOrder(), 0) << "an unknown order is single";
    EXPECT_EQ(At(500, 10), kBg);
}

TEST_F(DisplayPanelTest, WithEmphasisHiddenThePreEmphasisBoxStaysEmpty)
{
    panel.SetShowEmphasis(false);
    panel.SetEmphasisIndicator(2);
    // Steps of three pixels from 312 to 366 sample the emphasis box's lower row; each must be
    // background, not the enabled colour that emphasis 2 would otherwise draw there.
    for (int x = 312; x < 367; x += 3)
        EXPECT_EQ(At(x, 64), kBg) << x;
}

TEST_F(DisplayPanelTest, APictureShowsItsTopLeftPartAndTheBoxesOnlyTheirWords)
{
    testing::TempDir dir;
    QImage big(2000, 100, QImage::Format_RGB32);
    big.fill(Qt::blue);
    // One red pixel inside the large picture must appear at the same panel coordinates, which
    // shows the picture is drawn from its top-left corner without scaling.
    big.setPixelColor(1599, 79, Qt::red);
    const QString bigPath = QString::fromStdString(dir.File("big.png"));
    ASSERT_TRUE(big.save(bigPath));
    panel.SetBackgroundPath(bigPath);
    panel.resize(1700, 75); // a panel as wide as the picture's part and beyond
    panel.RedrawPanel();
    EXPECT_TRUE(panel.HasPicture());
    EXPECT_EQ(At(1599, 79), QColor(Qt::red));
    EXPECT_EQ(At(197, 59), QColor(Qt::blue)) << "repeat off shows only the picture";

    // A picture smaller than the panel: outside its 300 by 40 area, both to the right and below,
    // the panel falls back to the background colour.
    QImage small(300, 40, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const QString smallPath = QString::fromStdString(dir.File("small.png"));
    ASSERT_TRUE(small.save(smallPath));
    panel.SetBackgroundPath(smallPath);
    panel.RedrawPanel();
    EXPECT_EQ(At(299, 30), QColor(Qt::blue));
    EXPECT_EQ(At(400, 30), kBg);
    EXPECT_EQ(At(600, 70), kBg);

    panel.SetBackgroundPath(QString::fromStdString(dir.File("none.bmp")));
    panel.RedrawPanel();
    EXPECT_FALSE(panel.HasPicture());
    EXPECT_EQ(At(1599, 79), kBg);
}

TEST_F(DisplayPanelTest, ClicksOnTheBoxes)
{
    panel.show();
    const struct {
        int x, y;
        int order, repeat;
    } cases[] = {{192, 58, 1, 0}, {193, 58, 0, 0}, {195, 60, 0, 0}, {250, 71, 0, 1},
                 {196, 58, 0, 1}, {251, 60, 0, 0}, {150, 72, 0, 0}, {137, 60, 0, 0}, {138, 71, 1, 0}};
    // Fresh spies for each click keep the counts per click. From the cases, the order box spans x
    // 138 to 192 and the repeat box x 196 to 250, both through y 71; x 137, 193 to 195, 251 and y
    // 72 miss both.
    for (const auto& c : cases) {
        QSignalSpy order(&panel, &TDisplayPanel::PlayOrderClicked);
        QSignalSpy repeat(&panel, &TDisplayPanel::RepeatClicked);
        QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(c.x, c.y));
        EXPECT_EQ(order.count(), c.order) << c.x << "," << c.y;
        EXPECT_EQ(repeat.count(), c.repeat) << c.x << "," << c.y;
    }
    QSignalSpy order(&panel, &TDisplayPanel::PlayOrderClicked);
    QTest::mouseClick(&panel, Qt::RightButton, {}, QPoint(150, 60));
    EXPECT_EQ(order.count(), 0) << "only the left button counts";
}

TEST_F(DisplayPanelTest, APanelMadeWiderIsDrawnToItsNewEdge)
{
    panel.SetRepeat(true);
    panel.SetTitleLine(QStringLiteral("Opening Lights"));
    panel.show();
    // The panel starts narrower than 900, so the equality after the resize shows the drawing
    // followed the new width.
    EXPECT_LT(panel.Snapshot().width() / panel.Snapshot().devicePixelRatio(), 900);
    panel.resize(900, 75);
    QApplication::processEvents();
    EXPECT_EQ(panel.Snapshot().width() / panel.Snapshot().devicePixelRatio(), 900);
    EXPECT_EQ(At(890, 10), kBg);
    EXPECT_EQ(At(197, 59), kEnable) << "the boxes are drawn again";
    EXPECT_EQ(panel.Line(0), QStringLiteral("Opening Lights"));
    // The title line is drawn again too: some of its pixels are not the background.
    bool inked = false;
    for (int x = 56; x < 200 && !inked; ++x)
        for (int y = 3; y < 21 && !inked; ++y)
            inked = At(x, y) != kBg;
    EXPECT_TRUE(inked);
}

TEST_F(DisplayPanelTest, TheTimeTextShrinksOnlyAsFarAsItMustToFitItsBox)
{
    const qreal room = 74; // the box's width less a pixel on each side
    // The upper limit is 11 points converted for this screen's DPI, the same conversion checked in
    // the last test.
    const qreal largest = PanelPointSize(11, panel.logicalDpiY());
    const auto width = [](const QString& text, QFont font, qreal size) {
        font.setPointSizeF(size);
        return QFontMetricsF(font).horizontalAdvance(text);
    };
    // Texts of growing width: each must fit 74 pixels, stay at the largest size when that fits,
    // and otherwise land on a half-point size where one point more would overflow.
    for (const char* text : {"0:00", "00:00/00:00", "99:59/99:59", "119:59/119:59"}) {
        const QString t = QString::fromLatin1(text);
        const QFont font = panel.TimeFontFor(t);
        const qreal size = font.pointSizeF();
        EXPECT_LE(width(t, font, size), room) << text;
        EXPECT_LE(size, largest) << text;
        if (width(t, font, largest) <= room)
            EXPECT_EQ(size, largest) << text << " fits without shrinking";
        else
            EXPECT_GT(width(t, font, size + 1), room) << text << " is no more than a point smaller than it must be";
        EXPECT_EQ(std::fmod(size * 2, 1.0), 0.0) << text << " in half points";
    }
    const QString endless = QStringLiteral("00:00/00:00/00:00/00:00/00:00/00:00");
    EXPECT_EQ(panel.TimeFontFor(endless).pointSizeF(), 5.0) << "never below five points";
    // Asked again for the short text after the long one, the size returns to the largest, so no
    // size carries over between calls.
    EXPECT_EQ(panel.TimeFontFor(QStringLiteral("0:00")).pointSizeF(), largest) << "a text fitted before is fitted anew";
}

TEST(DisplayPanelFonts, SizesKeepTheirPixelHeightOnLargeFontScreens)
{
    // Sizes scale by 96 over the DPI and round to the nearest point: 9 × 96 / 120 = 7.2 gives 7,
    // 11 × 96 / 120 = 8.8 gives 9, 11 × 96 / 144 ≈ 7.33 gives 7.
    EXPECT_EQ(PanelPointSize(9, 96), 9);
    EXPECT_EQ(PanelPointSize(9, 120), 7);
    EXPECT_EQ(PanelPointSize(11, 120), 9);
    EXPECT_EQ(PanelPointSize(11, 144), 7);
}

} // namespace
} // namespace vantrel
