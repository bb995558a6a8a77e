/*
 * Converts each speed row's bar position to a speed factor and back, formats the texts beside the
 * bars, and maps the player's speed codes to preset list entries.
 */
#include "app/SpeedRows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantrel {

int NormalRowPercent(int position)
{
    // Position 250 gives 2*250 - 200 = 300%.
    return position <= 200 ? position : 2 * position - 200;
}

int NormalRowPlace(double factor)
{
    if (!std::isfinite(factor))
        return 100;
    const double percent = std::clamp(factor * 100.0, 0.0, 1000.0);
    const int s = static_cast<int>(percent);
    // This is the inverse of the knee: 300% gives 250, and so does 301%, since the half is cut
    // off. Clamping to 0..1000 first keeps the int cast in range.
    return std::clamp(s > 200 ? (s - 200) / 2 + 200 : s, 50, 300);
}

int FineRowPlace(double factor)
{
    if (!std::isfinite(factor))
        return 1000;
    return static_cast<int>(std::clamp(factor * 1000.0, 500.0, 4000.0));
}

int CentRowPlace(double factor)
{
    // Zero, negative and NaN factors have no logarithm and go to 0.
    if (!(factor > 0.0) || !std::isfinite(factor))
        return 0;
    const double cents = std::clamp(std::log2(factor) * 1200.0, -1300.0, 1300.0);
    int n = static_cast<int>(cents);
    // The first decimal digit of a positive value rounds up from 5.
    if (cents > 0 && static_cast<int>((cents - n) * 10.0) >= 5)
        ++n;
    return std::clamp(n, -1200, 1200);
}

double CentRowFactor(int cents)
{
    return std::pow(2.0, cents / 1200.0);
}

std::string NormalRowText(int position)
{
    char text[32];
    std::snprintf(text, sizeof text, "%3d%%", NormalRowPercent(position));
    return text;
}

std::string FineRowText(int position)
{
    char text[32];
    std::snprintf(text, sizeof text, "%5.1f%%", position / 10.0);
    return text;
}

std::string CentRowText(int cents)
{
    return (cents > 0 ? "+" : "") + std::to_string(cents);
}

int SpeedPresetIndex(int code)
{
    switch (code) {
    case -2: return 0;
    case -1: return 1;
    case 1: return 3;
    case 2: return 4;
    case 3: return 5;
    case 4: return 6;
    case 8: return 7;
    case 255: return 8;
    case 4095: return 9;
    // Code 0 and every unlisted code show "1x".
    default: return 2;
    }
}

} // namespace vantrel
