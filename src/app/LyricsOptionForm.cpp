/*
 * Builds the lyrics display options dialog and moves fonts and colours between it and the lyrics
 * window's settings. Showing the dialog copies the two fonts, the six colours and the saved custom
 * colours into working copies. The font and colour buttons change only those copies, through the
 * replaceable choosers, and the colour swatches are repainted after each colour change. Apply and
 * OK write the copies back to the settings and ask the window to take its look again; edits that
 * were never applied are dropped the next time the dialog is shown. Button texts come from
 * language bindings.
 */
#include "app/LyricsOptionForm.h"
#include "app/QtValues.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

#include "app/CustomColors.h"
#include "app/LangBinding.h"
#include "app/LyricsDisplayer.h"
#include "support/TextUtils.h"

namespace vantrel {

namespace {

// Maps a Colour to the settings field it edits. The array order must match the enum order (BgColor
// 0 through AtMarkBgColor 5), so which must be one of the six enumerators. It returns a reference,
// so the same helper reads in TakeFromWindow and writes in ApplyToWindow.
std::int32_t& ColorOf(TMainSettings& s, TLyricsOptionForm::Colour which)
{
    std::int32_t* const colors[] = {&s.LyrBgColor,           &s.LyrSelectedBgColor, &s.LyrTextColor,
                                    &s.LyrSelectedTextColor, &s.LyrAtMarkTagColor,  &s.LyrAtMarkBgColor};
    return *colors[which];
}

} // namespace

TLyricsOptionForm::TLyricsOptionForm(TLyricsDisplayer& lyrics)
    : TSettingsDialog("LyrDesignDlg", "LyrDesignDlg", "Title"), lyrics_(lyrics)
{
    // The default choosers open the modal Qt dialogs. A cancelled font dialog (ok false) or an
    // invalid colour from a cancelled colour dialog becomes nullopt, and the Pick methods treat
    // nullopt as no change.
    ChooseFont = [this](const QFont& initial) -> std::optional<QFont> {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, initial, this);
        return ok ? std::optional<QFont>(font) : std::nullopt;
    };
    ChooseColor = [this](const QColor& initial) -> std::optional<QColor> {
        const QColor color = QColorDialog::getColor(initial, this);
        return color.isValid() ? std::optional<QColor>(color) : std::nullopt;
    };

    auto* grid = new QGridLayout;
    auto* fontBtn = new QPushButton(this);
    auto* atFontBtn = new QPushButton(this);
    fontBtn->setObjectName(QStringLiteral("FontBtn"));
    atFontBtn->setObjectName(QStringLiteral("AtFontBtn"));
    grid->addWidget(fontBtn, 0, 0);
    grid->addWidget(atFontBtn, 0, 1);
    connect(fontBtn, &QPushButton::clicked, this, [this] { PickFont(false); });
    connect(atFontBtn, &QPushButton::clicked, this, [this] { PickFont(true); });
    bindings_.Add("LyrDesignDlg", "Font", [fontBtn](const QString& t) { fontBtn->setText(t); });
    bindings_.Add("LyrDesignDlg", "AtFont", [atFontBtn](const QString& t) { atFontBtn->setText(t); });

    // Each colour button: its name, its language key and its place.
    struct ColourButton {
        const char* name;
        const char* key;
        Colour colour;
        int row, column;
    };
    // The enum value, not the grid place, picks the slot in colorButtons_. ShowSwatches sets an
    // icon on every slot from BgColor to AtMarkBgColor, so each of the six Colour values must
    // appear here exactly once.
    static const ColourButton kButtons[] = {
        {"BgColorBtn", "Bg", BgColor, 1, 0},
        {"TextColor1Btn", "Text", TextColor, 2, 0},
        {"SelectedColorBtn", "SelectedBg", SelectedBgColor, 3, 0},
        {"TextColor2Btn", "SelectedText", SelectedTextColor, 4, 0},
        {"AtBgColorBtn", "AtBg", AtMarkBgColor, 1, 1},
        {"AtmarkColorBtn", "AtText", AtMarkTagColor, 2, 1},
    };
    for (const ColourButton& b : kButtons) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(b.name));
        grid->addWidget(button, b.row, b.column);
        colorButtons_[b.colour] = button;
        const Colour colour = b.colour;
        connect(button, &QPushButton::clicked, this, [this, colour] { PickColor(colour); });
        bindings_.Add("LyrDesignDlg", b.key, [button](const QString& t) { button->setText(t); });
    }
    // The grid is inserted at index 0 of the base dialog's vertical layout, so it sits above the
    // items the base dialog already placed there.
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, grid);

    QPushButton* apply = buttons_->addButton(QDialogButtonBox::Apply);
    apply->setObjectName(QStringLiteral("ApplyBtn"));
    buttons_->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkBtn"));
    buttons_->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    connect(apply, &QPushButton::clicked, this, &TLyricsOptionForm::ApplyToWindow);
    bindings_.Add("General", "ApplyBtn", [apply](const QString& t) { apply->setText(t); });
    // open() shows the dialog window-modal and returns at once. Showing it runs showEvent, which
    // reloads the working copies from the settings.
    connect(&lyrics_, &TLyricsDisplayer::OptionsRequested, this, [this] { open(); });
}

void TLyricsOptionForm::TakeFromWindow()
{
    // Before the window has settings, the working copies and swatches are left as they are.
    TMainSettings* s = lyrics_.Settings();
    if (!s)
        return;
    textFont_ = s->LyricsFont;
    atFont_ = s->AtTagFont;
    for (int c = BgColor; c <= AtMarkBgColor; ++c)
        colors_[c] = ColorOf(*s, static_cast<Colour>(c));
    // The chooser shows the saved custom colours, and OK stores what it then holds.
    SetCustomColors(s->CustomColors);
    // Repainted after the copies are taken so the buttons show the saved colours.
    ShowSwatches();
}

// Does the reverse of TakeFromWindow; ApplyLook then makes the window redraw with the new fonts
// and colours. Each Apply press overwrites the settings with whatever the copies hold at that
// moment.
void TLyricsOptionForm::ApplyToWindow()
{
    TMainSettings* s = lyrics_.Settings();
    if (!s)
        return;
    s->LyricsFont = textFont_;
    s->AtTagFont = atFont_;
    for (int c = BgColor; c <= AtMarkBgColor; ++c)
        ColorOf(*s, static_cast<Colour>(c)) = colors_[c];
    s->CustomColors = CustomColorList();
    lyrics_.ApplyLook();
}

void TLyricsOptionForm::accept()
{
    // The copies are written before the base accept closes the dialog with Accepted.
    ApplyToWindow();
    TSettingsDialog::accept();
}

void TLyricsOptionForm::showEvent(QShowEvent* event)
{
    // Taken before the base show, so the copies and swatches are current when the dialog first
    // paints.
    TakeFromWindow();
    TSettingsDialog::showEvent(event);
}

void TLyricsOptionForm::PickFont(bool atTag)
{
    // The current setting both seeds the chooser and is passed to FromQFont together with the
    // choice. Fonts have no swatch, so nothing is repainted here.
    TFontSetting& font = atTag ? atFont_ : textFont_;
    if (!ChooseFont)
        return;
    if (const auto chosen = ChooseFont(ToQFont(font)))
        font = FromQFont(*chosen, font);
}

void TLyricsOptionForm::PickColor(Colour which)
{
    if (!ChooseColor)
        return;
    // Colours are kept as int32 colour references and converted to and from QColor only at the
    // chooser. Only a confirmed choice changes the copy and repaints the swatches.
    if (const auto chosen = ChooseColor(FromColorRef(colors_[which]))) {
        colors_[which] = ColorRef(*chosen);
        ShowSwatches();
    }
}

void TLyricsOptionForm::ShowSwatches()
{
    for (int c = BgColor; c <= AtMarkBgColor; ++c) {
        QPixmap swatch(16, 16);
        swatch.fill(FromColorRef(colors_[c]));
        // Each icon is a 16x16 square filled with its colour. drawRect(0, 0, 15, 15) with the
        // painter's default pen outlines the square's edge, so a colour equal to the button face
        // still shows a visible border.
        QPainter(&swatch).drawRect(0, 0, 15, 15);
        colorButtons_[c]->setIcon(QIcon(swatch));
    }
}

} // namespace vantrel
