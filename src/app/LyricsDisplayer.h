// The lyrics window: the lyrics of the playing track with the line whose time has come
// highlighted, the @-tags (title, album, artist, tagging by) in a panel above the text.
// When a track starts it looks for the track's lyrics file as the "Lyrics" settings say,
// and the play position moves the highlight; with automatic scrolling the current line
// stays in the middle. A double click seeks to the clicked line's time. The reading and
// the highlight rule live in the lyrics library; this window only shows them.
// User-interface thread only.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include "app/WindowBase.h"
#include "lyrics/LyricsText.h"

class QAction;
class QMenu;

namespace vantrel {

class TKsCdPlayer;
class TAppContext;
class TTrackInfo;
struct TMainSettings;

namespace lyricsui {
class TTagPanel;
class TTextField;
} // namespace lyricsui

class TLyricsDisplayer : public TToolWindow {
    Q_OBJECT
public:
    explicit TLyricsDisplayer(TKsCdPlayer& player);

    // Follows the play (track start, position, stop) through the context and takes the window,
    // colour and font settings from its settings, which the pop-up menu's toggles and the
    // lyrics dialogs edit from then on.
    void SetContext(TAppContext& context);
    // The settings this window follows; null before SetContext.
    TMainSettings* Settings() const { return settings_; }

    // Parses a loaded lyrics file and shows it.
    void LoadLyrics(const std::vector<std::string>& lines);
    // Forgets the lyrics: empty window, no highlight, scrolled to the top.
    void ClearLyrics();
    // The play position in hundredths of a second: moves the highlight.
    void TimeChanged(int hundredths);
    // The fonts and colours of the settings taken again (the options dialog changed them).
    void ApplyLook();

    // What the window shows.
    const TLyricsText& Lyrics() const { return text_; }
    std::int32_t CurrentLine() const { return highlight_.CurrentLine(); }
    bool AutoScrolling() const;
    bool TagPanelShown() const;
    // A display line decoded for display, and the @-tag panel's four lines.
    QString DisplayLine(std::size_t index) const;
    QStringList TagLines() const;
    // The charset the texts are decoded with: the text font's, or the @charset's.
    int TextCharset() const { return charset_; }
    QFont TextFont() const { return textFont_; }
    int LineHeight() const;
    // The text field's scroll offset in pixels: the automatic one or the scroll bar's.
    int TopOffset() const;
    // A double click at y within the text field: seeks to the clicked line's time.
    void DoubleClickAt(int y);
    QMenu* PopupMenu() const { return menu_; }

    // The text field as a picture of size (device pixels at ratio) from offset top.
    QImage RenderText(const QSize& size, qreal ratio, int top) const;

signals:
    // Lyrics were found for the track that started (or not).
    void LyricsFound(bool found);
    // The pop-up menu's options command.
    void OptionsRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The sizes left while the window was hidden are laid out.
    void PrepareToShow() override;

private:
    void TrackStarted(const TTrackInfo* row);
    void PlayStateChanged();
    void ApplyTagFonts();
    int TagLineHeight() const;
    void Relayout();
    void LayOutSizes();
    void ToggleTagPanel(bool on);
    void ToggleAutoScroll(bool on);

    TKsCdPlayer& player_;
    TMainSettings* settings_ = nullptr;
    TLyricsText text_;
    TLyricsHighlight highlight_;
    QFont textFont_, tagFont_;
    int charset_ = 1;
    mutable int lineHeight_ = 0, tagLineHeight_ = 0; // 0 until measured
    bool layoutPending_ = false; // sizes to lay out when the window is shown
    lyricsui::TTagPanel* tagPanel_ = nullptr;
    lyricsui::TTextField* field_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* optionAction_ = nullptr;
    QAction* tagAction_ = nullptr;
    QAction* scrollAction_ = nullptr;
    std::int64_t lastClick_ = -1000000; // milliseconds of the last left press
};

} // namespace vantrel
