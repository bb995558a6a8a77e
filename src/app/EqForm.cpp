/*
 * Builds the equaliser tool window: an on/off box, level and balance sliders, one vertical gain
 * slider per band with its gain and centre labels, and a preset row. Every slider change goes to
 * the player at once, while the form keeps each band's centre frequency and Q in freq_ and q_.
 * Slider positions are counted in steps around kMiddle, and presets hold those step counts.
 * SetContext must run before presets work, because it sets the folder and file paths, the default
 * Q and the preset list, and it loads the default preset file when one exists.
 */
#include "app/EqForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/MainSettings.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {

namespace {

constexpr const char* kSection = "EqForm";
// Slider position for 0 steps; level and band sliders run from 0 to 60, so they cover -30 to +30
// steps.
constexpr int kMiddle = 30;

// Converts a std::string, read as UTF-8, to a QString.
QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

QSlider* MakeBar(QWidget* parent, const char* name, Qt::Orientation orientation, int low, int high, int at)
{
    auto* bar = new QSlider(orientation, parent);
    bar->setObjectName(QString::fromUtf8(name));
    bar->setRange(low, high);
    bar->setValue(at);
    bar->setTickPosition(QSlider::TicksBothSides);
    return bar;
}

} // namespace

TEqForm::TEqForm(TKsCdPlayer& player) : TToolWindow("EqForm", kSection, "Title"), player_(player)
{
    // Bands start at the reset Q until SetContext replaces it with the configured default.
    q_.fill(kEqResetQ);
    auto* grid = new QGridLayout(this);
    enabledCk_ = new QCheckBox(this);
    enabledCk_->setObjectName(QStringLiteral("EnabledCk"));
    bindings_.Add(kSection, "Enable", [this](const QString& t) { enabledCk_->setText(t); });
    connect(enabledCk_, &QCheckBox::clicked, this, [this] { EnabledCkClick(); });
    grid->setSizeConstraint(QLayout::SetMinimumSize); // captions are never clipped
    grid->addWidget(enabledCk_, 0, 0, 1, 4);

    // Level and balance, each with its caption and value.
    auto* levelLbl = new QLabel(this);
    levelLbl->setObjectName(QStringLiteral("LevelLbl"));
    bindings_.Add(kSection, "Level", [levelLbl](const QString& t) { levelLbl->setText(t); });
    levelBar_ = MakeBar(this, "LevelBar", Qt::Horizontal, 0, 60, kMiddle);
    levelBar_->setTickInterval(30);
    volValueLbl_ = new QLabel(QStringLiteral("+0.0dB"), this);
    volValueLbl_->setObjectName(QStringLiteral("VolValueLbl"));
    auto* balanceLbl = new QLabel(this);
    balanceLbl->setObjectName(QStringLiteral("BalanceLbl"));
    bindings_.Add(kSection, "Balance", [balanceLbl](const QString& t) { balanceLbl->setText(t); });
    balanceBar_ = MakeBar(this, "BalanceBar", Qt::Horizontal, -100, 100, 0);
    balanceBar_->setTickInterval(50);
    balanceValueLbl_ = new QLabel(QStringLiteral("0"), this);
    balanceValueLbl_->setObjectName(QStringLiteral("BalanceValueLbl"));
    // Value labels reserve the width of the widest text plus 4 pixels, so the sliders do not shift
    // as the numbers change.
    for (QLabel* l : {volValueLbl_, balanceValueLbl_})
        l->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-15.0dB")) + 4);
    auto* master = new QHBoxLayout;
    master->addWidget(levelLbl);
    master->addWidget(levelBar_, 1);
    master->addWidget(volValueLbl_);
    master->addSpacing(12);
    master->addWidget(balanceLbl);
    master->addWidget(balanceBar_, 1);
    master->addWidget(balanceValueLbl_);
    grid->addLayout(master, 1, 0, 1, kEqBands);
    connect(levelBar_, &QSlider::valueChanged, this, [this] { LevelBarChange(); });
    connect(balanceBar_, &QSlider::valueChanged, this, [this] { BalanceBarChange(); });

    // The bands: gain above, the slider (top = +15 dB), the centre below.
    for (int i = 0; i < kEqBands; ++i) {
        const auto b = static_cast<std::size_t>(i);
        const std::string n = std::to_string(i);
        equLbls_[b] = new QLabel(QStringLiteral("0.0"), this);
        equLbls_[b]->setObjectName(Text("EquLbl" + n));
        equLbls_[b]->setAlignment(Qt::AlignCenter);
        equBars_[b] = MakeBar(this, ("EquBar" + n).c_str(), Qt::Vertical, 0, 60, kMiddle);
        equBars_[b]->setTickInterval(30);
        equBars_[b]->setInvertedAppearance(true); // position 0 at the top
        equBars_[b]->setMinimumSize(30, 120);
        freqLbls_[b] = new QLabel(Text(kEqFreqLabels[b]), this);
        freqLbls_[b]->setObjectName(Text("FreqLbl" + n));
        freqLbls_[b]->setAlignment(Qt::AlignCenter);
        grid->addWidget(equLbls_[b], 2, i, Qt::AlignHCenter);
        grid->addWidget(equBars_[b], 3, i, Qt::AlignHCenter);
        grid->addWidget(freqLbls_[b], 4, i, Qt::AlignHCenter);
        // i is captured by value, so each slider reports its own band.
        connect(equBars_[b], &QSlider::valueChanged, this, [this, i] { EquBarChange(i); });
    }

    // Presets.
    auto* presets = new QHBoxLayout;
    auto* presetLbl = new QLabel(this);
    presetLbl->setObjectName(QStringLiteral("PresetLbl"));
    bindings_.Add(kSection, "Preset", [presetLbl](const QString& t) { presetLbl->setText(t); });
    presetCmb_ = new QComboBox(this);
    presetCmb_->setObjectName(QStringLiteral("PresetCmb"));
    presetCmb_->setEditable(true);
    presetCmb_->setInsertPolicy(QComboBox::NoInsert);
    presetCmb_->setMinimumWidth(160);
    // activated is emitted only for a user's pick, not for the setCurrentIndex calls in SetContext
    // or SaveBtnClick.
    connect(presetCmb_, &QComboBox::activated, this, [this] { PresetCmbClick(); });
    presets->addWidget(presetLbl);
    presets->addWidget(presetCmb_, 1);
    // Pairs each button's caption key with its handler; names holds the matching object names, and
    // the lambda captures the member pointer and calls it on this.
    const std::pair<const char*, void (TEqForm::*)()> buttons[] = {
        {"Save", &TEqForm::SaveBtnClick}, {"Delete", &TEqForm::DelBtnClick}, {"Reset", &TEqForm::ResetBtnClick}};
    const char* const names[] = {"SaveBtn", "DelBtn", "ResetBtn"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromUtf8(names[i]));
        bindings_.Add(kSection, buttons[i].first, [button](const QString& t) { button->setText(t); });
        connect(button, &QPushButton::clicked, this, [this, handler = buttons[i].second] { (this->*handler)(); });
        presets->addWidget(button);
    }
    grid->addLayout(presets, 5, 0, 1, kEqBands);
}

bool TEqForm::SaveDefaultPreset() const
{
    // False before SetContext has set the file path.
    return !defaultFile_.empty() && SavePreset(defaultFile_);
}

void TEqForm::SetContext(const TAppContext& context)
{
    const TMainSettings& s = context.Settings();
    // Each band gets its default centre and the configured Q, and is handed to the player with its
    // current slider gain.
    defaultQ_ = HeldEqQ(s.EqDefaultQ);
    customFQ_ = s.EqCustomFQ;
    presetDir_ = context.Paths().settingsDir + "/Presets";
    defaultFile_ = context.Paths().settingsDir + "/Default.equ";
    for (int i = 0; i < kEqBands; ++i) {
        freq_[static_cast<std::size_t>(i)] = kEqDefaultFreqs[static_cast<std::size_t>(i)];
        q_[static_cast<std::size_t>(i)] = defaultQ_;
        SetBand(i);
    }
    presetCmb_->clear();
    for (const std::string& name : EqPresetNames(presetDir_))
        presetCmb_->addItem(Text(name));
    // findText returns -1 for a name that is not listed, which clears the selection; the edit text
    // is then emptied explicitly.
    presetCmb_->setCurrentIndex(presetCmb_->findText(Text(s.EqPreset)));
    if (presetCmb_->currentIndex() < 0)
        presetCmb_->setEditText(QString());
    // The error_code overload does not throw; on an error exists returns false and loading is
    // skipped.
    std::error_code error;
    // Loaded last, so the default file's values override the band defaults set above.
    if (std::filesystem::exists(defaultFile_, error))
        LoadPreset(defaultFile_);
}

void TEqForm::TakeSettings(TMainSettings& s) const
{
    // Stores the combo's text, which may be a name that was typed but never saved.
    s.EqPreset = presetCmb_->currentText().toStdString();
}

void TEqForm::showEvent(QShowEvent* event)
{
    // Syncs the box with the player's current state before the window appears.
    enabledCk_->setChecked(player_.GetEqEnabled());
    TToolWindow::showEvent(event);
}

void TEqForm::EnabledCkClick()
{
    player_.SetEqEnabled(enabledCk_->isChecked());
}

void TEqForm::LevelBarChange()
{
    // Example: position 40 gives +10 steps, and position 30 gives 0.
    const int steps = levelBar_->value() - kMiddle;
    player_.SetEqLevel(EqStepsToFactor(steps));
    volValueLbl_->setText(Text(EqDbText(steps) + "dB"));
}

void TEqForm::BalanceBarChange()
{
    player_.SetEqBalance(balanceBar_->value());
    // The label shows the balance the player reports back, not the slider value; positive values
    // get a leading plus, and negative ones carry their own minus.
    const int shown = player_.GetEqBalance();
    balanceValueLbl_->setText(Text((shown > 0 ? "+" : "") + std::to_string(shown)));
}

void TEqForm::EquBarChange(int band)
{
    SetBand(band);
    ShowBand(band);
}

// Hands band's gain, Q and centre to the player.
void TEqForm::SetBand(int band)
{
    const auto b = static_cast<std::size_t>(band);
    // On the inverted slider, position 0 at the top gives 30 - 0 = +30 steps, and position 60
    // gives -30.
    player_.SetEqParams(band, EqStepsToFactor(kMiddle - equBars_[b]->value()), q_[b], freq_[b]);
}

void TEqForm::ShowBand(int band)
{
    const auto b = static_cast<std::size_t>(band);
    equLbls_[b]->setText(Text(EqDbText(kMiddle - equBars_[b]->value())));
}

TEqPreset TEqForm::Current() const
{
    TEqPreset p;
    // Level and band gains are stored as steps from the middle, and balance as the raw slider
    // value.
    p.Level = levelBar_->value() - kMiddle;
    p.Balance = balanceBar_->value();
    for (std::size_t b = 0; b < kEqBands; ++b)
        p.Gain[b] = kMiddle - equBars_[b]->value();
    p.Freq = freq_;
    p.Q = q_;
    return p;
}

void TEqForm::LoadPreset(const std::string& file)
{
    const TEqPreset p = LoadEqPreset(file, customFQ_, defaultQ_);
    // setValue emits valueChanged only when the value changes, so both handlers are called
    // directly to push level and balance even when the sliders already stand there.
    levelBar_->setValue(p.Level + kMiddle);
    balanceBar_->setValue(p.Balance);
    LevelBarChange();
    BalanceBarChange();
    for (int i = 0; i < kEqBands; ++i) {
        const auto b = static_cast<std::size_t>(i);
        // Centres and Q are taken from the preset only when custom centres are on; otherwise the
        // current ones stay.
        if (customFQ_) {
            freq_[b] = p.Freq[b];
            q_[b] = p.Q[b];
            freqLbls_[b]->setText(Text(EqFreqLabel(i, freq_[b])));
        }
        // With the slider's signal blocked, the direct SetBand and ShowBand calls push each band
        // exactly once, even when its value is unchanged.
        const QSignalBlocker quiet(equBars_[b]);
        equBars_[b]->setValue(kMiddle - p.Gain[b]);
        SetBand(i);
        ShowBand(i);
    }
}

bool TEqForm::SavePreset(const std::string& file) const
{
    return SaveEqPreset(file, Current(), customFQ_);
}

void TEqForm::ResetBtnClick()
{
    // Reset uses kEqResetQ, not the configured default Q, and restores the default centres and
    // their labels.
    for (int i = 0; i < kEqBands; ++i) {
        const auto b = static_cast<std::size_t>(i);
        const QSignalBlocker quiet(equBars_[b]);
        equBars_[b]->setValue(kMiddle);
        freq_[b] = kEqDefaultFreqs[b];
        q_[b] = kEqResetQ;
        freqLbls_[b]->setText(Text(kEqFreqLabels[b]));
        ShowBand(i);
        SetBand(i);
    }
    {
        // Both sliders are blocked inside this scope; the player and labels are then set directly
        // to factor 1.0 and balance 0.
        const QSignalBlocker quietLevel(levelBar_), quietBalance(balanceBar_);
        levelBar_->setValue(kMiddle);
        balanceBar_->setValue(0);
    }
    player_.SetEqLevel(1.0f);
    player_.SetEqBalance(0);
    volValueLbl_->setText(Text(EqDbText(0) + "dB"));
    balanceValueLbl_->setText(QStringLiteral("0"));
    // Clears the preset name, so the reset settings are not shown under a saved preset's name.
    presetCmb_->setEditText(QString());
}

void TEqForm::SaveBtnClick()
{
    const std::string name = presetCmb_->currentText().toStdString();
    // An invalid name is ignored without a message.
    if (!ValidEqPresetName(name))
        return;
    std::error_code error;
    // A failure to create the folder is not reported here.
    std::filesystem::create_directories(presetDir_, error);
    const std::string file = EqPresetFile(presetDir_, name);
    // Checked before saving, because the save itself would create the file.
    const bool existed = std::filesystem::exists(file, error);
    // The name is added only when saving succeeded, the file is new and the name is not listed
    // yet; after sorting it is selected again at its new place.
    if (SavePreset(file) && !existed && presetCmb_->findText(Text(name)) < 0) {
        presetCmb_->addItem(Text(name));
        presetCmb_->model()->sort(0);
        presetCmb_->setCurrentIndex(presetCmb_->findText(Text(name)));
    }
}

void TEqForm::PresetCmbClick()
{
    const std::string name = presetCmb_->currentText().toStdString();
    // Loads the file for the chosen name from the preset folder.
    if (ValidEqPresetName(name))
        LoadPreset(EqPresetFile(presetDir_, name));
}

void TEqForm::DelBtnClick()
{
    const std::string name = presetCmb_->currentText().toStdString();
    if (!ValidEqPresetName(name))
        return;
    std::error_code error;
    // The list stays unchanged when the file could not be removed or did not exist.
    if (!std::filesystem::remove(EqPresetFile(presetDir_, name), error) || error)
        return;
    // findText returns -1 for an unlisted name, and removeItem ignores that index.
    presetCmb_->removeItem(presetCmb_->findText(Text(name)));
    presetCmb_->setEditText(QString());
}

} // namespace vantrel
