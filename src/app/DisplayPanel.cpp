#include "app/DisplayPanel.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Rectangles in panel pixels, given as left, top, right, bottom (right and bottom outside).
constexpr QRect Box(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}
constexpr QRect kTitleLabel = Box(1, 3, 50, 18);
constexpr QRect kArtistLabel = Box(1, 39, 50, 54);
constexpr QRect kTimeLabel = Box(1, 57, 50, 72);
constexpr QRect kOrderBox = Box(138, 58, 193, 71);
constexpr QRect kRepeatBox = Box(196, 58, 251, 71);
constexpr QRect kLyricsBox = Box(254, 58, 309, 71);
constexpr QRect kEmphasisBox = Box(312, 58, 367, 71);
constexpr std::array<QRect, 3> kLines = {Box(56, 3, 1600, 21), Box(70, 21, 1600, 39), Box(56, 39, 1600, 57)};
constexpr QRect kTimeArea = Box(56, 56, 132, 74);

constexpr int kOneLine = Qt::TextSingleLine;

QFont ArialBold(int designSize, int dpi)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(PanelPointSize(designSize, dpi));
    font.setBold(true);
    return font;
}

} // namespace

int PanelPointSize(int designSize, int dotsPerInch)
{
    return static_cast<int>(designSize * 96.0 / std::max(dotsPerInch, 1) + 0.5);
}

TDisplayPanel::TDisplayPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainPanel"));
    const int dpi = logicalDpiY();
    labelFont_ = ArialBold(9, dpi);
    indicatorFont_ = ArialBold(9, dpi);
    timeFont_ = ArialBold(11, dpi);
    titleFont_ = font();
    setMinimumSize(minimumSizeHint());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TDisplayPanel::SetColors(const QColor& background, const QColor& enable, const QColor& disable)
{
    background_color_ = background;
    enable_ = enable;
    disable_ = disable;
}

void TDisplayPanel::SetTitleFont(const QFont& font, const QColor& color)
{
    titleFont_ = font;
    titleColor_ = color;
}

// The panel's picture is as wide as the panel is now (and grows with it): a picture as wide
// as the screen cost the start of the program a megabyte of fresh memory.
int TDisplayPanel::SurfaceWidth() const
{
    return std::max(width(), sizeHint().width());
}

bool TDisplayPanel::SurfaceFits(qreal ratio) const
{
    return !panel_.isNull() && panel_.devicePixelRatio() == ratio && panel_.width() >= SurfaceWidth() * ratio;
}

void TDisplayPanel::EnsureSurfaces()
{
    const qreal ratio = std::max<qreal>(devicePixelRatioF(), 1.0);
    if (SurfaceFits(ratio))
        return;
    panel_ = QImage(QSize(SurfaceWidth(), kHeight) * ratio, QImage::Format_RGB32);
    panel_.setDevicePixelRatio(ratio);
    background_.reset();
}

void TDisplayPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Wider than its picture: drawn anew at the new width.
    if (!panel_.isNull() && !SurfaceFits(panel_.devicePixelRatio()))
        RedrawPanel();
}

void TDisplayPanel::RedrawPanel()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, background_color_);
    setPalette(p);
    DrawPanelBackground(backgroundPath_);
    SetPlayOrder(order_);
    SetRepeat(repeat_);
    SetLyricsIndicator(lyrics_);
    SetEmphasisIndicator(emphasis_);
    for (int n = 0; n < 3; ++n)
        SetLine(n, lines_[n]);
    SetTimeText(timeText_);
}

void TDisplayPanel::DrawPanelBackground(const QString& path)
{
    EnsureSurfaces();
    // Without a picture the background is the one colour, which Restore fills in itself.
    background_.reset();
    hasPicture_ = false;
    QImage picture;
    if (!path.isEmpty() && picture.load(path)) {
        const qreal ratio = panel_.devicePixelRatio();
        background_.emplace(QSize(kWidth, kHeight) * ratio, QImage::Format_RGB32);
        background_->setDevicePixelRatio(ratio);
        background_->fill(background_color_);
        // The picture's top-left part, pixel for pixel in panel pixels.
        QPainter p(&*background_);
        const QRect part(0, 0, std::min(picture.width(), kWidth), std::min(picture.height(), kHeight));
        p.drawImage(part, picture, part);
        hasPicture_ = true;
    }
    panel_.fill(background_color_);
    if (background_) {
        QPainter p(&panel_);
        p.drawImage(QPoint(0, 0), *background_);
    }
    const int right = Qt::AlignRight | Qt::AlignVCenter | kOneLine;
    DrawText(kTitleLabel, QStringLiteral("TITLE:"), labelFont_, enable_, right);
    DrawText(kArtistLabel, QStringLiteral("ARTIST:"), labelFont_, enable_, right);
    DrawText(kTimeLabel, QStringLiteral("TIME:"), labelFont_, enable_, right);
    update();
}

void TDisplayPanel::Restore(const QRect& rect)
{
    QPainter p(&panel_);
    if (background_)
        p.drawImage(rect, *background_, QRectF(rect.topLeft() * panel_.devicePixelRatio(),
                                               rect.size() * panel_.devicePixelRatio()));
    else
        p.fillRect(rect, background_color_);
}

void TDisplayPanel::DrawText(const QRect& rect, const QString& text, const QFont& font, const QColor& color, int flags)
{
    QPainter p(&panel_);
    p.setFont(font);
    p.setPen(color);
    p.setClipRect(rect);
    p.drawText(rect, flags, text);
}

// A box shows its word in the "enable" colour over the picture, or as a filled label
// (the word in the background colour) without one.
void TDisplayPanel::DrawBox(const QRect& box, const QString& word, bool on)
{
    const int centred = Qt::AlignCenter | kOneLine;
    if (hasPicture_) {
        Restore(box);
        if (on)
            DrawText(box, word, indicatorFont_, enable_, centred);
    } else {
        {
            QPainter p(&panel_);
            p.fillRect(box, on ? enable_ : disable_);
        }
        DrawText(box, word, indicatorFont_, background_color_, centred);
    }
    update();
}

void TDisplayPanel::SetPlayOrder(int order)
{
    if (panel_.isNull())
        return;
    order_ = order == 1 || order == 2 ? order : 0;
    static const QString kWords[] = {QStringLiteral("SINGLE"), QStringLiteral("LIST"), QStringLiteral("RANDOM")};
    DrawBox(kOrderBox, kWords[order_], true);
}

void TDisplayPanel::SetRepeat(bool on)
{
    if (panel_.isNull())
        return;
    repeat_ = on;
    DrawBox(kRepeatBox, QStringLiteral("REPEAT"), on);
}

void TDisplayPanel::SetLyricsIndicator(bool on)
{
    if (panel_.isNull())
        return;
    lyrics_ = on;
    DrawBox(kLyricsBox, QStringLiteral("LYRICS"), on);
}

void TDisplayPanel::SetEmphasisIndicator(int kind)
{
    if (panel_.isNull())
        return;
    if (!showEmphasis_) {
        Restore(kEmphasisBox);
        update();
        return;
    }
    emphasis_ = kind == 1 || kind == 2 ? kind : 0;
    if (hasPicture_ && emphasis_ == 0) {
        Restore(kEmphasisBox);
        update();
        return;
    }
    DrawBox(kEmphasisBox, emphasis_ == 1 ? QStringLiteral("DeEmph") : QStringLiteral("PreEmph"), emphasis_ != 0);
}

void TDisplayPanel::SetLine(int n, const QString& text)
{
    lines_[n] = text;
    if (panel_.isNull())
        return;
    Restore(kLines[n]);
    DrawText(kLines[n], text, titleFont_, titleColor_, Qt::AlignLeft | Qt::AlignVCenter | kOneLine);
    update();
}

void TDisplayPanel::SetTimeText(const QString& text)
{
    timeText_ = text;
    update(kTimeArea);
}

void TDisplayPanel::PaintTimeBox(QPainter& painter) const
{
    if (background_)
        painter.drawImage(kTimeArea, *background_,
                          QRectF(kTimeArea.topLeft() * background_->devicePixelRatio(),
                                 kTimeArea.size() * background_->devicePixelRatio()));
    else
        painter.fillRect(kTimeArea, background_color_);
    painter.setFont(TimeFontFor(timeText_));
    painter.setPen(enable_);
    painter.drawText(kTimeArea, Qt::AlignCenter | kOneLine, timeText_);
}

// "mm:ss/mm:ss" is wider than the box in the time font: the font shrinks in half points
// until the whole text fits, so no digit is ever cut off. Widths grow almost in proportion
// to the size, so the size tried first is the one the text's width in the label font (the
// same face, drawn already) points to: each size measured loads a font of its own, which
// costs far more than the measuring.
QFont TDisplayPanel::TimeFontFor(const QString& text) const
{
    if (fittedFont_ && fittedText_ == text)
        return *fittedFont_;
    const qreal room = kTimeArea.width() - 2;
    const qreal largest = timeFont_.pointSizeF();
    const qreal smallest = std::min(largest, 5.0);
    const qreal inLabelFont = QFontMetricsF(labelFont_).horizontalAdvance(text);
    const qreal estimate = inLabelFont > 0 ? labelFont_.pointSizeF() * room / inLabelFont : largest;
    qreal size = std::clamp(std::floor(2 * estimate) / 2, smallest, largest);
    if (size + 0.5 >= largest)
        size = largest; // within a step of the time font: that is tried first
    QFont font = timeFont_;
    font.setPointSizeF(size);
    // Hinting can leave the estimate a step too wide.
    while (font.pointSizeF() > smallest && QFontMetricsF(font).horizontalAdvance(text) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    fittedText_ = text;
    fittedFont_ = font;
    return font;
}

QImage TDisplayPanel::Snapshot() const
{
    QImage copy = panel_;
    if (!copy.isNull()) {
        QPainter p(&copy);
        PaintTimeBox(p);
    }
    return copy;
}

void TDisplayPanel::paintEvent(QPaintEvent*)
{
    // Moved to a screen of another pixel ratio: the panel is drawn anew for it first.
    if (!panel_.isNull() && panel_.devicePixelRatio() != std::max<qreal>(devicePixelRatioF(), 1.0))
        RedrawPanel();
    QPainter p(this);
    if (panel_.isNull()) {
        p.fillRect(rect(), background_color_);
        return;
    }
    p.drawImage(QPoint(0, 0), panel_);
    PaintTimeBox(p);
}

void TDisplayPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (at.y() < 58 || at.y() > 71 || at.x() < 138)
        return;
    if (at.x() < 193)
        emit PlayOrderClicked();
    else if (at.x() >= 196 && at.x() < 251)
        emit RepeatClicked();
}

} // namespace vantrel
