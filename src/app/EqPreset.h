// The equalizer window's values without the window: the band table, the slider and dB
// arithmetic, and the preset files (an INI file "<name>.equ" with one section
// "Equalizer"). Every value read from a file is held within the slider ranges and the
// equalizer's limits before anything reaches the player.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vantrel {

class TKsCdPlayer;

inline constexpr int kEqBands = 15;
// Band centres as stored, and their labels.
extern const std::array<float, kEqBands> kEqDefaultFreqs;
extern const std::array<const char*, kEqBands> kEqFreqLabels;
// The Q a reset gives every band, whatever the default Q.
inline constexpr float kEqResetQ = 3.0f;

struct TEqPreset {
    int Level = 0;   // half-decibel steps, -30..30
    int Balance = 0; // -100..100
    std::array<int, kEqBands> Gain{};   // half-decibel steps, -30 (cut) .. 30 (boost)
    std::array<float, kEqBands> Freq{}; // Hz
    std::array<float, kEqBands> Q{};
};

// Gains and level 0, balance 0, the default centres, Q = q.
TEqPreset FlatEqPreset(float q);
// The default Q of the settings as a band may have it (within the equalizer's Q limits).
float HeldEqQ(double q);
// A centre frequency within the equalizer's limits.
float HeldEqFreq(double freq);

// Half-decibel steps to a linear factor: 10^(steps * 0.5 / 20).
float EqStepsToFactor(int steps);
// "+5.0", "0.0", "-15.0": the dB value of half-decibel steps with one decimal.
std::string EqDbText(int steps);
// The label of a band's centre: the default label for the default centre, else "1.3k"
// style from 1000 Hz, else the whole number of Hz.
std::string EqFreqLabel(int band, float freq);

// Reads a preset. A missing or damaged file, a missing key, text where a number belongs,
// NaN or infinities read as the defaults (0, the default centre, defaultQ); numbers out of
// range are held at the nearest end. Centres and Q are read only with customFQ.
TEqPreset LoadEqPreset(const std::string& file, bool customFQ, float defaultQ);
// Writes a preset (centres and Q with one decimal, only with customFQ); false on failure.
bool SaveEqPreset(const std::string& file, const TEqPreset& preset, bool customFQ);

// A preset name that is a plain file name (not empty, no slash, not "." or ".."); names
// that would reach outside the presets folder are refused.
bool ValidEqPresetName(const std::string& name);
// "<folder>/<name>.equ".
std::string EqPresetFile(const std::string& folder, const std::string& name);
// The names (file names without ".equ") of the presets in folder, sorted.
std::vector<std::string> EqPresetNames(const std::string& folder);

// Hands the player the equalizer it starts with, as the equalizer window would: every band
// flat at the default centre and defaultQ, then the default preset file when it exists.
void ApplyStartEqualizer(TKsCdPlayer& player, bool customFQ, float defaultQ, const std::string& defaultFile);

} // namespace vantrel
