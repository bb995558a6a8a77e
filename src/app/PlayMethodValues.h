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
#include "engine/PlayerSettings.h"

namespace vantrel {

class TKsCdPlayer;

// One drive's values as the dialog holds them until OK: the player's settings of the
// drive, its transport choice and the main window's spin-up values.
struct TDrivePending {
    TDriveSettings Drive;
    bool UseSpti = false;
    std::int64_t SpinUpTime = 0, SpinUpInterval = 10;
    bool operator==(const TDrivePending&) const = default;
};

// The output values the output dialog edits, and the priority of the ASIO kind's thread.
struct TOutputPending {
    TOutputSettings Output;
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
// Hands a drive's values to the player as a whole, then the SPTI choice that a change of
// play mode resets; the spin-up values go to extras.
void GiveDrivePending(TKsCdPlayer& player, int index, const TDrivePending& d, TDriveExtras& extras);
// All but the WAV writer's format, which is the general settings dialog's.
void GiveOutputPending(TKsCdPlayer& player, const TOutputPending& o);

// Overlaps below read at once, compares up to overlaps and at least 1 while overlaps are.
void HoldFrameCounts(TDriveSettings& d);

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
