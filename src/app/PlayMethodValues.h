// The play method and output dialogs' values without the windows: the per-drive and the
// process-wide values the dialogs edit, taken from the player when a dialog is shown and
// handed back on OK; the rules that keep overlaps and compares acceptable to the player;
// the read-speed list texts; and the ranges every typed value is checked against.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/DriveIni.h"

namespace vantrel {

class TKsCdPlayer;

// One drive's values as the dialog holds them until OK.
struct TDrivePending {
    int PlayMode = 0; // 0 none, 1 MCI, 2 analog, 3 digital
    bool UseSpti = false, UseTimeOffset = false, ForceAccess = false;
    std::int32_t TimeOffset = 0, ReadTocMode = 0, PreGapMode = 0, PreGapMethod = 0;
    bool Bcd = false;
    int RipMethod = 0, SubCodeMode = 0;
    bool SyncHeadPos = false, MuteGap = false, CdgSync = false;
    int ReadAtOnce = 25, Overlaps = 5, Compares = 2;
    std::int32_t OffsetSamples = 0;
    int Gain = 100;
    std::int64_t SpinUpTime = 0, SpinUpInterval = 10;
    bool UseNormalizer = true, ReadSpeedEnabled = false;
    std::uint32_t ReadSpeed = 0;
    std::int32_t BufLength = 1000;
    int NumBuffers = 2;
    bool operator==(const TDrivePending&) const = default;
};

// The process-wide output values the output dialog edits.
struct TOutputPending {
    std::uint32_t WaveDevIndex = 0, DxDevIndex = 0, AsioDevIndex = 0;
    std::int32_t WaveOutputFormat = 1;
    bool WaveOutputExtensible = false, WaveAc3Enabled = false, WaveAc3Force48k = false;
    std::int32_t DxOutputFormat = 1;
    bool DxOutputExtensible = false;
    std::int32_t AsioOutputFormat = 1, AsioBufSize = 0, AsioChShift = 0;
    bool AsioDirectMonitor = false;
    int AsioPriority = 0; // a PlayPriorities value
    bool operator==(const TOutputPending&) const = default;
};

// The WAV file writer's values, held by the general settings dialog.
struct TDiskPending {
    std::int32_t Format = 1;
    bool Extensible = false;
};

TDrivePending TakeDrivePending(const TKsCdPlayer& player, int index, const TDriveExtras& extras);
TOutputPending TakeOutputPending(const TKsCdPlayer& player);
// Hands a drive's values to the player's setters in the order the player needs them
// (the play mode before the SPTI choice it resets); the spin-up values go to extras.
void GiveDrivePending(TKsCdPlayer& player, int index, const TDrivePending& d, TDriveExtras& extras);
void GiveOutputPending(TKsCdPlayer& player, const TOutputPending& o);

// Overlaps below read at once, compares up to overlaps and at least 1 while overlaps are.
void HoldFrameCounts(TDrivePending& d);

// The entry nearest a speed in a list that rises: the entry equal to it, else the one
// below the first larger entry, else the last; -1 for an empty list.
int FindNearestSpeed(const std::vector<std::uint32_t>& speeds, std::uint32_t speed);
// "10x ( 1764KB )": the multiple of 176.4 KB/s rounded down below a tenth, else up.
std::string ReadSpeedText(std::uint32_t speed);

// A number a user can type, its limits, and the check.
struct TValueRange {
    const char* name; // the control
    std::int64_t min, max;
};
// Every range the dialogs check, by control name ("TimeOffsetEdit", "Edit1", ...).
const std::vector<TValueRange>& TypedValueRanges();
const TValueRange* FindValueRange(const std::string& name);
// The whole text as a decimal number within range, else nothing.
std::optional<std::int64_t> ParseInRange(const std::string& text, const TValueRange& range);

} // namespace vantrel
