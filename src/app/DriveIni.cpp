#include "app/DriveIni.h"

#include <algorithm>
#include <type_traits>

#include "engine/KsCdPlayer.h"
#include "support/KsFastIniReader.h"
#include "support/KsFastIniWriter.h"
#include "support/TIniEditor.h"

namespace vantrel {

namespace {

// The keys handed straight to a player setter: key, getter/setter name, default.
#define VANTREL_DRIVE_INI_KEYS(X)                                                                                      \
    X("PlayMode", PlayMode, PlayModes, 1)                                                                              \
    X("UseSpti", UseSpti, bool, false)                                                                                 \
    X("ReadTocMode", ReadTocMode, std::int32_t, 0)                                                                     \
    X("BCD", Bcd, bool, false)                                                                                         \
    X("PreGapMode", PreGapMode, std::int32_t, 0)                                                                       \
    X("PreGapMethod", PreGapMethod, std::int32_t, 0)                                                                   \
    X("UseTimeOffset", UseTimeOffset, bool, false)                                                                     \
    X("TimeOffset", TimeOffset, std::int32_t, -135)                                                                    \
    X("ForceModeCmd", ModeCmdType, std::int32_t, 0)                                                                    \
    X("AWaitFirst", AWaitFirst, std::uint32_t, 100)                                                                    \
    X("AInterval", AInterval, std::uint32_t, 20)                                                                       \
    X("ASwapChannels", ASwapChannels, bool, false)                                                                     \
    X("ACdgEnabled", ACdgEnabled, bool, true)                                                                          \
    X("ACdgReadAtOnce", ACdgReadAtOnce, std::uint32_t, 2)                                                              \
    X("ACdgDispAtOnce", ACdgDispAtOnce, std::uint32_t, 5)                                                              \
    X("RipMethod", RipMethod, RipMethods, 0)                                                                           \
    X("SectorSize", SubCodeMode, SubCodeModes, 0)                                                                      \
    X("SyncHeadPos", SyncHeadPos, bool, false)                                                                         \
    X("MuteGap", MuteGap, bool, false)                                                                                 \
    X("CdgSync", CdgSyncEnabled, bool, true)                                                                           \
    X("CdgSyncOffset", CdgSyncOffset, std::uint8_t, 4)                                                                 \
    X("ReadAtOnce", ReadAtOnce, std::uint8_t, 25)                                                                      \
    X("Overlaps", Overlaps, std::uint8_t, 5)                                                                           \
    X("Compares", Compares, std::uint8_t, 2)                                                                           \
    X("OffsetSamples", OffsetSamples, std::int32_t, 0)                                                                 \
    X("MinSector", MinSector, std::uint32_t, 0)                                                                        \
    X("MinSectorIsTrack1", MinSectorIsTrack1, bool, false)                                                             \
    X("MinSectorIsTrack1Min", MinSectorIsTrack1Min, std::uint32_t, 0)                                                  \
    X("MaxSectorMode", MaxSectorMode, std::int32_t, 0)                                                                 \
    X("MaxSector", MaxSector, std::uint32_t, 0)                                                                        \
    X("BufLength", BufLength, std::uint32_t, 500)                                                                      \
    X("NumBuffers", NumBuffers, std::uint8_t, 2)                                                                       \
    X("Gain", Gain, std::int32_t, 100)

// The keys after the spin-up pair, in written order.
#define VANTREL_DRIVE_INI_TAIL_KEYS(X)                                                                                 \
    X("UseNormalizer", UseNormalizer, bool, true)                                                                      \
    X("WaitTime", WaitTime, std::uint32_t, 0)                                                                          \
    X("ForceAccess", ForceAccess, bool, false)                                                                         \
    X("SetReadSpeed", ReadSpeedEnabled, bool, false)

template <class T> T ReadValue(TKsFastIniReader& reader, const char* key, T def)
{
    if constexpr (std::is_same_v<T, bool>)
        return reader.ReadBool(key, def);
    else
        return static_cast<T>(reader.ReadInteger(key, static_cast<std::int64_t>(def)));
}

template <class T> void WriteValue(TKsFastIniWriter& writer, const char* key, T value)
{
    if constexpr (std::is_same_v<T, bool>)
        writer.WriteBool(key, value);
    else
        writer.WriteInteger(key, static_cast<std::int64_t>(value));
}

constexpr std::int64_t kMaxReadSpeed = 65535;

void ReadDrive(TKsFastIniReader& reader, TKsCdPlayer& player, int index, TDriveExtras& extras)
{
#define VANTREL_READ(key, name, type, def) player.Set##name(index, ReadValue<type>(reader, key, static_cast<type>(def)));
    VANTREL_DRIVE_INI_KEYS(VANTREL_READ)
    extras.SpinUpTime = reader.ReadInteger("SpinUpTime", 0);
    extras.SpinUpInterval = reader.ReadInteger("SpinUpInterval", 10);
    VANTREL_DRIVE_INI_TAIL_KEYS(VANTREL_READ)
#undef VANTREL_READ
    // A speed outside 1..65535 turns read-speed setting off.
    const std::int64_t speed = reader.ReadInteger("ReadSpeed", 0);
    if (speed >= 1 && speed <= kMaxReadSpeed) {
        player.SetReadSpeed(index, static_cast<std::uint32_t>(speed));
    } else {
        player.SetReadSpeedEnabled(index, false);
        player.SetReadSpeed(index, 0);
    }
    const std::int64_t count = reader.ReadInteger("NumReadSpeeds", 0);
    extras.ReadSpeeds.clear();
    for (std::int64_t n = 0; n < count && n < 256; ++n) {
        const std::int64_t value = reader.ReadInteger("ReadSpeed" + std::to_string(n), 0);
        if (value >= 1 && value <= kMaxReadSpeed)
            extras.ReadSpeeds.push_back(static_cast<std::uint32_t>(value));
    }
}

void WriteDrive(TKsFastIniWriter& writer, const TKsCdPlayer& player, int index, const TDriveExtras& extras)
{
#define VANTREL_WRITE(key, name, type, def) WriteValue<type>(writer, key, player.Get##name(index));
    VANTREL_DRIVE_INI_KEYS(VANTREL_WRITE)
    writer.WriteInteger("SpinUpTime", extras.SpinUpTime);
    writer.WriteInteger("SpinUpInterval", extras.SpinUpInterval);
    VANTREL_DRIVE_INI_TAIL_KEYS(VANTREL_WRITE)
#undef VANTREL_WRITE
    writer.WriteInteger("ReadSpeed", player.GetReadSpeed(index));
    writer.WriteInteger("NumReadSpeeds", static_cast<std::int64_t>(extras.ReadSpeeds.size()));
    for (std::size_t n = 0; n < extras.ReadSpeeds.size(); ++n)
        writer.WriteInteger("ReadSpeed" + std::to_string(n), extras.ReadSpeeds[n]);
}

} // namespace

void ReadDriveIni(const std::string& file, TKsCdPlayer& player, TDriveExtrasTable& extras)
{
    TKsFastIniReader reader(file);
    const int count = std::min(player.GetDriveCount(), static_cast<int>(extras.size()));
    for (int index = 0; index < count; ++index) {
        // A missing section reads every key at its default, as a first run does.
        reader.OpenSection(player.GetDriveLetter(index));
        ReadDrive(reader, player, index, extras[index]);
    }
}

bool WriteDriveIni(const std::string& file, const TKsCdPlayer& player, const TDriveExtrasTable& extras)
{
    TTIniEditor old(file);
    TKsFastIniWriter writer(file);
    writer.SetBoolStyle(1);
    const int count = std::min(player.GetDriveCount(), static_cast<int>(extras.size()));
    for (int index = 0; index < count; ++index) {
        const std::string name = player.GetDriveLetter(index);
        old.DeleteSection(name);
        writer.WriteSection(name);
        WriteDrive(writer, player, index, extras[index]);
    }
    for (const std::string& line : old.Lines)
        writer.Lines().push_back(line);
    return writer.Save();
}

} // namespace vantrel
