// The per-drive settings file: one section per drive, named by the drive as the player
// lists it ("D:", or "0:" for a drive without a letter). Read once at start-up into the
// player and the main window's own per-drive values; written once at exit, keeping the
// sections of drives that are absent this time behind those of the present ones.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

class TKsCdPlayer;

// What the main window keeps per drive besides the player's settings.
struct TDriveExtras {
    std::int64_t SpinUpTime = 0;      // seconds to wait before playing a spun-down drive
    std::int64_t SpinUpInterval = 10; // minutes after which the drive counts as spun down
    std::vector<std::uint32_t> ReadSpeeds; // KB/s, in list order
    std::uint32_t LastStopTick = 0;   // 0: unknown
    bool TrayLoaded = false;
};
using TDriveExtrasTable = std::array<TDriveExtras, 26>;

// Reads the section of every drive the player lists (by index from 0) into the player as
// that drive's settings, and into extras. A missing key reads as a first run's value.
void ReadDriveIni(const std::string& file, TKsCdPlayer& player, TDriveExtrasTable& extras);
// Writes every listed drive's section, then the sections of other drives the old file
// held; replaces the file atomically. False when the save failed.
bool WriteDriveIni(const std::string& file, const TKsCdPlayer& player, const TDriveExtrasTable& extras);

} // namespace vantrel
