/*
 * The lyrics window loads the lyrics found for each started track, highlights the current line as
 * the play time moves, and seeks the player to a line that is double-clicked. TTagPanel draws the
 * @-tag values the owner's TagLines gives. TTextField scrolls, and it paints the picture
 * RenderText builds for its viewport at the offset TopOffset gives. Until SetContext supplies the
 * settings, settings_ is null and palette colours and default font settings are used. Each font
 * change clears the measured line heights, and sizing that measures fonts waits while the window
 * is hidden until PrepareToShow runs it.
 */
#include "app/LyricsDisplayer.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/LangBinding.h"
#include "app/MainSettings.h"
#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"
#include "lyrics/LyricsFiles.h"
#include "support/TextUtils.h"

namespace vantrel {

namespace {

// No screen shows more of a line than this; a longer one (a damaged file) is cut before it
// is decoded and laid out, so drawing it stays quick.
constexpr std::size_t kShownLineBytes = 4096;

// The bytes are cut to kShownLineBytes before decoding, so a 10000-byte line decodes only its
// first 4096 bytes, in the code page that charset picks in DecodeForDisplay.
QString Decoded(std::string_view bytes, int charset)
{
    return QString::fromStdString(DecodeForDisplay(bytes.substr(0, kShownLineBytes), charset));
}

int LineHeightOf(const QFont& font)
{
    // The font's character height and one window border, as the lines are spaced.
    return QFontMetrics(font).height() + 1;
}

} // namespace

namespace lyricsui {

// The @-tag panel: title, album, artist and tagging person with their colons lined up.
class TTagPanel : public QWidget {
public:
    explicit TTagPanel(TLyricsDisplayer& owner) : QWidget(&owner), owner_(owner) { setObjectName("AtTagPanel"); }

protected:
    // Paints into an off-screen image at the device pixel ratio, then copies it to the widget in
    // one call.
    void paintEvent(QPaintEvent*) override
    {
        const TMainSettings* s = owner_.Settings();
        QImage image(size() * devicePixelRatioF(), QImage::Format_RGB32);
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(s ? FromColorRef(s->LyrAtMarkBgColor) : palette().color(QPalette::Base));
        QPainter p(&image);
        p.setFont(font());
        p.setPen(s ? FromColorRef(s->LyrAtMarkTagColor) : palette().color(QPalette::Text));
        const QFontMetrics metrics(font());
        const int h = metrics.height() + 1;
        // The colon's x sits half a line past the width of "TAGGING", and each label starts that
        // far left of it, so all colons line up. For example, with h 15 and "TAGGING" 60 pixels
        // wide, colon is 67, and a 35-pixel "TITLE" starts at x 32.
        const int colon = h / 2 + metrics.horizontalAdvance(QStringLiteral("TAGGING"));
        static const char* const kLabels[] = {"TITLE", "ALBUM", "ARTIST", "TAGGING"};
        const QStringList values = owner_.TagLines();
        for (int k = 0; k < 4; ++k) {
            const QString label = QString::fromLatin1(kLabels[k]);
            const int x = colon - metrics.horizontalAdvance(label);
            // Rows start at h/5 + k*h: with h 15 that is 3, 18, 33 and 48. The last row ends at
            // 63, inside the 4.4*h + 2 = 68 height that LayOutSizes gives the panel.
            // values.value(k) gives an empty value for a missing tag.
            p.drawText(QRect(x, h / 5 + k * h, width() - x, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       label + QStringLiteral(": ") + values.value(k));
        }
        p.end();
        QPainter(this).drawImage(0, 0, image);
    }

private:
    TLyricsDisplayer& owner_;
};

// The scrolling text field: draws the part of the text it shows from the owner's picture.
class TTextField : public QAbstractScrollArea {
public:
    explicit TTextField(TLyricsDisplayer& owner) : QAbstractScrollArea(&owner), owner_(owner)
    {
        setObjectName(QStringLiteral("LyricsField"));
        setFrameShape(QFrame::NoFrame);
        // Painting reads the bar's value through TopOffset, so every change of the bar must
        // repaint.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
    }

    // Scroll bar shown or not, and its range for the text's height.
    void UpdateRange()
    {
        const bool automatic = owner_.AutoScrolling();
        setVerticalScrollBarPolicy(automatic ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        // The lines plus two more line heights: RenderText puts line i at (i + 1) * h, which
        // leaves a blank band above the first line and one below the last. With 10 lines, h 16 and
        // a 100-pixel viewport, the height is 192 and the range is 92. The arithmetic is 64-bit
        // and clamped to INT_MAX so huge line counts cannot overflow.
        const std::int64_t height = static_cast<std::int64_t>(owner_.Lyrics().Lines().size() + 2) * owner_.LineHeight();
        const std::int64_t range = std::max<std::int64_t>(0, height - viewport()->height());
        verticalScrollBar()->setRange(0, static_cast<int>(std::min<std::int64_t>(range, INT_MAX)));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(owner_.LineHeight());
        viewport()->update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = viewport()->devicePixelRatioF();
        // The image is built in physical pixels and carries the ratio, so drawing it at 0,0 fills
        // the viewport exactly.
        QPainter(viewport()).drawImage(0, 0, owner_.RenderText(viewport()->size() * ratio, ratio, owner_.TopOffset()));
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        // The viewport's height sets both the range and the page step, so they are recomputed
        // after each resize.
        UpdateRange();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            Press(static_cast<int>(event->position().y()));
        QAbstractScrollArea::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Qt reports the second press of a double click here instead of as a press.
        if (event->button() == Qt::LeftButton)
            Press(static_cast<int>(event->position().y()));
    }

private:
    // Two left presses within the system double-click interval count as a double click at the
    // second press's y.
    void Press(int y)
    {
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        if (now - lastPress_ < QApplication::doubleClickInterval())
            owner_.DoubleClickAt(y);
        lastPress_ = now;
    }

    TLyricsDisplayer& owner_;
    // INT_MIN makes now - lastPress_ huge, so the very first press never counts as the second half
    // of a double click.
    std::int64_t lastPress_ = INT_MIN;
};

} // namespace lyricsui

// Puts the tag panel above a text field that takes all spare height, and builds the popup menu.
// Its three captions come from the LyricsForm keys Option, AtTag and Scroll. The checkable actions
// pass their new checked state to the toggles.
TLyricsDisplayer::TLyricsDisplayer(TKsCdPlayer& player)
    : TToolWindow("LyricsForm", "LyricsForm", "Title"), player_(player)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tagPanel_ = new lyricsui::TTagPanel(*this);
    field_ = new lyricsui::TTextField(*this);
    layout->addWidget(tagPanel_);
    layout->addWidget(field_, 1);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("LyricsPopup"));
    optionAction_ = new QAction(this);
    tagAction_ = new QAction(this);
    scrollAction_ = new QAction(this);
    tagAction_->setCheckable(true);
    scrollAction_->setCheckable(true);
    menu_->addActions({optionAction_, tagAction_, scrollAction_});
    bindings_.Add("LyricsForm", "Option", [this](const QString& t) { optionAction_->setText(t); });
    bindings_.Add("LyricsForm", "AtTag", [this](const QString& t) { tagAction_->setText(t); });
    bindings_.Add("LyricsForm", "Scroll", [this](const QString& t) { scrollAction_->setText(t); });
    connect(optionAction_, &QAction::triggered, this, &TLyricsDisplayer::OptionsRequested);
    connect(tagAction_, &QAction::triggered, this, &TLyricsDisplayer::ToggleTagPanel);
    connect(scrollAction_, &QAction::triggered, this, &TLyricsDisplayer::ToggleAutoScroll);
    // The fonts come with the settings (SetContext): measuring the built-in ones first would
    // only load fonts the window never shows.
    Relayout();
}

// Keeps an editable pointer to the settings, because the menu toggles write AtMarkTag and
// AutoScroll back into them. It then connects to the player's track, time and state signals and
// applies the fonts from the settings.
void TLyricsDisplayer::SetContext(TAppContext& context)
{
    settings_ = &context.EditSettings();
    connect(&context, &TAppContext::TrackStarted, this, &TLyricsDisplayer::TrackStarted);
    connect(&context, &TAppContext::PlayTimeChanged, this, &TLyricsDisplayer::TimeChanged);
    connect(&context, &TAppContext::PlayStateChanged, this, &TLyricsDisplayer::PlayStateChanged);
    ApplyLook();
}

// The old lyrics are cleared first, even when there is no row or no settings. The search uses
// AgStyle and the two lyric folders, with the disc's CDDB id text and the track number. When
// LyricsAuto is set, the window is shown only when lyrics were found and hidden otherwise.
void TLyricsDisplayer::TrackStarted(const TTrackInfo* row)
{
    ClearLyrics();
    if (!settings_ || !row)
        return;
    if (!settings_->UseLyrics) {
        hide();
        emit LyricsFound(false);
        return;
    }
    const TLyricsSource source{settings_->AgStyle, settings_->AgLyricsDir, settings_->LyricsDir};
    const auto lines = FindLyrics(source, row->CddbIdText, row->TrackNumber);
    if (lines)
        LoadLyrics(*lines);
    emit LyricsFound(lines.has_value());
    if (settings_->LyricsAuto)
        setVisible(lines.has_value());
}

// Does nothing when no lyrics are loaded, so a stop without lyrics emits no LyricsFound(false).
void TLyricsDisplayer::PlayStateChanged()
{
    // Play stopped (not paused): the lyrics go with the track.
    if (!player_.IsPlaying() && !player_.IsPaused() && !text_.Lines().empty()) {
        ClearLyrics();
        emit LyricsFound(false);
    }
}

// Clearing first resets the highlight and scrolls to the top. Fonts are applied after Load because
// the new file's tags may name a character set and a font.
void TLyricsDisplayer::LoadLyrics(const std::vector<std::string>& lines)
{
    ClearLyrics();
    const bool useOffset = settings_ && settings_->UseOffset;
    text_.Load(lines, useOffset ? static_cast<std::int32_t>(settings_->LyricsOffset) : 0);
    ApplyTagFonts();
    Relayout();
}

void TLyricsDisplayer::ClearLyrics()
{
    text_.Clear();
    highlight_.Reset();
    ApplyTagFonts();
    Relayout();
    field_->verticalScrollBar()->setValue(0);
}

// The time is in hundredths of a second. The viewport repaints only when highlight_.Update reports
// a change. While scrolling is automatic, that repaint also moves the view, because TopOffset
// follows the current line.
void TLyricsDisplayer::TimeChanged(int hundredths)
{
    if (highlight_.Update(text_, hundredths))
        field_->viewport()->update();
}

void TLyricsDisplayer::ApplyLook()
{
    ApplyTagFonts();
    Relayout();
}

// Starts from the settings' lyric and tag fonts, or default fonts without settings. With AtCharset
// on and a charset tag in the lyrics, both fonts take that charset, and with AtFontName also on
// they take the tag's font name. charset_ follows the text font and decodes both the lines and the
// tag values.
void TLyricsDisplayer::ApplyTagFonts()
{
    TFontSetting text = settings_ ? settings_->LyricsFont : TFontSetting{};
    TFontSetting tag = settings_ ? settings_->AtTagFont : TFontSetting{};
    const TLyricsTags& tags = text_.Tags();
    if (settings_ && settings_->AtCharset && !tags.Charset.empty()) {
        text.Charset = tag.Charset = CharsetFromName(tags.Charset);
        if (settings_->AtFontName && !tags.FontName.empty())
            text.Name = tag.Name = tags.FontName;
    }
    charset_ = text.Charset;
    textFont_ = ToQFont(text);
    tagFont_ = ToQFont(tag);
    // Measured when first needed: a window that stays hidden never loads its fonts.
    lineHeight_ = tagLineHeight_ = 0;
}

// Zero means not yet measured. ApplyTagFonts resets it to zero whenever the fonts change.
int TLyricsDisplayer::LineHeight() const
{
    if (lineHeight_ == 0)
        lineHeight_ = LineHeightOf(textFont_);
    return lineHeight_;
}

int TLyricsDisplayer::TagLineHeight() const
{
    if (tagLineHeight_ == 0)
        tagLineHeight_ = LineHeightOf(tagFont_);
    return tagLineHeight_;
}

// Without time tags there is no current line to follow, so the scroll bar is used even when
// AutoScroll is on.
bool TLyricsDisplayer::AutoScrolling() const
{
    return settings_ && settings_->AutoScroll && text_.HasTimeTags();
}

bool TLyricsDisplayer::TagPanelShown() const
{
    return settings_ && settings_->AtMarkTag;
}

// Also sets the menu check marks from the settings, so contextMenuEvent calls it before each
// popup.
void TLyricsDisplayer::Relayout()
{
    tagPanel_->setFont(tagFont_);
    tagPanel_->setVisible(TagPanelShown());
    tagAction_->setChecked(TagPanelShown());
    scrollAction_->setChecked(settings_ && settings_->AutoScroll);
    // The sizes, which measure the fonts, wait until the window is shown.
    layoutPending_ = !isVisible();
    if (!layoutPending_)
        LayOutSizes();
}

void TLyricsDisplayer::LayOutSizes()
{
    // Four tag rows, a little spacing and a two-pixel margin: with a tag line height of 15 the
    // panel is 68 pixels high.
    tagPanel_->setFixedHeight(static_cast<int>(4.4 * TagLineHeight()) + 2);
    tagPanel_->update();
    // 200 pixels wide; in height the text field's top and 30 pixels, or 149 without the panel.
    setMinimumSize(200, TagPanelShown() ? tagPanel_->height() + 30 : 149);
    field_->UpdateRange();
}

// Runs the sizing that Relayout put off while the window was hidden, at most once per
// postponement.
void TLyricsDisplayer::PrepareToShow()
{
    if (layoutPending_) {
        layoutPending_ = false;
        LayOutSizes();
    }
}

void TLyricsDisplayer::ToggleTagPanel(bool on)
{
    if (!settings_)
        return;
    settings_->AtMarkTag = on;
    Relayout();
}

void TLyricsDisplayer::ToggleAutoScroll(bool on)
{
    if (!settings_)
        return;
    // Read before the switch, because TopOffset's result depends on AutoScrolling. Relayout sets
    // the new scroll range before setValue, which would otherwise clamp top to the old range.
    const int top = TopOffset();
    settings_->AutoScroll = on;
    Relayout();
    // Leaving automatic scrolling keeps the current line where it was.
    if (!AutoScrolling())
        field_->verticalScrollBar()->setValue(top);
}

int TLyricsDisplayer::TopOffset() const
{
    if (!AutoScrolling())
        return field_->verticalScrollBar()->value();
    const std::int64_t top =
        static_cast<std::int64_t>(LineHeight()) * (highlight_.CurrentLine() + 2) - field_->viewport()->height() / 2;
    return static_cast<int>(std::clamp<std::int64_t>(top, 0, INT_MAX));
}

QString TLyricsDisplayer::DisplayLine(std::size_t index) const
{
    // An index past the end gives an empty string.
    return index < text_.Lines().size() ? Decoded(text_.Lines()[index], charset_) : QString();
}

QStringList TLyricsDisplayer::TagLines() const
{
    const TLyricsTags& t = text_.Tags();
    return {Decoded(t.Title, charset_), Decoded(t.Album, charset_), Decoded(t.Artist, charset_),
            Decoded(t.TaggingBy, charset_)};
}

QImage TLyricsDisplayer::RenderText(const QSize& size, qreal ratio, int top) const
{
    // expandedTo keeps the image at least one pixel, so a viewport of zero size still gets a valid
    // image.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    const QColor background = settings_ ? FromColorRef(settings_->LyrBgColor) : palette().color(QPalette::Base);
    image.fill(background);
    const auto count = static_cast<std::int64_t>(text_.Lines().size());
    if (count == 0)
        return image;
    QPainter p(&image);
    p.setFont(textFont_);
    // size is in device pixels; dividing by ratio gives logical pixels, and the extra 1 covers the
    // rounding down.
    const int width = static_cast<int>(size.width() / ratio) + 1;
    const int height = static_cast<int>(size.height() / ratio) + 1;
    const std::int64_t h = LineHeight();
    // Line i's band lies at (i + 1) * h of the whole text; only the bands in view are drawn.
    for (std::int64_t i = std::max<std::int64_t>(0, top / h - 1); i < count; ++i) {
        const std::int64_t y = (i + 1) * h - top;
        if (y >= height)
            break;
        if (y + h <= 0)
            continue;
        const bool current = i == highlight_.CurrentLine();
        QColor band = background, ink = palette().color(QPalette::Text);
        if (settings_) {
            band = FromColorRef(current ? settings_->LyrSelectedBgColor : settings_->LyrBgColor);
            ink = FromColorRef(current ? settings_->LyrSelectedTextColor : settings_->LyrTextColor);
        } else if (current) {
            band = palette().color(QPalette::Highlight);
            ink = palette().color(QPalette::HighlightedText);
        }
        const QRect rect(0, static_cast<int>(y), width, static_cast<int>(h));
        p.fillRect(rect, band);
        p.setPen(ink);
        // The text is indented by one line height inside its band.
        p.drawText(rect.adjusted(static_cast<int>(h), 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   DisplayLine(static_cast<std::size_t>(i)));
    }
    return image;
}

void TLyricsDisplayer::DoubleClickAt(int y)
{
    const std::int64_t line = (static_cast<std::int64_t>(y) + TopOffset()) / LineHeight() - 1;
    const auto time = text_.SeekTimeForLine(static_cast<std::int32_t>(std::clamp<std::int64_t>(line, -1, INT_MAX)));
    if (time)
        player_.Seek(*time);
}

void TLyricsDisplayer::contextMenuEvent(QContextMenuEvent* event)
{
    Relayout();
    menu_->popup(event->globalPos());
}

void TLyricsDisplayer::resizeEvent(QResizeEvent* event)
{
    TToolWindow::resizeEvent(event);
    // Keeps the text field's scroll range and page step in step with the window's new size.
    field_->UpdateRange();
}

} // namespace vantrel
