/*
 * Builds the lyrics settings dialog and copies the "Lyrics" settings between its controls and the
 * lyrics window's settings. Showing the dialog runs TakeSettings, which fills every control. OK
 * runs StoreSettings, which writes every control back; any other close leaves the settings
 * untouched. UpdateEnabled keeps the controls in step with three toggles. The master checkbox
 * shows or hides the whole panel, the per-disc/per-track choice enables one folder row, and the
 * charset box enables the font-name box. The browse buttons go through the replaceable
 * ChooseFolder, which receives each button's tooltip as its prompt.
 */
#include "app/LyricsSettingForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/LyricsDisplayer.h"
#include "app/MainSettings.h"
#include "support/KsDirectoryDialog.h"

namespace vantrel {

namespace {

// Sets the object name and hands the same widget back, so creating and naming a widget fit in one
// expression.
template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TLyricsSettingForm::TLyricsSettingForm(TLyricsDisplayer& lyrics)
    : TSettingsDialog("LyrSetDlg", "LyrSetDlg", "Title"), lyrics_(lyrics)
{
    // Modal, so the rest of the application is blocked while the settings are edited, however the
    // dialog is shown.
    setModal(true);
    // Runs the directory dialog starting at the current folder. On cancel it returns false and
    // leaves folder as given; on success it overwrites folder with the chosen directory.
    ChooseFolder = [this](const std::string& prompt, std::string& folder) {
        TKsDirectoryDialog chooser(this);
        chooser.Title = prompt;
        chooser.InitialDir = folder;
        if (!chooser.Execute())
            return false;
        folder = chooser.Directory;
        return true;
    };
    // Every control except this master checkbox is a child of panel_, with the style group nested
    // inside it. Hiding panel_ in UpdateEnabled therefore hides them all at once.
    useLyrics_ = Named(new QCheckBox(this), "UseLyrics");
    panel_ = Named(new QWidget(this), "Panel1");
    lyricsAuto_ = Named(new QCheckBox(panel_), "LyricsAuto");
    style_ = Named(new QGroupBox(panel_), "GroupBox1");
    perDisc_ = Named(new QRadioButton(style_), "RadioButton1");
    perTrack_ = Named(new QRadioButton(style_), "RadioButton2");
    agPath_ = Named(new QLineEdit(style_), "AgLyrPathEdit");
    lyrPath_ = Named(new QLineEdit(style_), "LyrPathEdit");
    browse1_ = Named(new QPushButton(style_), "BrowseBtn1");
    browse2_ = Named(new QPushButton(style_), "BrowseBtn2");
    auto* agLabel = new QLabel(style_);
    auto* lyrLabel = new QLabel(style_);
    scrollAuto_ = Named(new QCheckBox(panel_), "ScrollAuto");
    useAtTag_ = Named(new QCheckBox(panel_), "UseAtTag");
    useOffset_ = Named(new QCheckBox(panel_), "UseTimeOffset");
    offset_ = Named(new QSpinBox(panel_), "Edit1");
    // The offset is edited in milliseconds, from -10000 to 10000 in steps of 10. StoreSettings
    // narrows the value to int16, which holds this whole range.
    offset_->setRange(-10000, 10000);
    offset_->setSingleStep(10);
    offset_->setSuffix(QStringLiteral(" msec"));
    useAtCharset_ = Named(new QCheckBox(panel_), "UseAtCharset");
    useAtFontName_ = Named(new QCheckBox(panel_), "UseAtFontName");

    auto* styleLayout = new QGridLayout(style_);
    // Each radio spans all three columns above its own row of label, path and browse button.
    styleLayout->addWidget(perDisc_, 0, 0, 1, 3);
    styleLayout->addWidget(agLabel, 1, 0);
    styleLayout->addWidget(agPath_, 1, 1);
    styleLayout->addWidget(browse1_, 1, 2);
    styleLayout->addWidget(perTrack_, 2, 0, 1, 3);
    styleLayout->addWidget(lyrLabel, 3, 0);
    styleLayout->addWidget(lyrPath_, 3, 1);
    styleLayout->addWidget(browse2_, 3, 2);
    // Column 1 stretches, so the path edits take any extra width.
    styleLayout->setColumnStretch(1, 1);

    auto* panelLayout = new QGridLayout(panel_);
    // The left margin of 16 indents the panel under the master checkbox. The 16-pixel spacing in
    // row 6 indents the font-name box again, under the charset box it depends on.
    panelLayout->setContentsMargins(16, 0, 0, 0);
    panelLayout->addWidget(lyricsAuto_, 0, 0, 1, 2);
    panelLayout->addWidget(style_, 1, 0, 1, 2);
    panelLayout->addWidget(scrollAuto_, 2, 0, 1, 2);
    panelLayout->addWidget(useAtTag_, 3, 0, 1, 2);
    panelLayout->addWidget(useOffset_, 4, 0);
    panelLayout->addWidget(offset_, 4, 1, Qt::AlignLeft);
    panelLayout->addWidget(useAtCharset_, 5, 0, 1, 2);
    auto* fontNameRow = new QHBoxLayout;
    fontNameRow->addSpacing(16);
    fontNameRow->addWidget(useAtFontName_);
    panelLayout->addLayout(fontNameRow, 6, 0, 1, 2);

    // These two widgets go at the top of the base dialog's vertical layout, above what it already
    // holds.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(0, useLyrics_);
    layout->insertWidget(1, panel_);
    setMinimumWidth(470);

    bindings_.Add("LyrSetDlg", "DispLyrics", [this](const QString& t) { useLyrics_->setText(t); });
    bindings_.Add("LyrSetDlg", "OpenAuto", [this](const QString& t) { lyricsAuto_->setText(t); });
    bindings_.Add("LyrSetDlg", "Style", [this](const QString& t) { style_->setTitle(t); });
    bindings_.Add("LyrSetDlg", "StyleAg", [this](const QString& t) { perDisc_->setText(t); });
    bindings_.Add("LyrSetDlg", "StyleSep", [this](const QString& t) { perTrack_->setText(t); });
    // One language text labels both path rows.
    bindings_.Add("LyrSetDlg", "Path", [agLabel, lyrLabel](const QString& t) {
        agLabel->setText(t);
        lyrLabel->setText(t);
    });
    bindings_.Add("General", "BrowseBtn", [this](const QString& t) { browse1_->setText(t); });
    bindings_.Add("General", "BrowseBtn2", [this](const QString& t) { browse2_->setText(t); });
    // The tooltips double as the folder chooser's prompts in Browse.
    bindings_.Add("LyrSetDlg", "AgPathMsg", [this](const QString& t) { browse1_->setToolTip(t); });
    bindings_.Add("LyrSetDlg", "SepPathMsg", [this](const QString& t) { browse2_->setToolTip(t); });
    bindings_.Add("LyrSetDlg", "ScrollAuto", [this](const QString& t) { scrollAuto_->setText(t); });
    bindings_.Add("LyrSetDlg", "AtMarkTag", [this](const QString& t) { useAtTag_->setText(t); });
    bindings_.Add("LyrSetDlg", "Offset", [this](const QString& t) { useOffset_->setText(t); });
    bindings_.Add("LyrSetDlg", "AtCharset", [this](const QString& t) { useAtCharset_->setText(t); });
    bindings_.Add("LyrSetDlg", "AtFontName", [this](const QString& t) { useAtFontName_->setText(t); });

    connect(useLyrics_, &QCheckBox::toggled, this, &TLyricsSettingForm::UpdateEnabled);
    // Only perDisc_ is connected of the two radios. They share a parent and are auto-exclusive, so
    // switching either one toggles perDisc_.
    connect(perDisc_, &QRadioButton::toggled, this, &TLyricsSettingForm::UpdateEnabled);
    connect(useAtCharset_, &QCheckBox::toggled, this, &TLyricsSettingForm::UpdateEnabled);
    connect(browse1_, &QPushButton::clicked, this, [this] { Browse(agPath_, browse1_); });
    connect(browse2_, &QPushButton::clicked, this, [this] { Browse(lyrPath_, browse2_); });
    // Run once so the controls start consistent before any settings are taken.
    UpdateEnabled();
}

void TLyricsSettingForm::TakeSettings()
{
    const TMainSettings* s = lyrics_.Settings();
    // Before the window has settings, the controls keep whatever they showed.
    if (!s)
        return;
    useLyrics_->setChecked(s->UseLyrics);
    lyricsAuto_->setChecked(s->LyricsAuto);
    (s->AgStyle ? perDisc_ : perTrack_)->setChecked(true);
    agPath_->setText(QString::fromStdString(s->AgLyricsDir));
    lyrPath_->setText(QString::fromStdString(s->LyricsDir));
    scrollAuto_->setChecked(s->AutoScroll);
    useAtTag_->setChecked(s->AtMarkTag);
    useOffset_->setChecked(s->UseOffset);
    // QSpinBox clamps any stored value outside -10000..10000 to the nearest end.
    offset_->setValue(static_cast<int>(s->LyricsOffset));
    useAtCharset_->setChecked(s->AtCharset);
    useAtFontName_->setChecked(s->AtFontName);
    // Called explicitly because setChecked on a box whose state does not change emits no toggled
    // signal, and the panel and rows might otherwise not match the new values.
    UpdateEnabled();
}

// Every control is written, including hidden or disabled ones. The folder of the style not chosen
// and the font-name box keep what they showed, not what was stored before.
void TLyricsSettingForm::StoreSettings()
{
    TMainSettings* s = lyrics_.Settings();
    if (!s)
        return;
    s->UseLyrics = useLyrics_->isChecked();
    s->LyricsAuto = lyricsAuto_->isChecked();
    // True means one file per disc. No separate field is kept for perTrack_, because the two
    // radios are exclusive.
    s->AgStyle = perDisc_->isChecked();
    s->AgLyricsDir = agPath_->text().toStdString();
    s->LyricsDir = lyrPath_->text().toStdString();
    s->AutoScroll = scrollAuto_->isChecked();
    s->AtMarkTag = useAtTag_->isChecked();
    s->UseOffset = useOffset_->isChecked();
    s->LyricsOffset = static_cast<std::int16_t>(offset_->value());
    s->AtCharset = useAtCharset_->isChecked();
    s->AtFontName = useAtFontName_->isChecked();
}

void TLyricsSettingForm::accept()
{
    StoreSettings();
    TSettingsDialog::accept();
}

void TLyricsSettingForm::showEvent(QShowEvent* event)
{
    TakeSettings();
    TSettingsDialog::showEvent(event);
}

void TLyricsSettingForm::UpdateEnabled()
{
    panel_->setVisible(useLyrics_->isChecked());
    const bool perDisc = perDisc_->isChecked();
    agPath_->setEnabled(perDisc);
    browse1_->setEnabled(perDisc);
    lyrPath_->setEnabled(!perDisc);
    browse2_->setEnabled(!perDisc);
    useAtFontName_->setEnabled(useAtCharset_->isChecked());
    // Resizes the dialog to fit after the panel is shown or hidden.
    adjustSize();
}

void TLyricsSettingForm::Browse(QLineEdit* edit, const QPushButton* button)
{
    // The chooser starts at the edit's current text. The edit changes only when the chooser
    // reports success, and nothing happens if ChooseFolder has been cleared.
    std::string folder = edit->text().toStdString();
    // The button's tip is the chooser's prompt, in the language shown.
    if (ChooseFolder && ChooseFolder(button->toolTip().toStdString(), folder))
        edit->setText(QString::fromStdString(folder));
}

} // namespace vantrel
