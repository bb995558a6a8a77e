/*
 * Moves the dialogs' values between the player and plain structs: the Take functions copy a
 * drive's or the output's current values out, and the Give functions write them back on OK. The
 * helpers keep overlap and compare counts consistent, find and label read speeds, and check typed
 * numbers against one shared table of control ranges.
 */
#include "app/PlayMethodValues.h"

#include <algorithm>
#include <cstdio>

#include "engine/KsCdPlayer.h"
#include "support/TextUtils.h"

namespace vantrel {

TDrivePending TakeDrivePending(const TKsCdPlayer& p, int i, const TDriveExtras& extras)
{
    return {p.GetDriveSettings(i), p.GetUseSpti(i), extras.SpinUpTime, extras.SpinUpInterval};
}

TOutputPending TakeOutputPending(const TKsCdPlayer& p)
{
    return {p.GetOutputSettings(), p.GetAsioPriority()};
}

void GiveDrivePending(TKsCdPlayer& p, int i, const TDrivePending& d, TDriveExtras& extras)
{
    p.SetDriveSettings(i, d.Drive);
    p.SetUseSpti(i, d.UseSpti);
    extras.SpinUpTime = d.SpinUpTime;
    extras.SpinUpInterval = d.SpinUpInterval;
}

void GiveOutputPending(TKsCdPlayer& p, const TOutputPending& o)
{
    TOutputSettings output = o.Output;
    // The WAV writer's format and extensible flag are copied from the player's current settings,
    // so OK here never overwrites what the general settings dialog set.
    output.DiskOutputFormat = p.GetOutputSettings().DiskOutputFormat;
    output.DiskOutputExtensible = p.GetOutputSettings().DiskOutputExtensible;
    p.SetOutputSettings(output);
    // The priority is clamped to -2..3 before the cast, so only those values are ever cast to
    // PlayPriorities.
    p.SetAsioPriority(static_cast<PlayPriorities>(std::clamp(o.AsioPriority, -2, 3)));
}

void HoldFrameCounts(TDriveSettings& d)
{
    // Example: ReadAtOnce 5, Overlaps 7, Compares 6 gives Overlaps 4, then Compares 4. With
    // ReadAtOnce 0, Overlaps becomes 0.
    if (d.Overlaps >= d.ReadAtOnce)
        d.Overlaps = static_cast<std::uint8_t>(d.ReadAtOnce > 0 ? d.ReadAtOnce - 1 : 0);
    if (d.Compares > d.Overlaps)
        d.Compares = d.Overlaps;
    // Compares are capped only after overlaps shrink, and raised to 1 only while overlaps remain.
    if (d.Compares == 0 && d.Overlaps != 0)
        d.Compares = 1;
}

int FindNearestSpeed(const std::vector<std::uint32_t>& speeds, std::uint32_t speed)
{
    if (speeds.empty())
        return -1;
    for (std::size_t i = 0; i < speeds.size(); ++i) {
        if (speeds[i] == speed)
            return static_cast<int>(i);
        // Example: for the list 1764, 3528, 7056 and speed 5000 this returns 1 (3528). A speed
        // below the first entry finds no bracket and falls through to the last index.
        if (i > 0 && speeds[i - 1] < speed && speed < speeds[i])
            return static_cast<int>(i - 1);
    }
    return static_cast<int>(speeds.size() - 1);
}

std::string ReadSpeedText(std::uint32_t speed)
{
    const float multiple = static_cast<float>(speed) / 176.4f;
    const float whole = static_cast<float>(static_cast<std::int64_t>(multiple));
    // Example: 1764 gives 10.0, shown as 10x. 1800 gives about 10.2, whose fraction is at least
    // 0.1, so it is shown as 11x.
    const auto m = static_cast<long long>(multiple - whole < 0.1f ? whole : whole + 1);
    char text[64];
    std::snprintf(text, sizeof text, "%lldx ( %uKB )", m, speed);
    return text;
}

const std::vector<TValueRange>& TypedValueRanges()
{
    // Built once, on the first call, and kept for the program's life, so the pointers
    // FindValueRange returns stay valid.
    static const std::vector<TValueRange> ranges = {
        {"TimeOffsetEdit", -10000, 10000}, {"GainEdit", 1, 999},      {"OffsetEdit", -5880, 5880},
        {"ReadAtOnceEdit", 1, 50},         {"OverReadsEdit", 0, 25},  {"ComparesEdit", 0, 25},
        {"SpinUpEdit", 0, 10},             {"SpinIntervalEdit", 0, 9999}, {"BufLengthEdit", 10, 5000},
        {"NumBufEdit", 1, 255},            {"Edit1", 0, 100},         {"Edit2", 0, 32},
    };
    return ranges;
}

const TValueRange* FindValueRange(const std::string& name)
{
    for (const TValueRange& r : TypedValueRanges())
        if (name == r.name)
            return &r;
    return nullptr;
}

std::optional<std::int64_t> ParseInRange(const std::string& text, const TValueRange& range)
{
    // Example: "0" typed for ReadAtOnceEdit (1..50) yields nothing.
    const auto value = ParseDecimal(TrimControl(text));
    if (!value || *value < range.min || *value > range.max)
        return std::nullopt;
    return value;
}

} // namespace vantrel
