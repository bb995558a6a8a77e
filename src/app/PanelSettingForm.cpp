/*
 * Edits the main panel's design: the title font, colors, background bitmap, the three function
 * buttons and three switches. Each showing copies the saved values into pending_ and the controls.
 * The font, color and bitmap buttons change only pending_, through their own dialogs. ApplyDesign
 * writes pending_ and the controls back into the settings, then has the main window redraw the
 * panel, reassign its tool buttons and set its stay-on-top state, in that order.
 */
#include "app/PanelSettingForm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QPushButton>

#include <cstdio>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/CustomColors.h"
#include "app/MainSettings.h"
#include "app/QtValues.h"

namespace vantrel {

namespace {

constexpr const char* kSection = "DesignDlg";
// These are the six functions a panel button can take; a list index of 0..5 is the value stored in
// Btn1 to Btn3.
constexpr const char* kFunctionKeys[] = {"BtnTray", "BtnList", "BtnEqu", "BtnLyr", "BtnSpd", "BtnCdg"};

} // namespace

TPanelSettingForm::TPanelSettingForm() : TMainFormDialog("DesignDlg", kSection, "Title")
{
    auto* body = new QGridLayout;
    // Creates a named button with its text key, places it in the grid and connects its click.
    const auto button = [&](const char* name, const char* key, int row, int column, auto&& onClick) {
        auto* b = Named(new QPushButton(this), name, kSection, key);
        body->addWidget(b, row, column);
        connect(b, &QPushButton::clicked, this, onClick);
    };
    button("FontBtn", "Font", 0, 0, [this] { FontBtnClick(); });
    button("FontColorBtn", "FontCol", 0, 1, [this] { PickColor(pending_.titleFont.Color); });
    button("BgImageBtn", "BgBitmap", 0, 2, [this] { BgImageBtnClick(); });
    // Only pending_ is cleared, so the panel keeps its bitmap until ApplyDesign.
    button("NoImageBtn", "NoBitmap", 0, 3, [this] { pending_.bgBitmap.clear(); });
    button("EnColorBtn", "Enable", 1, 0, [this] { PickColor(pending_.enableColor); });
    button("DisColorBtn", "Disable", 1, 1, [this] { PickColor(pending_.disableColor); });
    button("BgColorBtn", "Bg", 1, 2, [this] { PickColor(pending_.bgColor); });
    static const char* const kLists[][2] = {{"Btn1Cmb", "Btn1Lbl"}, {"Btn2Cmb", "Btn2Lbl"}, {"Btn3Cmb", "Btn3Lbl"}};
    static const char* const kLabelKeys[] = {"Btn1", "Btn2", "Btn3"};
    for (int i = 0; i < 3; ++i) {
        body->addWidget(Named(new QLabel(this), kLists[i][1], kSection, kLabelKeys[i]), 2 + i, 0);
        QComboBox* list = lists_[i] = Named(new QComboBox(this), kLists[i][0]);
        // The items start empty; each is later named by its function key.
        for (int item = 0; item < 6; ++item)
            list->addItem(QString());
        body->addWidget(list, 2 + i, 1, 1, 3);
        // The items' texts change with the language; the selection stays.
        for (int item = 0; item < 6; ++item)
            bindings_.Add(kSection, kFunctionKeys[item], [list, item](const QString& t) { list->setItemText(item, t); });
    }
    VolCk = Named(new QCheckBox(this), "VolCk", kSection, "Volume");
    EmphCk = Named(new QCheckBox(this), "EmphCk", kSection, "Emph");
    StayTopCk = Named(new QCheckBox(this), "StayTopCk", kSection, "StayTop");
    body->addWidget(VolCk, 5, 0, 1, 4);
    body->addWidget(EmphCk, 6, 0, 1, 4);
    body->addWidget(StayTopCk, 7, 0, 1, 4);
    SetBody(body);
    AddApplyButton();
}

void TPanelSettingForm::showEvent(QShowEvent* event)
{
    TMainFormDialog::showEvent(event);
    if (!context_)
        return;
    const TMainSettings& s = context_->Settings();
    // Each showing reloads pending_ from the settings, dropping any choices that were never
    // applied.
    pending_.customColors = s.CustomColors;
    SetCustomColors(s.CustomColors);
    pending_.titleFont = s.TitleFont;
    pending_.bgColor = s.BgColor;
    pending_.enableColor = s.EnableColor;
    pending_.disableColor = s.DisableColor;
    pending_.bgBitmap = s.BgBitMap;
    const std::int64_t functions[] = {s.Btn1, s.Btn2, s.Btn3};
    // A stored function outside 0..5 selects nothing (index -1).
    for (int i = 0; i < 3; ++i)
        lists_[i]->setCurrentIndex(functions[i] >= 0 && functions[i] <= 5 ? static_cast<int>(functions[i]) : -1);
    VolCk->setChecked(s.DispVol);
    EmphCk->setChecked(s.DeEmph);
    StayTopCk->setChecked(s.StayOnTop);
}

void TPanelSettingForm::FontBtnClick()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, ToQFont(pending_.titleFont), this);
    if (!ok)
        return;
    pending_.titleFont = FromQFont(font, pending_.titleFont);
    // The panel has room for titles up to 12 points.
    if (pending_.titleFont.Size > 12)
        pending_.titleFont.Size = 12;
}

void TPanelSettingForm::PickColor(std::int32_t& color)
{
    // A cancelled color dialog gives an invalid color, so the old color is kept. The custom colors
    // are read back either way.
    const QColor chosen = QColorDialog::getColor(FromColorRef(color), this);
    if (chosen.isValid())
        color = ColorRef(chosen);
    pending_.customColors = CustomColorList();
}

void TPanelSettingForm::BgImageBtnClick()
{
    // Starts in the folder last picked in this dialog, or else in the folder of the current
    // bitmap; with neither, an empty folder is passed.
    const QString start = pictureFolder_.isEmpty() && !pending_.bgBitmap.empty()
                              ? QFileInfo(QString::fromStdString(pending_.bgBitmap)).absolutePath()
                              : pictureFolder_;
    const QString file =
        QFileDialog::getOpenFileName(this, QString(), start, QStringLiteral("Bitmap Files (*.bmp)"));
    if (file.isEmpty())
        return;
    pending_.bgBitmap = file.toStdString();
    // The folder is remembered for the next browse but is not written into the settings.
    pictureFolder_ = QFileInfo(file).absolutePath();
}

void TPanelSettingForm::ApplyDesign()
{
    if (!context_)
        return;
    TMainSettings& s = context_->EditSettings();
    s.TitleFont = pending_.titleFont;
    s.BgColor = pending_.bgColor;
    s.EnableColor = pending_.enableColor;
    s.DisableColor = pending_.disableColor;
    s.BgBitMap = pending_.bgBitmap;
    s.DeEmph = EmphCk->isChecked();
    s.DispVol = VolCk->isChecked(); // before the panel is laid out anew, which places the sliders
    // The panel is redrawn with the new font, colors, bitmap and emphasis setting before the
    // custom colors and buttons are stored.
    context_->Main().RedrawPanel();
    s.CustomColors = pending_.customColors;
    // A list with no selection stores -1.
    s.Btn1 = lists_[0]->currentIndex();
    s.Btn2 = lists_[1]->currentIndex();
    s.Btn3 = lists_[2]->currentIndex();
    // The tool buttons are assigned after Btn1 to Btn3 are written, so the new functions are used.
    context_->Main().AssignToolButtons();
    s.StayOnTop = StayTopCk->isChecked();
    context_->Main().SetStayOnTop(s.StayOnTop);
}

} // namespace vantrel
