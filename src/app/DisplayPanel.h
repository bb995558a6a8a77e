// The display panel at the top of the main window: three text lines (title, album and
// track number, artist), the running time, and four indicator boxes (play order, repeat,
// lyrics, emphasis). Everything is drawn into an off-screen image at the device's pixel
// ratio and only copied in paintEvent. A click on the play order or repeat box is passed
// on as a signal. User-interface thread only.
#pragma once

#include <QFont>
#include <QImage>
#include <QWidget>

#include <array>
#include <optional>

namespace vantrel {

// A font's point size for a design size, so that its pixel height stays that of a 96 dpi screen.
int PanelPointSize(int designSize, int dotsPerInch);

class TDisplayPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1600, kHeight = 80;

    explicit TDisplayPanel(QWidget* parent = nullptr);

    // Appearance; RedrawPanel applies it.
    void SetColors(const QColor& background, const QColor& enable, const QColor& disable);
    void SetTitleFont(const QFont& font, const QColor& color);
    void SetBackgroundPath(const QString& path) { backgroundPath_ = path; }
    void SetShowEmphasis(bool on) { showEmphasis_ = on; }

    void RedrawPanel();
    void DrawPanelBackground(const QString& path);
    void SetPlayOrder(int order);
    void SetRepeat(bool on);
    void SetLyricsIndicator(bool on);
    void SetEmphasisIndicator(int kind);
    void SetTitleLine(const QString& text) { SetLine(0, text); }
    void SetInfoLine(const QString& text) { SetLine(1, text); }
    void SetArtistLine(const QString& text) { SetLine(2, text); }
    void SetTimeText(const QString& text);

    int PlayOrder() const { return order_; }
    bool Repeat() const { return repeat_; }
    int Emphasis() const { return emphasis_; }
    bool HasPicture() const { return hasPicture_; }
    const QString& TimeText() const { return timeText_; }
    const QString& Line(int n) const { return lines_[n]; }
    // The font the time box draws the text in: the time font, or where the text is wider
    // than the box, a size below it in half points (down to 5 points) at which it fits.
    QFont TimeFontFor(const QString& text) const;
    // The panel as drawn, in panel pixels (time box included).
    QImage Snapshot() const;

    QSize sizeHint() const override { return {522, 75}; }
    // Wide enough for the four indicator boxes.
    QSize minimumSizeHint() const override { return {370, 75}; }

signals:
    void PlayOrderClicked();
    void RepeatClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int SurfaceWidth() const;
    // Whether the panel's picture exists at this pixel ratio and is wide enough.
    bool SurfaceFits(qreal ratio) const;
    void EnsureSurfaces();
    void Restore(const QRect& rect);
    void DrawBox(const QRect& box, const QString& word, bool on);
    void DrawText(const QRect& rect, const QString& text, const QFont& font, const QColor& color, int flags);
    void SetLine(int n, const QString& text);
    void PaintTimeBox(QPainter& painter) const;

    QImage panel_;
    std::optional<QImage> background_;
    QColor background_color_{0xAC, 0xE5, 0x00}, enable_{Qt::black}, disable_{0x96, 0xC8, 0x00};
    QFont labelFont_, indicatorFont_, timeFont_, titleFont_;
    QColor titleColor_{Qt::black};
    QString backgroundPath_;
    bool showEmphasis_ = true;
    bool hasPicture_ = false;
    int order_ = 0;
    bool repeat_ = false, lyrics_ = false;
    int emphasis_ = 0;
    std::array<QString, 3> lines_;
    QString timeText_ = QStringLiteral("00:00");
    // The last text TimeFontFor fitted, and its font.
    mutable QString fittedText_;
    mutable std::optional<QFont> fittedFont_;
};

} // namespace vantrel
