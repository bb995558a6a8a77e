/*
 * Rips or plays the tracks of one drive through the player component and lists the sound devices
 * of an output kind. RipTracks reads the table of contents and keeps the wanted audio tracks. It
 * then builds a player with MakePlayer and sets the drive's play mode, read settings, output
 * device and signal chain before calling Loaded. Each track is made current and played while the
 * loop pumps the player's window in 100 ms slices. The wait lasts until the end or error callback
 * changes the shared outcome, a stop is asked for, or the position stalls. Every track that is
 * attempted leaves one result.
 */
#include "Ripper.h"

#include <chrono>
#include <cstdio>

#include "DiscTitles.h"

#include "drive/KsCdCommands.h"
#include "drive/TrackInfo.h"
#include "engine/AnalogCdPlayer.h"
#include "engine/CdAudio.h"
#include "engine/DigitalEngine.h"
#include "engine/KsCdPlayer.h"
#include "engine/ScsiDriveServices.h"
#include "output/AsioOut.h"
#include "output/DirectSoundOut.h"
#include "output/WaveOut.h"

namespace vantrel::cli {

namespace {

constexpr auto kStallLimit = std::chrono::seconds(60);  // no position for this long: give up

// Only a digital engine of type TDigitalEngine has error text; any other engine gives an empty
// string, which callers treat as no detail.
std::string DigitalError(TKsCdPlayer& player)
{
    auto* digital = dynamic_cast<TDigitalEngine*>(player.GetEngines().digital.get());
    return digital ? digital->Player().GetErrorText() : std::string();
}

// %.2d pads to at least two digits: 7 gives "Track 07", 100 gives "Track 100".
std::string TrackTitle(int number)
{
    char title[16];
    std::snprintf(title, sizeof title, "Track %.2d", number);
    return title;
}

}  // namespace

// outputKind 1 lists DirectSound devices, 2 lists ASIO devices, and any other value lists waveOut
// devices. For DirectSound and waveOut, SetDevice(i) comes before the third field is read; for
// ASIO the name fills both the second and third fields.
std::vector<SoundDevice> SoundDevices(int outputKind)
{
    std::vector<SoundDevice> devices;
    if (outputKind == 1) {
        TDirectSoundOut enumerator;
        const int count = enumerator.GetNumDevs();
        for (int i = 0; i < count; ++i) {
            enumerator.SetDevice(i);
            devices.push_back({i, enumerator.GetDevName(i), enumerator.DeviceSink()});
        }
    } else if (outputKind == 2) {
        TAsioOut enumerator;
        const int count = enumerator.GetNumDevs();
        for (int i = 0; i < count; ++i)
            devices.push_back({i, enumerator.GetDevName(i), enumerator.GetDevName(i)});
    } else {
        TWaveOut enumerator;
        const int count = enumerator.GetNumDevs();
        for (int i = 0; i < count; ++i) {
            enumerator.SetDevice(i);
            devices.push_back({i, enumerator.GetDevName(i), enumerator.DevicePcm()});
        }
    }
    return devices;
}

std::unique_ptr<TKsCdPlayer> MakePlayer(DriveSession& session, bool listDrives)
{
    TDriveSystem& system = session.System();
    TKsCdPlayer::Engines engines;
    engines.drives = std::make_unique<TScsiDriveList>(system);
    engines.commands = std::make_unique<TScsiDriveCommands>(system);
    engines.cdAudio = std::make_unique<TCdAudio>(system);
    engines.analog = std::make_unique<TKsAnalogCdPlayer>(system);
    engines.digital = std::make_unique<TDigitalEngine>(system);
    auto player = std::make_unique<TKsCdPlayer>(std::move(engines));
    if (listDrives)
        player->GetCdDrives();
    return player;
}

bool RipTracks(DriveSession& session, const TKsCdRom& drive, const RipOptions& options,
               std::vector<RipTrackResult>& results, std::string& error, const RipProgress& progress,
               const std::atomic<bool>* stop)
{
    TCdToc toc{};
    if (!ReadTocNormal(session.TransportFor(drive), drive, toc)) {
        error = "cannot read the table of contents of " + drive.DriveLetter;
        return false;
    }
    std::vector<int> wanted;
    // wanted holds TOC rows, not track numbers. Data tracks are skipped; options.track 0 keeps
    // every audio track, while any other value keeps only the row whose track number matches.
    for (int i = 0; i < TocTrackCount(toc); ++i)
        if (!toc.tracks[i].dataTrack && (options.track == 0 || options.track == toc.tracks[i].trackNumber))
            wanted.push_back(i);
    if (wanted.empty()) {
        error = options.track ? "no audio track " + std::to_string(options.track) : "no audio tracks";
        return false;
    }

    CdgRip cdgRip;  // before the player, whose OnCdgRead refers to it
    const std::unique_ptr<TKsCdPlayer> owned = MakePlayer(session);
    TKsCdPlayer& player = *owned;
    const int index = player.GetDriveIndex(drive.DriveLetter);
    // Writing to a folder always rips in digital mode, whatever options.mode asks for.
    const PlayModes mode = options.outFolder.empty() ? options.mode : pmDigital;
    player.SetPlayMode(index, mode);
    // The mode is read back because the player can refuse it for this drive.
    if (player.GetPlayMode(index) != mode) {
        error = drive.DriveLetter + " cannot be played that way";
        return false;
    }
    if (mode == pmMci && !player.Open(index)) {
        error = "cannot open the CD-audio device of " + drive.DriveLetter;
        return false;
    }
    player.SetRipMethod(index, options.method);
    player.SetReadAtOnce(index, static_cast<std::uint8_t>(options.readAtOnce));
    player.SetOverlaps(index, static_cast<std::uint8_t>(options.overlaps));
    player.SetCompares(index, static_cast<std::uint8_t>(options.compares));
    // The reading settings are read back as well: a combination breaking the rule in the message
    // does not read back as set, and the rip is refused.
    if (player.GetReadAtOnce(index) != options.readAtOnce || player.GetOverlaps(index) != options.overlaps ||
        player.GetCompares(index) != options.compares) {
        error = "overlaps must be below read-at-once and compares not above overlaps";
        return false;
    }
    player.SetOffsetSamples(index, options.offsetSamples);
    player.SetGain(index, 100);
    player.DiskWriterEnable = !options.outFolder.empty();
    player.DiskWriterRootDir = options.outFolder;
    player.SetOutputMode(static_cast<std::uint8_t>(options.outputKind));
    player.SetAsioChShift(options.asioChannelShift);
    const auto device = static_cast<std::uint32_t>(options.soundDevice);
    if (options.outputKind == 1)
        player.SetDxDevIndex(device);
    else if (options.outputKind == 2)
        player.SetAsioDevIndex(device);
    else
        player.SetWaveDevIndex(device);
    if (!Apply(player, index, options.signal, error))
        return false;

    // outcome is changed by the end and error callbacks, which capture it by reference. The track
    // loop only leaves its wait when outcome changes, or on stop or stall.
    enum class Outcome { Running, Ended, Failed };
    Outcome outcome = Outcome::Running;
    player.OnPlayEnd = [&](TKsCdPlayer&) { outcome = Outcome::Ended; };
    player.OnPlayError = [&](TKsCdPlayer&) { outcome = Outcome::Failed; };
    const bool cdg = options.cdg && player.DiskWriterEnable;
    if (cdg) {
        if (!cdgRip.Setup(player, index, session.TransportFor(drive), drive, options.subCode, error))
            return false;
        player.OnCdgRead = [&](TKsCdPlayer&, TCdgBuffer& buffer) { cdgRip.Take(buffer); };
    }
    // The files are named from the disc's record, as the track list names its rows.
    TDiscTitles titles;
    TCddbParams params;
    // The lookup's result is ignored: without titles every file falls back to "Track NN".
    if (options.lookup)
        LookUpDrive(player, drive.DriveLetter, *options.lookup, titles, params);
    player.Loaded();

    for (const int i : wanted) {
        if (stop && stop->load())
            break;  // asked to stop before this track began: there is nothing of it to report
        const TCdTrackEntry& entry = toc.tracks[i];
        TTrackInfo track;
        track.DriveLetter = drive.DriveLetter;
        track.TrackNumber = entry.trackNumber;
        const std::size_t row = static_cast<std::size_t>(i);
        // Titles are taken by TOC row i, the same index as in wanted; a row past the lookup's list
        // falls back to TrackTitle.
        track.Title = row < titles.trackTitles.size() ? titles.trackTitles[row] : TrackTitle(entry.trackNumber);
        track.AlbumTitle = titles.albumTitle;
        track.StartAddress = entry.start;
        track.EndAddress = entry.end;
        track.PreEmphasis = entry.preEmphasis;
        player.SetCurrentTrack(&track);
        if (cdg)
            cdgRip.BeginTrack(AddressToFrames(entry.start), AddressToFrames(entry.end), options.offsetSamples);

        RipTrackResult result;
        result.track = entry.trackNumber;
        // outcome is reset before each Play so that the previous track's Ended does not end this
        // one at once.
        outcome = Outcome::Running;
        // A track that cannot start gets an error result, and the loop goes on with the next
        // track.
        if (!player.Play()) {
            const std::string why = mode == pmDigital ? DigitalError(player) : std::string();
            result.error = "track " + std::to_string(entry.trackNumber) + " could not start" +
                           (why.empty() ? std::string() : ": " + why);
            results.push_back(result);
            player.Window().Pump();  // the error notice of the failed start
            continue;
        }
        if (player.DiskWriterEnable)
            result.file = player.DiskWriterFile();
        // The length in milliseconds comes from frames at 75 a second: 22500 frames give 300000
        // ms.
        const std::int64_t total = (AddressToFrames(entry.end) - AddressToFrames(entry.start)) * 1000 / 75;
        std::int32_t lastTime = -1;
        auto lastMove = std::chrono::steady_clock::now();
        while (outcome == Outcome::Running) {
            player.Window().PumpFor(std::chrono::milliseconds(100));
            if (stop && stop->load()) {
                player.Stop();
                result.stopped = true;
                break;
            }
            const std::int32_t time = player.GetTime();
            // Any change of position resets the stall timer; the same position for over
            // kStallLimit stops the play with an error.
            if (time != lastTime) {
                lastTime = time;
                result.playedMs = time;
                lastMove = std::chrono::steady_clock::now();
                if (progress)
                    progress(entry.trackNumber, time, total);
            } else if (std::chrono::steady_clock::now() - lastMove > kStallLimit) {
                player.Stop();
                result.error = "track " + std::to_string(entry.trackNumber) + ": the drive stopped answering";
                break;
            }
        }
        // An ended track reports total out of total as its last progress. Any other exit with no
        // error and no stop is a failure, and its text names the file as incomplete when one was
        // being written.
        if (outcome == Outcome::Ended) {
            result.ok = true;
            if (progress)
                progress(entry.trackNumber, total, total);
        } else if (result.error.empty() && !result.stopped) {
            const std::string why = mode == pmDigital ? DigitalError(player) : std::string();
            result.error = "track " + std::to_string(entry.trackNumber) + ": " +
                           (why.empty() ? std::string("read error") : why) +
                           (result.file.empty() ? std::string() : ", " + result.file + " is incomplete");
        }
        // CD+G data is finished only for tracks that ended; a CD+G failure marks the track failed
        // and prefixes its number to the error.
        if (cdg && result.ok &&
            !cdgRip.FinishTrack(player.CdgBuffer, result.file, result.cdgFile, result.cdg, result.error)) {
            result.ok = false;
            result.error = "track " + std::to_string(entry.trackNumber) + ": " + result.error;
        }
        results.push_back(result);
        player.Delete();
        if (result.stopped)
            break;
    }
    // true means the rip ran; per-track failures are found only in results.
    player.CmStop();
    return true;
}

}  // namespace vantrel::cli
