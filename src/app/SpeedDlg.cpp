/*
 * Builds the speed window from two parts: a preset list whose entries trigger the main window's
 * speed actions, and three slider panels (normal, fine, cent), of which ShowRow keeps one visible.
 * All three bars are kept on the one factor_. PlaceRows sets every bar from it with placing_
 * raised, while a user move on the current mode's bar recomputes factor_ and hands it to the
 * player's SetSpeedEx. SetContext must run before the presets act, since SpeedCmbChange does
 * nothing while context_ is null. SetContext also reads the saved mode, widths and factor that
 * TakeSettings writes back. Fine and cent mode each remember their own window width.
 */
#include "app/SpeedDlg.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <vector>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/MainSettings.h"
#include "app/SpeedRows.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {

namespace {

// Section name given to TToolWindow and to every text binding below.
constexpr const char* kSection = "SpeedDlg";
// The entries of the preset list, with the main window's action each runs.
constexpr std::pair<const char*, const char*> kPresets[] = {
    {"1/2x", "Efe1p2"}, {"2/3x", "Efe2p3"}, {"1x", "EfeDef"}, {"3/2x", "Efe3p2"},     {"2x", "Efe2p1"},
    {"3x", "Efe3p1"},   {"4x", "Efe4p1"},   {"8x", "Efe8p1"}, {"Rand.", "EfeRandom"}, {"Opt.", "EfeOpt"}};

// One slider row: the object names of its panel, bar and label, and the bar's range, page step,
// tick interval and start position.
struct TRow {
    const char* panel;
    const char* bar;
    const char* label;
    int low, high, page, tick, start;
};
// Every start position stands for a factor of 1: 100 on the normal row is 100%, 1000 on the fine
// row is 100.0%, and 0 on the cent row is 2^0. The normal row's 50..300 reaches 400% through
// NormalRowPercent's knee at 200.
constexpr TRow kRows[3] = {{"Panel1", "SpeedExBar", "SpeedLbl", 50, 300, 5, 10, 100},
                           {"Panel2", "SpeedEx2Bar", "Speed2Lbl", 500, 4000, 10, 100, 1000},
                           {"Panel3", "SpeedEx3Bar", "Speed3Lbl", -1200, 1200, 10, 100, 0}};

// The values written evenly under each bar, from its left end to its right end.
const std::vector<const char*> kTickLabels[3] = {{"50", "100", "150", "200", "300", "400"},
                                                 {"50", "100", "150", "200", "250", "300", "350", "400"},
                                                 {"-1200", "-600", "0", "+600", "+1200"}};

// Rows 0 and 1 have their own texts; any other row gets the cent text.
std::string RowText(int row, int value)
{
    return row == 0 ? NormalRowText(value) : row == 1 ? FineRowText(value) : CentRowText(value);
}

} // namespace

TSpeedDlg::TSpeedDlg(TKsCdPlayer& player) : TToolWindow("SpeedDlg", kSection, "Title"), player_(player)
{
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("SpeedGroup"));
    bindings_.Add(kSection, "Speed", [group](const QString& t) { group->setTitle(t); });
    auto* rows = new QVBoxLayout(group);
    speedCmb_ = new QComboBox(group);
    speedCmb_->setObjectName(QStringLiteral("SpeedCmb"));
    // The window is 385 wide in the normal mode: the list needs only its short entries.
    speedCmb_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    speedCmb_->setMinimumContentsLength(6);
    for (const auto& [text, action] : kPresets)
        speedCmb_->addItem(QString::fromUtf8(text));
    // activated comes only from a user choice, so setting the index in code never triggers a speed
    // action.
    connect(speedCmb_, &QComboBox::activated, this, [this] { SpeedCmbChange(); });
    rows->addWidget(speedCmb_);
    for (int r = 0; r < 3; ++r) {
        const TRow& row = kRows[r];
        panels_[r] = new QWidget(group);
        panels_[r]->setObjectName(QString::fromUtf8(row.panel));
        auto* grid = new QGridLayout(panels_[r]);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setVerticalSpacing(0);
        bars_[r] = new QSlider(Qt::Horizontal, panels_[r]);
        bars_[r]->setObjectName(QString::fromUtf8(row.bar));
        bars_[r]->setRange(row.low, row.high);
        bars_[r]->setPageStep(row.page);
        bars_[r]->setTickInterval(row.tick);
        bars_[r]->setTickPosition(QSlider::TicksBelow);
        bars_[r]->setValue(row.start);
        labels_[r] = new QLabel(QString::fromStdString(RowText(r, row.start)), panels_[r]);
        labels_[r]->setObjectName(QString::fromUtf8(row.label));
        // Wide enough for the widest fine-row text, "400.0%" from position 4000, plus 6 pixels, so
        // the bar does not shift as the text changes.
        labels_[r]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("400.0%")) + 6);
        grid->addWidget(bars_[r], 0, 0);
        grid->addWidget(labels_[r], 0, 1);
        grid->setColumnStretch(0, 1);
        auto* ticks = new QHBoxLayout;
        const auto& texts = kTickLabels[r];
        // Equal stretches between the labels put the first at the bar's left end and the last at
        // its right end. On the normal row the six labels fall under positions 50, 100 ... 300,
        // which mean 50%..400%.
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0)
                ticks->addStretch(1);
            auto* tick = new QLabel(QString::fromUtf8(texts[i]), panels_[r]);
            QFont small = tick->font();
            small.setPointSizeF(small.pointSizeF() * 0.8);
            tick->setFont(small);
            ticks->addWidget(tick);
        }
        grid->addLayout(ticks, 1, 0);
        rows->addWidget(panels_[r]);
        // This fires for PlaceRows' setValue calls too; placing_ tells RowChanged those apart.
        connect(bars_[r], &QSlider::valueChanged, this, [this, r] { RowChanged(r); });
    }
    layout->addWidget(group);

    precPop_ = new QMenu(this);
    precPop_->setObjectName(QStringLiteral("PrecPop"));
    popPrecise_ = precPop_->addAction(QString());
    popPrecise_->setObjectName(QStringLiteral("PopPrecise"));
    popCent_ = precPop_->addAction(QString());
    popCent_->setObjectName(QStringLiteral("PopCent"));
    for (QAction* a : {popPrecise_, popCent_})
        a->setCheckable(true);
    bindings_.Add(kSection, "Precise", [this](const QString& t) { popPrecise_->setText(t); });
    bindings_.Add(kSection, "Cent", [this](const QString& t) { popCent_->setText(t); });
    // These entries toggle. Choosing Precise while fine is on returns to normal mode; choosing it
    // while cent is on switches to fine, since SetFineMode clears cent_.
    connect(popPrecise_, &QAction::triggered, this, [this] { SetFineMode(!fine_); });
    connect(popCent_, &QAction::triggered, this, [this] { SetCentMode(!cent_); });
    // The check marks are copied from fine_ and cent_ each time the menu opens rather than kept in
    // step.
    connect(precPop_, &QMenu::aboutToShow, this, [this] {
        popPrecise_->setChecked(fine_);
        popCent_->setChecked(cent_);
    });

    // Places the bars from the default factor 1.0, fixes the height for the normal row and keeps
    // the width at kNormalWidth until a mode widens it.
    ShowRow(0);
    setMinimumWidth(kNormalWidth);
    setMaximumWidth(kNormalWidth);
}

void TSpeedDlg::SetContext(TAppContext& context)
{
    context_ = &context;
    const TMainSettings& s = context.Settings();
    // Saved widths below kNormalWidth or above 10000 are clamped to that range.
    fineWidth_ = static_cast<int>(std::clamp<std::int64_t>(s.PreciseWidth, kNormalWidth, 10000));
    centWidth_ = static_cast<int>(std::clamp<std::int64_t>(s.CentWidth, kNormalWidth, 10000));
    // SpeedEx is in hundred-thousandths: 150000 gives 1.5. The result is held within 0.5..4.0, the
    // range the rows cover.
    factor_ = std::clamp(static_cast<double>(s.SpeedEx) * 0.00001, 0.5, 4.0);
    // Fine wins when both flags are saved. Either mode call places the rows through ShowRow, so
    // only the normal case calls PlaceRows itself.
    if (s.PreciseMode)
        SetFineMode(true);
    else if (s.CentMode)
        SetCentMode(true);
    else
        PlaceRows();
    // The speed actions change the player's speed code: the list follows them.
    for (const auto& [text, action] : kPresets)
        if (QAction* a = context.Action(action))
            connect(a, &QAction::triggered, this, [this] { RefreshSpeedPreset(); });
    RefreshSpeedPreset();
}

void TSpeedDlg::TakeSettings(TMainSettings& s) const
{
    s.PreciseMode = fine_;
    s.CentMode = cent_;
    // The current mode's width is read live; the other mode keeps what RememberWidth last stored.
    s.PreciseWidth = fine_ ? width() : fineWidth_;
    s.CentWidth = cent_ ? width() : centWidth_;
    // Rounded half up: 1.234567 gives 123456.7 + 0.5, stored as 123457.
    s.SpeedEx = static_cast<std::int64_t>(factor_ * 100000.0 + 0.5);
}

void TSpeedDlg::showEvent(QShowEvent* event)
{
    // The bars and the preset entry are brought up to date each time the window appears.
    PlaceRows();
    RefreshSpeedPreset();
    TToolWindow::showEvent(event);
}

void TSpeedDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // Any right click in the window opens the mode menu at the pointer.
    precPop_->popup(event->globalPos());
}

void TSpeedDlg::RefreshSpeedPreset()
{
    // Keeps the list's change signals quiet while it is moved to match the player.
    const QSignalBlocker quiet(speedCmb_);
    // Speed codes without an entry show "1x".
    speedCmb_->setCurrentIndex(SpeedPresetIndex(player_.GetSpeed()));
}

void TSpeedDlg::SpeedCmbChange()
{
    const int at = speedCmb_->currentIndex();
    // Does nothing before SetContext, for an index outside the list, or when the action is not
    // found. A triggered action then refreshes the list through the connection SetContext made.
    if (context_ && at >= 0 && at < static_cast<int>(std::size(kPresets)))
        if (QAction* a = context_->Action(kPresets[at].second))
            a->trigger();
}

void TSpeedDlg::RememberWidth()
{
    // Stores the width of the mode being left; the normal mode's width is fixed.
    if (fine_)
        fineWidth_ = width();
    else if (cent_)
        centWidth_ = width();
}

void TSpeedDlg::SetFineMode(bool on)
{
    // This must run before the flags change, so the width goes to the old mode. For example,
    // leaving cent mode at 900 wide stores 900 in centWidth_, then the window takes fineWidth_.
    RememberWidth();
    fine_ = on;
    cent_ = false;
    ShowRow(on ? 1 : 0);
}

void TSpeedDlg::SetCentMode(bool on)
{
    RememberWidth();
    cent_ = on;
    fine_ = false;
    ShowRow(on ? 2 : 0);
}

void TSpeedDlg::ShowRow(int row)
{
    for (int r = 0; r < 3; ++r)
        panels_[r]->setVisible(r == row);
    PlaceRows();
    // The height is what the visible row needs; only the width may change.
    layout()->activate();
    setFixedHeight(layout()->minimumSize().height());
    // Without a screen the width limit is 4096.
    const int screenWidth = screen() ? screen()->availableGeometry().width() : 4096;
    if (row == 0) {
        setMaximumWidth(kNormalWidth);
        resize(kNormalWidth, height());
    } else {
        // resize stays within this maximum, so a remembered width wider than the screen is cut to
        // it.
        setMaximumWidth(std::max(screenWidth, kNormalWidth));
        resize(row == 1 ? fineWidth_ : centWidth_, height());
    }
}

void TSpeedDlg::PlaceRows()
{
    // placing_ makes RowChanged only relabel. Without it, a bar's rounded or clamped position
    // would be written back as factor_ and sent to the player. For example, in normal mode a
    // factor of 1.005 would become 1.00 through the normal bar's position 100.
    placing_ = true;
    bars_[0]->setValue(NormalRowPlace(factor_));
    bars_[1]->setValue(FineRowPlace(factor_));
    bars_[2]->setValue(CentRowPlace(factor_));
    // Labels are set for every row, since setValue emits nothing when a bar already sits at its
    // new value.
    for (int r = 0; r < 3; ++r)
        labels_[r]->setText(QString::fromStdString(RowText(r, bars_[r]->value())));
    placing_ = false;
}

void TSpeedDlg::RowChanged(int row)
{
    const int value = bars_[row]->value();
    labels_[row]->setText(QString::fromStdString(RowText(row, value)));
    if (placing_)
        return;
    // Only the row of the current mode sets the speed.
    const int active = fine_ ? 1 : cent_ ? 2 : 0;
    if (row != active)
        return;
    // Normal bar 250 gives 300% and 3.0; fine bar 1250 gives 1.25; cent bar 700 gives
    // 2^(700/1200), about 1.498.
    factor_ = row == 0 ? NormalRowPercent(value) / 100.0 : row == 1 ? value / 1000.0 : CentRowFactor(value);
    player_.SetSpeedEx(factor_);
}

} // namespace vantrel
