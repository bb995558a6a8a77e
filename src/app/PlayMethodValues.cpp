#include "app/PlayMethodValues.h"

#include <algorithm>
#include <cstdio>

#include "engine/KsCdPlayer.h"
#include "support/TextUtils.h"

namespace vantrel {

TDrivePending TakeDrivePending(const TKsCdPlayer& p, int i, const TDriveExtras& extras)
{
    TDrivePending d;
    d.PlayMode = p.GetPlayMode(i);
    d.UseSpti = p.GetUseSpti(i);
    d.UseTimeOffset = p.GetUseTimeOffset(i);
    d.ForceAccess = p.GetForceAccess(i);
    d.TimeOffset = p.GetTimeOffset(i);
    d.ReadTocMode = p.GetReadTocMode(i);
    d.Bcd = p.GetBcd(i);
    d.PreGapMode = p.GetPreGapMode(i);
    d.PreGapMethod = p.GetPreGapMethod(i);
    d.RipMethod = p.GetRipMethod(i);
    d.SubCodeMode = p.GetSubCodeMode(i);
    d.SyncHeadPos = p.GetSyncHeadPos(i);
    d.MuteGap = p.GetMuteGap(i);
    d.CdgSync = p.GetCdgSyncEnabled(i);
    d.ReadAtOnce = p.GetReadAtOnce(i);
    d.Overlaps = p.GetOverlaps(i);
    d.Compares = p.GetCompares(i);
    d.OffsetSamples = p.GetOffsetSamples(i);
    d.Gain = p.GetGain(i);
    d.SpinUpTime = extras.SpinUpTime;
    d.SpinUpInterval = extras.SpinUpInterval;
    d.UseNormalizer = p.GetUseNormalizer(i);
    d.ReadSpeedEnabled = p.GetReadSpeedEnabled(i);
    d.ReadSpeed = p.GetReadSpeed(i);
    d.BufLength = static_cast<std::int32_t>(p.GetBufLength(i));
    d.NumBuffers = p.GetNumBuffers(i);
    return d;
}

TOutputPending TakeOutputPending(const TKsCdPlayer& p)
{
    TOutputPending o;
    o.WaveDevIndex = p.GetWaveDevIndex();
    o.DxDevIndex = p.GetDxDevIndex();
    o.AsioDevIndex = p.GetAsioDevIndex();
    o.WaveOutputFormat = p.GetWaveOutputFormat();
    o.WaveOutputExtensible = p.GetWaveOutputExtensible();
    o.WaveAc3Enabled = p.GetWaveAc3Enabled();
    o.WaveAc3Force48k = p.GetWaveAc3Force48k();
    o.DxOutputFormat = p.GetDxOutputFormat();
    o.DxOutputExtensible = p.GetDxOutputExtensible();
    o.AsioOutputFormat = p.GetAsioOutputFormat();
    o.AsioBufSize = p.GetAsioBufSize();
    o.AsioChShift = p.GetAsioChShift();
    o.AsioDirectMonitor = p.GetAsioDirectMonitor();
    o.AsioPriority = p.GetAsioPriority();
    return o;
}

void GiveDrivePending(TKsCdPlayer& p, int i, const TDrivePending& d, TDriveExtras& extras)
{
    p.SetPlayMode(i, static_cast<PlayModes>(d.PlayMode));
    p.SetUseTimeOffset(i, d.UseTimeOffset);
    p.SetForceAccess(i, d.ForceAccess);
    p.SetTimeOffset(i, d.TimeOffset);
    p.SetBufLength(i, static_cast<std::uint32_t>(std::max(d.BufLength, 0)));
    p.SetNumBuffers(i, static_cast<std::uint8_t>(d.NumBuffers));
    p.SetReadAtOnce(i, static_cast<std::uint8_t>(d.ReadAtOnce));
    p.SetOverlaps(i, static_cast<std::uint8_t>(d.Overlaps));
    p.SetCompares(i, static_cast<std::uint8_t>(d.Compares));
    p.SetOffsetSamples(i, d.OffsetSamples);
    p.SetGain(i, d.Gain);
    extras.SpinUpTime = d.SpinUpTime;
    extras.SpinUpInterval = d.SpinUpInterval;
    p.SetUseNormalizer(i, d.UseNormalizer);
    p.SetUseSpti(i, d.UseSpti);
    p.SetReadTocMode(i, d.ReadTocMode);
    p.SetBcd(i, d.Bcd);
    p.SetPreGapMode(i, d.PreGapMode);
    p.SetPreGapMethod(i, d.PreGapMethod);
    p.SetRipMethod(i, static_cast<RipMethods>(d.RipMethod));
    p.SetSubCodeMode(i, static_cast<SubCodeModes>(d.SubCodeMode));
    p.SetSyncHeadPos(i, d.SyncHeadPos);
    p.SetMuteGap(i, d.MuteGap);
    p.SetCdgSyncEnabled(i, d.CdgSync);
    p.SetReadSpeedEnabled(i, d.ReadSpeedEnabled);
    p.SetReadSpeed(i, d.ReadSpeed);
}

void GiveOutputPending(TKsCdPlayer& p, const TOutputPending& o)
{
    p.SetWaveDevIndex(o.WaveDevIndex);
    p.SetDxDevIndex(o.DxDevIndex);
    p.SetAsioDevIndex(o.AsioDevIndex);
    p.SetWaveOutputFormat(o.WaveOutputFormat);
    p.SetWaveOutputExtensible(o.WaveOutputExtensible);
    p.SetWaveAc3Enabled(o.WaveAc3Enabled);
    p.SetWaveAc3Force48k(o.WaveAc3Force48k);
    p.SetDxOutputFormat(o.DxOutputFormat);
    p.SetDxOutputExtensible(o.DxOutputExtensible);
    p.SetAsioOutputFormat(o.AsioOutputFormat);
    p.SetAsioBufSize(o.AsioBufSize);
    p.SetAsioChShift(o.AsioChShift);
    p.SetAsioDirectMonitor(o.AsioDirectMonitor);
    p.SetAsioPriority(static_cast<PlayPriorities>(std::clamp(o.AsioPriority, -2, 3)));
}

void HoldFrameCounts(TDrivePending& d)
{
    if (d.Overlaps >= d.ReadAtOnce)
        d.Overlaps = d.ReadAtOnce - 1;
    if (d.Compares > d.Overlaps)
        d.Compares = d.Overlaps;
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
        if (i > 0 && speeds[i - 1] < speed && speed < speeds[i])
            return static_cast<int>(i - 1);
    }
    return static_cast<int>(speeds.size() - 1);
}

std::string ReadSpeedText(std::uint32_t speed)
{
    const float multiple = static_cast<float>(speed) / 176.4f;
    const float whole = static_cast<float>(static_cast<std::int64_t>(multiple));
    const auto m = static_cast<long long>(multiple - whole < 0.1f ? whole : whole + 1);
    char text[64];
    std::snprintf(text, sizeof text, "%lldx ( %uKB )", m, speed);
    return text;
}

const std::vector<TValueRange>& TypedValueRanges()
{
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
    const auto value = ParseDecimal(TrimControl(text));
    if (!value || *value < range.min || *value > range.max)
        return std::nullopt;
    return value;
}

} // namespace vantrel
