// A drive's playback settings and the output settings as values: the settings files read
// them into these, the dialogs edit copies, and the player takes each as a whole and holds
// it to its rules in one place (HoldDriveSettings).
#pragma once

#include <cstdint>

#include "engine/PlayerTypes.h"

namespace vantrel {

// One drive's settings, at the player's own defaults (what a drive has before any
// settings file is read).
struct TDriveSettings {
    // Play path and table of contents.
    PlayModes PlayMode = pmMci;
    std::int32_t ReadTocMode = 0;
    bool Bcd = false;
    std::int32_t PreGapMode = 0;
    std::int32_t PreGapMethod = 0;
    std::int32_t ModeCmdType = 0;
    std::int32_t TimeOffset = 0;
    bool UseTimeOffset = false;
    // Analog play.
    std::uint32_t AWaitFirst = 200;
    std::uint32_t AInterval = 10;
    bool ACdgEnabled = true;
    std::uint32_t ACdgReadAtOnce = 1;
    std::uint32_t ACdgDispAtOnce = 10;
    bool ASwapChannels = false;
    // Digital extraction.
    RipMethods RipMethod = RipMMC;
    SubCodeModes SubCodeMode = SubCodeNo;
    bool SyncHeadPos = false;
    bool MuteGap = false;
    std::uint8_t ReadAtOnce = 25;
    std::uint8_t Overlaps = 5;
    std::uint8_t Compares = 2;
    std::int32_t OffsetSamples = 0;
    std::uint32_t MinSector = 0;
    bool MinSectorIsTrack1 = false;
    std::uint32_t MinSectorIsTrack1Min = 0;
    std::uint32_t MaxSector = 0;
    std::int32_t MaxSectorMode = 0;
    std::uint32_t BufLength = 1000;
    std::uint8_t NumBuffers = 2;
    std::int32_t Gain = 1;
    bool UseNormalizer = true;
    bool CdgSyncEnabled = false;
    std::uint8_t CdgSyncOffset = 4;
    // Drive access.
    std::uint32_t WaitTime = 0;
    std::int32_t SpinUpTime = 0;
    bool ReadSpeedEnabled = false;
    std::uint32_t ReadSpeed = 0;
    bool ForceAccess = false;

    bool operator==(const TDriveSettings&) const = default;
};

// What a drive offers, which decides the play modes it may have.
struct TDrivePaths {
    bool mci = false;  // the system's CD-audio device
    bool scsi = false; // commands through either transport
};

// `wanted` held to the rules against the settings held now: a value a rule refuses keeps
// the held one. A play mode the drive cannot have falls back to one it can; overlaps stay
// below the sectors read at once and compares at most the overlaps.
TDriveSettings HoldDriveSettings(const TDriveSettings& held, const TDriveSettings& wanted, TDrivePaths paths);

// Where the digital path sends its sound, and in which formats.
struct TOutputSettings {
    std::uint8_t OutputMode = 0; // 0 waveOut kind (ALSA), 1 DirectSound kind (PulseAudio), 2 ASIO kind
    std::int32_t InternalFormat = 1;
    std::uint32_t WaveDevIndex = 0;
    std::int32_t WaveOutputFormat = 1;
    bool WaveOutputExtensible = false;
    bool WaveAc3Enabled = false;
    bool WaveAc3Force48k = false;
    std::uint32_t DxDevIndex = 0;
    std::int32_t DxOutputFormat = 1;
    bool DxOutputExtensible = false;
    std::uint32_t AsioDevIndex = 0;
    std::int32_t AsioOutputFormat = 1;
    std::int32_t AsioBufSize = 0;
    std::int32_t AsioChShift = 1;
    bool AsioDirectMonitor = false;
    std::int32_t DiskOutputFormat = 1;
    bool DiskOutputExtensible = false;

    bool operator==(const TOutputSettings&) const = default;
};

// `wanted` with an output mode out of range kept at the held one.
TOutputSettings HoldOutputSettings(const TOutputSettings& held, const TOutputSettings& wanted);

} // namespace vantrel
