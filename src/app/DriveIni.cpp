#include "app/DriveIni.h"

#include <algorithm>

#include "app/IniVisitors.h"
#include "engine/KsCdPlayer.h"
#include "support/KsFastIniReader.h"
#include "support/KsFastIniWriter.h"
#include "support/TIniEditor.h"

namespace vantrel {

namespace {

// What a drive's section gives where it lacks a key: a first run's values, which are not
// all the player's own defaults (the file keeps shorter buffers and quicker polling).
TDriveSettings DriveFileDefaults()
{
    TDriveSettings d;
    d.TimeOffset = -135;
    d.AWaitFirst = 100;
    d.AInterval = 20;
    d.ACdgReadAtOnce = 2;
    d.ACdgDispAtOnce = 5;
    d.CdgSyncEnabled = true;
    d.BufLength = 500;
    d.Gain = 100;
    return d;
}

// Every key of a drive's section in written order. D is TDriveSettings, X TDriveExtras,
// const or not; useSpti is the transport choice the player keeps beside them.
template <class V, class D, class X, class B> void VisitDrive(V& v, D& d, B& useSpti, X& extras)
{
    v.Int("PlayMode", d.PlayMode);
    v.Bool("UseSpti", useSpti);
    v.Int("ReadTocMode", d.ReadTocMode);
    v.Bool("BCD", d.Bcd);
    v.Int("PreGapMode", d.PreGapMode);
    v.Int("PreGapMethod", d.PreGapMethod);
    v.Bool("UseTimeOffset", d.UseTimeOffset);
    v.Int("TimeOffset", d.TimeOffset);
    v.Int("ForceModeCmd", d.ModeCmdType);
    v.Int("AWaitFirst", d.AWaitFirst);
    v.Int("AInterval", d.AInterval);
    v.Bool("ASwapChannels", d.ASwapChannels);
    v.Bool("ACdgEnabled", d.ACdgEnabled);
    v.Int("ACdgReadAtOnce", d.ACdgReadAtOnce);
    v.Int("ACdgDispAtOnce", d.ACdgDispAtOnce);
    v.Int("RipMethod", d.RipMethod);
    v.Int("SectorSize", d.SubCodeMode);
    v.Bool("SyncHeadPos", d.SyncHeadPos);
    v.Bool("MuteGap", d.MuteGap);
    v.Bool("CdgSync", d.CdgSyncEnabled);
    v.Int("CdgSyncOffset", d.CdgSyncOffset);
    v.Int("ReadAtOnce", d.ReadAtOnce);
    v.Int("Overlaps", d.Overlaps);
    v.Int("Compares", d.Compares);
    v.Int("OffsetSamples", d.OffsetSamples);
    v.Int("MinSector", d.MinSector);
    v.Bool("MinSectorIsTrack1", d.MinSectorIsTrack1);
    v.Int("MinSectorIsTrack1Min", d.MinSectorIsTrack1Min);
    v.Int("MaxSectorMode", d.MaxSectorMode);
    v.Int("MaxSector", d.MaxSector);
    v.Int("BufLength", d.BufLength);
    v.Int("NumBuffers", d.NumBuffers);
    v.Int("Gain", d.Gain);
    v.Int("SpinUpTime", extras.SpinUpTime);
    v.Int("SpinUpInterval", extras.SpinUpInterval);
    v.Bool("UseNormalizer", d.UseNormalizer);
    v.Int("WaitTime", d.WaitTime);
    v.Bool("ForceAccess", d.ForceAccess);
    v.Bool("SetReadSpeed", d.ReadSpeedEnabled);
    v.Int("ReadSpeed", d.ReadSpeed);
}

constexpr std::int64_t kMaxReadSpeed = 65535;

void ReadDrive(TKsFastIniReader& reader, TKsCdPlayer& player, int index, TDriveExtras& extras)
{
    TDriveSettings d = DriveFileDefaults();
    bool useSpti = false;
    const TDriveExtras fresh; // a missing spin-up key reads as a first run's
    extras.SpinUpTime = fresh.SpinUpTime;
    extras.SpinUpInterval = fresh.SpinUpInterval;
    TIniReading reading(reader);
    VisitDrive(reading, d, useSpti, extras);
    // A speed outside 1..65535 turns read-speed setting off.
    if (d.ReadSpeed < 1 || d.ReadSpeed > kMaxReadSpeed) {
        d.ReadSpeedEnabled = false;
        d.ReadSpeed = 0;
    }
    player.SetDriveSettings(index, d);
    player.SetUseSpti(index, useSpti);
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
    const TDriveSettings d = player.GetDriveSettings(index);
    const bool useSpti = player.GetUseSpti(index);
    TIniWriting writing(writer);
    VisitDrive(writing, d, useSpti, extras);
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
    // The other drives' sections as they were, each after one blank line as the writer puts
    // its own: the blank line before a section written anew stays behind in the old lines,
    // and kept as it is the file would grow by a line at every save.
    for (const std::string& line : old.Lines) {
        if (line.empty())
            continue;
        if (line.front() == '[')
            writer.Lines().emplace_back();
        writer.Lines().push_back(line);
    }
    return writer.Save();
}

} // namespace vantrel
