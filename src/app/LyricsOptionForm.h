// The lyrics display options: the lyrics window's text and @-tag fonts and its six colours,
// edited on working copies. OK and Apply hand them to the window (which redraws at once);
// Cancel drops what was not applied. User-interface thread only.
#pragma once

#include <QColor>
#include <QFont>

#include <array>
#include <functional>
#include <optional>

#include "app/MainSettings.h"
#include "app/WindowBase.h"

class QPushButton;

namespace vantrel {

class TLyricsDisplayer;

class TLyricsOptionForm : public TSettingsDialog {
    Q_OBJECT
public:
    // The six colours in the order of the settings.
    enum Colour { BgColor, SelectedBgColor, TextColor, SelectedTextColor, AtMarkTagColor, AtMarkBgColor };

    explicit TLyricsOptionForm(TLyricsDisplayer& lyrics);

    // The working copies from the window's settings (as showing the dialog does).
    void TakeFromWindow();
    // The working copies to the window (as OK and Apply do).
    void ApplyToWindow();
    void accept() override;

    const TFontSetting& WorkingFont(bool atTag) const { return atTag ? atFont_ : textFont_; }
    std::int32_t WorkingColor(Colour which) const { return colors_[which]; }

    // The font and colour choosers; replaceable so that tests need no modal dialog. They
    // give the choice, or nothing when the user cancels.
    std::function<std::optional<QFont>(const QFont&)> ChooseFont;
    std::function<std::optional<QColor>(const QColor&)> ChooseColor;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PickFont(bool atTag);
    void PickColor(Colour which);
    void ShowSwatches();

    TLyricsDisplayer& lyrics_;
    TFontSetting textFont_, atFont_;
    std::array<std::int32_t, 6> colors_{};
    std::array<QPushButton*, 6> colorButtons_{};
};

} // namespace vantrel
