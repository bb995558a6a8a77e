/*
 * Holds a wanted settings value to the player's rules against the one held now. Each checked field
 * goes through Kept, which takes the wanted value when its rule allows it and the held one
 * otherwise. The play mode is chosen separately, from the paths the drive offers. The steps run in
 * order: Overlaps is checked against ReadAtOnce, which is copied from `wanted` unchecked, and
 * Compares is checked against the Overlaps that result.
 */
#include "engine/PlayerSettings.h"

namespace vantrel {

namespace {

// Analog or digital need SCSI and fall back to MCI, then none; any other wish prefers MCI, then
// analog. For example, pmDigital with only MCI gives pmMci, and pmMci with only SCSI gives
// pmAnalog.
PlayModes PlayModeFor(PlayModes wanted, TDrivePaths paths)
{
    if (wanted == pmAnalog || wanted == pmDigital)
        return paths.scsi ? wanted : paths.mci ? pmMci : pmNone;
    return paths.mci ? pmMci : paths.scsi ? pmAnalog : pmNone;
}

template <class T> T Kept(T wanted, T held, bool allowed)
{
    return allowed ? wanted : held;
}

} // namespace

TDriveSettings HoldDriveSettings(const TDriveSettings& held, const TDriveSettings& wanted, TDrivePaths paths)
{
    TDriveSettings s = wanted;
    s.PlayMode = PlayModeFor(wanted.PlayMode, paths);
    s.ReadTocMode = Kept(wanted.ReadTocMode, held.ReadTocMode, wanted.ReadTocMode == 0 || wanted.ReadTocMode == 1);
    s.PreGapMode = Kept(wanted.PreGapMode, held.PreGapMode, wanted.PreGapMode >= 0 && wanted.PreGapMode <= 2);
    s.PreGapMethod = Kept(wanted.PreGapMethod, held.PreGapMethod, wanted.PreGapMethod >= 0 && wanted.PreGapMethod <= 3);
    s.ModeCmdType = Kept(wanted.ModeCmdType, held.ModeCmdType, wanted.ModeCmdType <= 2);
    // Unlike the other fields, a rip method out of range becomes RipMMC rather than keeping the
    // held one.
    if (wanted.RipMethod >= 5)
        s.RipMethod = RipMMC;
    // Against the sectors read at once as they are now set, and the overlaps as held after.
    s.Overlaps = Kept(wanted.Overlaps, held.Overlaps, wanted.Overlaps < s.ReadAtOnce);
    // Example: held Overlaps 5, wanted ReadAtOnce 25, Overlaps 30 and Compares 4: Overlaps keeps
    // 5, and 4 <= 5 lets Compares be 4.
    s.Compares = Kept(wanted.Compares, held.Compares, wanted.Compares <= s.Overlaps);
    s.Gain = Kept(wanted.Gain, held.Gain, wanted.Gain >= 0);
    // Only 1, 2 and 4 are accepted.
    s.CdgSyncOffset = Kept(wanted.CdgSyncOffset, held.CdgSyncOffset,
                           wanted.CdgSyncOffset == 1 || wanted.CdgSyncOffset == 2 || wanted.CdgSyncOffset == 4);
    return s;
}

TOutputSettings HoldOutputSettings(const TOutputSettings& held, const TOutputSettings& wanted)
{
    TOutputSettings s = wanted;
    // Only modes 0 to 2 pass.
    s.OutputMode = Kept(wanted.OutputMode, held.OutputMode, wanted.OutputMode < 3);
    return s;
}

} // namespace vantrel
