// The speed window's three slider rows without the window: how a bar position maps to a
// speed factor and back, and the texts beside the bars.
#pragma once

#include <string>

namespace vantrel {

// Normal row, 50..300: percent s = p up to 200, then 2p - 200 (up to 400).
int NormalRowPercent(int position);
// The position for a factor (fraction of the percentage cut off), held within 50..300.
int NormalRowPlace(double factor);
// Fine row, 500..4000 tenths of a percent.
int FineRowPlace(double factor);
// Cent row, -1200..1200: log2(factor) * 1200, rounded half up for positive values and
// cut toward zero for negative ones.
int CentRowPlace(double factor);
double CentRowFactor(int cents);

std::string NormalRowText(int position); // "%3d%%"
std::string FineRowText(int position);   // "%5.1f%%"
std::string CentRowText(int cents);      // "+702", "0", "-1200"

// The preset list entry (0..9) for the player's speed code.
int SpeedPresetIndex(int code);

} // namespace vantrel
