/*
 * Turns the equalizer window's integer slider positions into player factors and display texts, and
 * moves presets between TEqPreset and INI files. Every loader starts from FlatEqPreset and passes
 * each value it reads through HeldInt, HeldEqQ or HeldEqFreq, so only clamped gains, levels,
 * balances, centres and Q reach a preset. ApplyStartEqualizer chains the loader into the player's
 * setters, so the equalizer can be set up at start-up without a window.
 */
#include "app/EqPreset.h"

#include "engine/KsCdPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "dsp/Equalizer.h"
#include "support/KsFastIniReader.h"
#include "support/KsFastIniWriter.h"

namespace vantrel {

const std::array<float, kEqBands> kEqDefaultFreqs = TEqualizer::kDefaultFreqs;
const std::array<const char*, kEqBands> kEqFreqLabels = {"25",  "40",   "63",   "100", "160", "250", "400", "630",
                                                         "1k",  "1.6k", "2.5k", "4k",  "6.3k", "10k", "16k"};

namespace {

constexpr const char* kSection = "Equalizer";
// Thirty half-decibel steps, so gains and level span -15 dB to +15 dB.
constexpr int kMaxSteps = 30;

int HeldInt(std::int64_t value, int low, int high)
{
    // The clamp works on the 64-bit value before narrowing, so a huge number in a file lands on an
    // end of the range instead of wrapping in the cast to int.
    return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

// One decimal, halves rounded away from zero (1.25 gives "1.3").
std::string OneDecimal(double value)
{
    char text[64];
    // Rounding before printing sends halves away from zero: 1.25 becomes 12.5, rounds to 13 and
    // prints "1.3"; -1.25 prints "-1.3".
    std::snprintf(text, sizeof text, "%.1f", std::round(value * 10.0) / 10.0);
    return text;
}

} // namespace

TEqPreset FlatEqPreset(float q)
{
    TEqPreset p;
    p.Freq = kEqDefaultFreqs;
    p.Q.fill(q);
    return p;
}

float HeldEqQ(double q)
{
    // NaN would pass through std::clamp unchanged, so it is caught first; infinities clamp to the
    // nearest limit.
    if (std::isnan(q))
        return kEqResetQ;
    return static_cast<float>(std::clamp<double>(q, TBandEq::kMinQ, TBandEq::kMaxQ));
}

float HeldEqFreq(double freq)
{
    if (std::isnan(freq))
        return 1000.0f;
    return static_cast<float>(std::clamp<double>(freq, TBandEq::kMinFreq, TBandEq::kMaxFreqShare * 44100.0));
}

float EqStepsToFactor(int steps)
{
    // Steps are half decibels: 12 steps is 6 dB, and 10^(6/20) is about 1.995; 0 steps gives
    // exactly 1.
    return static_cast<float>(std::pow(10.0, steps * 0.5 / 20.0));
}

std::string EqDbText(int steps)
{
    // Only positive values get a "+": 3 gives "+1.5", 0 gives "0.0", -30 gives "-15.0".
    return (steps > 0 ? "+" : "") + OneDecimal(steps * 0.5);
}

std::string EqFreqLabel(int band, float freq)
{
    // This is an exact float comparison, so only an unchanged default centre gets the table label;
    // an out-of-range band goes straight to the computed forms.
    if (band >= 0 && band < kEqBands && freq == kEqDefaultFreqs[static_cast<std::size_t>(band)])
        return kEqFreqLabels[static_cast<std::size_t>(band)];
    if (freq >= 1000.0f)
        return OneDecimal(freq / 1000.0) + "k";
    return std::to_string(static_cast<long long>(freq));
}

TEqPreset LoadEqPreset(const std::string& file, bool customFQ, float defaultQ)
{
    TEqPreset p = FlatEqPreset(HeldEqQ(defaultQ));
    TKsFastIniReader reader(file);
    // Without the section, every band stays flat at the held default Q, and level and balance stay
    // 0.
    if (!reader.OpenSection(kSection))
        return p;
    p.Level = HeldInt(reader.ReadInteger("Level", 0), -kMaxSteps, kMaxSteps);
    p.Balance = HeldInt(reader.ReadInteger("Balance", 0), -100, 100);
    for (std::size_t i = 0; i < kEqBands; ++i) {
        const std::string n = std::to_string(i);
        // Without customFQ the file's centres and Q are ignored and the flat defaults stay, so a
        // preset saved with custom values loads with the default centres.
        if (customFQ) {
            p.Freq[i] = HeldEqFreq(reader.ReadFloat("Freq" + n, kEqDefaultFreqs[i]));
            p.Q[i] = HeldEqQ(reader.ReadFloat("Q" + n, p.Q[i]));
        }
        p.Gain[i] = HeldInt(reader.ReadInteger("Gain" + n, 0), -kMaxSteps, kMaxSteps);
    }
    return p;
}

bool SaveEqPreset(const std::string& file, const TEqPreset& preset, bool customFQ)
{
    TKsFastIniWriter writer(file);
    writer.WriteSection(kSection);
    writer.WriteInteger("Level", preset.Level);
    writer.WriteInteger("Balance", preset.Balance);
    for (std::size_t i = 0; i < kEqBands; ++i) {
        const std::string n = std::to_string(i);
        writer.WriteInteger("Gain" + n, preset.Gain[i]);
        if (customFQ) {
            writer.WriteString("Freq" + n, OneDecimal(preset.Freq[i]));
            writer.WriteString("Q" + n, OneDecimal(preset.Q[i]));
        }
    }
    return writer.Save();
}

bool ValidEqPresetName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string EqPresetFile(const std::string& folder, const std::string& name)
{
    return folder + "/" + name + ".equ";
}

std::vector<std::string> EqPresetNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads end the listing quietly on any error, such as a missing folder, and
    // keep whatever names were collected so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".equ" && it->is_regular_file(error))
            names.push_back(it->path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

void ApplyStartEqualizer(TKsCdPlayer& player, bool customFQ, float defaultQ, const std::string& defaultFile)
{
    std::error_code error;
    const bool saved = std::filesystem::exists(defaultFile, error);
    const TEqPreset p = saved ? LoadEqPreset(defaultFile, customFQ, defaultQ) : FlatEqPreset(defaultQ);
    // Level and balance are set only when a default file exists; otherwise the player keeps its
    // own values.
    if (saved) {
        player.SetEqLevel(EqStepsToFactor(p.Level));
        player.SetEqBalance(p.Balance);
    }
    for (int i = 0; i < kEqBands; ++i) {
        const auto b = static_cast<std::size_t>(i);
        player.SetEqParams(i, EqStepsToFactor(p.Gain[b]), p.Q[b], p.Freq[b]);
    }
}

} // namespace vantrel
