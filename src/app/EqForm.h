// The equalizer window: 15 band sliders, the enable box, master level and balance, and
// named presets kept as files. It drives the player only through its equalizer setters;
// the window is the only writer of the band values. User-interface thread only.
#pragma once

#include <array>
#include <string>

#include "app/EqPreset.h"
#include "app/WindowBase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace vantrel {

class TAppContext;

class TEqForm : public TToolWindow {
    Q_OBJECT
public:
    explicit TEqForm(TKsCdPlayer& player);

    // Start-up with the main window's settings and folders: the default Q, the custom
    // frequency flag and the preset name; every band handed to the player; the presets
    // listed; the default preset loaded when it exists.
    void SetContext(const TAppContext& context);
    // What the settings file keeps of the window at exit.
    void TakeSettings(TMainSettings& s) const;
    // Keeps the current state as the default preset, when the program closes.
    bool SaveDefaultPreset() const;

    // The state the sliders show, as a preset.
    TEqPreset Current() const;
    void LoadPreset(const std::string& file);
    bool SavePreset(const std::string& file) const;

    // The handlers of the controls.
    void EnabledCkClick();
    void LevelBarChange();
    void BalanceBarChange();
    void EquBarChange(int band);
    void ResetBtnClick();
    void SaveBtnClick();
    void PresetCmbClick();
    void DelBtnClick();

    std::string PresetDir() const { return presetDir_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetBand(int band);
    void ShowBand(int band);

    TKsCdPlayer& player_;
    QCheckBox* enabledCk_ = nullptr;
    QSlider* levelBar_ = nullptr;
    QSlider* balanceBar_ = nullptr;
    QLabel* volValueLbl_ = nullptr;
    QLabel* balanceValueLbl_ = nullptr;
    std::array<QSlider*, kEqBands> equBars_{};
    std::array<QLabel*, kEqBands> equLbls_{};
    std::array<QLabel*, kEqBands> freqLbls_{};
    QComboBox* presetCmb_ = nullptr;
    std::array<float, kEqBands> freq_ = kEqDefaultFreqs;
    std::array<float, kEqBands> q_{};
    float defaultQ_ = kEqResetQ;
    bool customFQ_ = false;
    std::string presetDir_;   // "Presets" in the settings folder
    std::string defaultFile_; // "Default.equ" in the settings folder
};

} // namespace vantrel
