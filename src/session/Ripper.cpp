/*
 * Rips or plays a drive's audio tracks through a player built for the call, and lists the sound
 * devices of an output kind. RipTracks sets the drive's play mode, reading options and output,
 * then groups the wanted tracks into plays: runs of neighbouring tracks when MayJoinPlays allows,
 * each run cut into one file per track. It plays each run while pumping the player's window; the
 * end and error callbacks set the outcome, and the polled position drives progress and a stall
 * limit. A FileFigures tap gathers each written file's figures, from which one RipTrackResult per
 * track is built.
 */
#include "session/Ripper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "session/DiscTitles.h"
#include "session/PlayRules.h"
#include "session/RipChecks.h"

#include "drive/KsCdCommands.h"
#include "drive/TrackInfo.h"
#include "engine/AnalogCdPlayer.h"
#include "engine/CdAudio.h"
#include "engine/DigitalEngine.h"
#include "engine/KsCdPlayer.h"
#include "engine/ScsiDriveServices.h"
#include "engine/WavFileName.h"
#include "output/AsioOut.h"
#include "output/DirectSoundOut.h"
#include "output/WaveOut.h"

namespace vantrel {

namespace {

constexpr auto kStallLimit = std::chrono::seconds(60);  // no position for this long: give up

// The digital engine's error text, or empty when the player's digital engine is not a
// TDigitalEngine.
std::string DigitalError(TKsCdPlayer& player)
{
    auto* digital = dynamic_cast<TDigitalEngine*>(player.GetEngines().digital.get());
    return digital ? digital->Player().GetErrorText() : std::string();
}

// The digital engine's unresolved spots, in the sample units the track addresses are turned into
// below. Empty without a TDigitalEngine.
std::vector<std::int64_t> DigitalSpots(TKsCdPlayer& player)
{
    auto* digital = dynamic_cast<TDigitalEngine*>(player.GetEngines().digital.get());
    return digital ? digital->Player().GetUnresolvedSpots() : std::vector<std::int64_t>();
}

// Each file of a play and the figures of its audio, taken on the play's thread as the file
// is written, read once the play has ended.
class FileFigures final : public TDiskTap {
public:
    struct File {
        std::string path;
        TrackChecksummer sums;
    };
    void Begun(std::size_t file, const std::string& path) override
    {
        // The vector grows to reach the file's index, so a file may begin before lower ones; any
        // gaps stay empty.
        std::scoped_lock lock(mutex_);
        if (files_.size() <= file)
            files_.resize(file + 1);
        files_[file].path = path;
    }
    void Written(std::size_t file, const std::uint8_t* data, std::size_t bytes) override
    {
        std::scoped_lock lock(mutex_);
        // Data for a file that was never begun is dropped.
        if (file < files_.size())
            files_[file].sums.Add(data, bytes);
    }
    std::vector<File> Files() const
    {
        std::scoped_lock lock(mutex_);
        // A copy, so the caller reads it without holding the lock.
        return files_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<File> files_;
};


}  // namespace

std::vector<SoundDevice> SoundDevices(int outputKind)
{
    std::vector<SoundDevice> devices;
    // Kind 1 lists DirectSound devices, kind 2 ASIO devices, and any other kind waveOut devices.
    // The last value is DeviceSink, the name again for ASIO, or DevicePcm; the first and last
    // kinds select each device before reading it.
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
    // listDrives has the new player enumerate the CD drives at once.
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
    // Every audio track is a row, as the track list makes them (no minimum length: a rip
    // takes the whole disc); the files are named from the disc's record, looked up below.
    TRowRules rules;
    rules.trackMin = 0;
    // Fails early when no audio track matches. options.track 0 takes every audio track, any other
    // number only that one.
    if (!std::any_of(toc.tracks, toc.tracks + TocTrackCount(toc), [&](const TCdTrackEntry& entry) {
            return !entry.dataTrack && (options.track == 0 || options.track == entry.trackNumber);
        })) {
        error = options.track ? "no audio track " + std::to_string(options.track) : "no audio tracks";
        return false;
    }

    // Being declared first, it is destroyed after the player.
    CdgRip cdgRip;  // before the player, whose OnCdgRead refers to it
    const std::unique_ptr<TKsCdPlayer> owned = MakePlayer(session);
    TKsCdPlayer& player = *owned;
    const int index = player.GetDriveIndex(drive.DriveLetter);
    // With an output folder the mode is always digital; without one, the caller's mode plays the
    // tracks with no files.
    const PlayModes mode = options.outFolder.empty() ? options.mode : pmDigital;
    TDriveSettings settings = player.GetDriveSettings(index);
    settings.PlayMode = mode;
    settings.RipMethod = options.method;
    settings.ReadAtOnce = static_cast<std::uint8_t>(options.readAtOnce);
    settings.Overlaps = static_cast<std::uint8_t>(options.overlaps);
    settings.Compares = static_cast<std::uint8_t>(options.compares);
    settings.OffsetSamples = options.offsetSamples;
    settings.Gain = 100;
    player.SetDriveSettings(index, settings);
    // The settings are read back, since the player may not keep a mode the drive cannot play or a
    // read-at-once, overlaps and compares combination it rejects. Any difference ends the rip.
    const TDriveSettings held = player.GetDriveSettings(index);
    if (held.PlayMode != mode) {
        error = drive.DriveLetter + " cannot be played that way";
        return false;
    }
    if (held.ReadAtOnce != options.readAtOnce || held.Overlaps != options.overlaps ||
        held.Compares != options.compares) {
        error = "overlaps must be below read-at-once and compares not above overlaps";
        return false;
    }
    // Only the MCI mode opens the CD-audio device here.
    if (mode == pmMci && !player.Open(index)) {
        error = "cannot open the CD-audio device of " + drive.DriveLetter;
        return false;
    }
    player.DiskWriterEnable = !options.outFolder.empty();
    player.DiskWriterRootDir = options.outFolder;
    TOutputSettings output = player.GetOutputSettings();
    output.OutputMode = static_cast<std::uint8_t>(options.outputKind);
    output.AsioChShift = options.asioChannelShift;
    // The device index goes to the field of the chosen output kind: 1 DirectSound, 2 ASIO,
    // otherwise waveOut.
    const auto device = static_cast<std::uint32_t>(options.soundDevice);
    if (options.outputKind == 1)
        output.DxDevIndex = device;
    else if (options.outputKind == 2)
        output.AsioDevIndex = device;
    else
        output.WaveDevIndex = device;
    player.SetOutputSettings(output);
    if (!ApplySignalOptions(player, index, options.signal, error))
        return false;

    enum class Outcome { Running, Ended, Failed };
    Outcome outcome = Outcome::Running;
    // The callbacks only set outcome. They run while the window is pumped, and the play loop below
    // watches outcome.
    player.OnPlayEnd = [&](TKsCdPlayer&) { outcome = Outcome::Ended; };
    player.OnPlayError = [&](TKsCdPlayer&) { outcome = Outcome::Failed; };
    // CD+G is written only when the disk writer is on.
    const bool cdg = options.cdg && player.DiskWriterEnable;
    if (cdg) {
        if (!cdgRip.Setup(player, index, session.TransportFor(drive), drive, options.subCode, error))
            return false;
        player.OnCdgRead = [&](TKsCdPlayer&, TCdgBuffer& buffer) { cdgRip.Take(buffer); };
    }
    TDiscTitles titles;
    TCddbParams params;
    if (options.lookup)
        LookUpDrive(player, drive.DriveLetter, *options.lookup, titles, params);
    player.Loaded();
    const std::vector<TTrackInfo> rows = BuildTrackRows(drive.DriveLetter, toc, params, titles, rules);
    // The disc's first and last audio tracks, which the AccurateRip sums treat apart.
    const int firstAudio = 0, lastAudio = static_cast<int>(rows.size()) - 1;
    std::vector<int> wanted;
    for (int r = 0; r <= lastAudio; ++r)
        if (options.track == 0 || options.track == rows[static_cast<std::size_t>(r)].TrackNumber)
            wanted.push_back(r);

    // Tracks that follow one another on the disc are read as one continuous play and cut at
    // their boundaries, as the windows' disk writer does with rows in list order.
    TJoinConditions join;
    join.diskWriter = player.DiskWriterEnable;
    join.listOrder = options.track == 0;
    join.mode = mode;
    join.speed = options.signal.speed;
    join.reverse = options.signal.reverse;
    join.cdgPerTrack = cdg;
    const bool joined = MayJoinPlays(join);
    std::vector<std::vector<int>> plays;
    for (std::size_t w = 0; w < wanted.size();) {
        // A play goes on to the next row only within the disc and not past the last wanted row. w
        // then skips the rows the play took; without joining, each wanted row is a play of its
        // own.
        const auto next = [&](int r) { return r + 1 <= lastAudio && r + 1 <= wanted.back() ? r + 1 : -1; };
        const auto rowAt = [&](int r) { return &rows[static_cast<std::size_t>(r)]; };
        plays.push_back(joined ? JoinedRun(wanted[w], next, rowAt) : std::vector<int>{wanted[w]});
        w += plays.back().size();
    }

    for (const std::vector<int>& play : plays) {
        if (stop && stop->load())
            break;  // asked to stop before this track began: there is nothing of it to report
        // A play of several rows is cut into one file per row; a single row is given an empty cut
        // list.
        const bool cut = play.size() > 1;
        std::vector<TTrackInfo> tracks;
        for (const int r : play)
            tracks.push_back(rows[static_cast<std::size_t>(r)]);
        TJoinedPlay joinedPlay(tracks);
        // The one track the player plays, spanning all of the play's rows.
        TTrackInfo& track = joinedPlay.Track();
        // The files are cut at the track boundaries and their figures taken as they are written.
        FileFigures figures;
        player.SetDiskWriterTracks(cut ? tracks : std::vector<TTrackInfo>{}, &figures);
        player.SetCurrentTrack(&track);
        // The CD+G reading is given the play's frames, the offset, and whether the play ends on
        // the disc's last audio track.
        if (cdg)
            cdgRip.BeginTrack(AddressToFrames(track.StartAddress), AddressToFrames(track.EndAddress),
                              options.offsetSamples, play.back() == lastAudio);

        RipTrackResult result;
        result.track = track.TrackNumber;
        // Reset before each play, because the previous play's callbacks left it Ended or Failed.
        outcome = Outcome::Running;
        // A play that cannot start reports each of its rows as failed, with the digital engine's
        // reason when there is one. The next play is then tried.
        if (!player.Play()) {
            const std::string why = mode == pmDigital ? DigitalError(player) : std::string();
            for (const TTrackInfo& part : joinedPlay.Parts()) {
                result.track = part.TrackNumber;
                result.error = "track " + std::to_string(result.track) + " could not start" +
                               (why.empty() ? std::string() : ": " + why);
                results.push_back(result);
            }
            player.Window().Pump();  // the error notice of the failed start
            continue;
        }
        if (player.DiskWriterEnable)
            result.file = player.DiskWriterFile();
        std::int32_t lastTime = -1;
        std::int64_t playedMs = 0;
        auto lastMove = std::chrono::steady_clock::now();
        while (outcome == Outcome::Running) {
            // Each round pumps the window for 100 ms, and the end and error callbacks arrive
            // during that pumping.
            player.Window().PumpFor(std::chrono::milliseconds(100));
            // A stop request stops the player and marks the result as stopped rather than failed.
            if (stop && stop->load() && outcome == Outcome::Running) {
                player.Stop();
                result.stopped = true;
                break;
            }
            const std::int32_t time = player.GetTime();
            if (time != lastTime) {
                lastTime = time;
                playedMs = time;
                lastMove = std::chrono::steady_clock::now();
                if (progress) {
                    // Progress is reported per row: the part holding the position, the time within
                    // that part, and the part's length.
                    const std::size_t k = joinedPlay.PartAt(time);
                    progress(joinedPlay.Part(k).TrackNumber, joinedPlay.InPart(k, time), joinedPlay.PartLengthMs(k));
                }
            } else if (std::chrono::steady_clock::now() - lastMove > kStallLimit) {
                player.Stop();
                result.error = "the drive stopped answering";
                break;
            }
        }
        if (outcome == Outcome::Ended) {
            result.ok = true;
            const std::size_t tail = joinedPlay.Count() - 1;
            // The played time is taken as the end of the last part, since the last polled position
            // may fall short of it.
            playedMs = joinedPlay.PartStartMs(tail) + joinedPlay.PartLengthMs(tail);
            if (progress)
                progress(joinedPlay.Part(tail).TrackNumber, joinedPlay.PartLengthMs(tail), joinedPlay.PartLengthMs(tail));
        } else if (result.error.empty() && !result.stopped) {
            const std::string why = mode == pmDigital ? DigitalError(player) : std::string();
            result.error = why.empty() ? std::string("read error") : why;
        }
        // The output is closed before the end is told and a stop waits for it: the figures
        // are complete.
        const std::vector<std::int64_t> spots = mode == pmDigital ? DigitalSpots(player) : std::vector<std::int64_t>{};
        const std::vector<FileFigures::File> files = figures.Files();
        // One result per row of the play, each a copy of the play's result adjusted below.
        for (std::size_t k = 0; k < play.size(); ++k) {
            const int i = play[k];
            const TTrackInfo& part = joinedPlay.Part(k);
            RipTrackResult r = result;
            r.track = part.TrackNumber;
            // With a cut, a row's played time is the position within it, held between 0 and the
            // row's length.
            r.playedMs = cut ? std::clamp<std::int64_t>(joinedPlay.InPart(k, playedMs), 0, joinedPlay.PartLengthMs(k))
                             : playedMs;
            // The row's span in samples. Spots inside it are recorded relative to the row's start.
            const std::int64_t first = AddressToFrames(part.StartAddress) * kFrameSamples;
            const std::int64_t last = AddressToFrames(part.EndAddress) * kFrameSamples;
            for (const std::int64_t spot : spots)
                if (spot >= first && spot < last)
                    r.unresolved.push_back(spot - first);
            if (cut) {
                if (k >= files.size())
                    break;  // the play ended before this track
                r.file = files[k].path;
                // A file the play went on from is whole; the last one is as the play ended,
                // and a play that ended well must have filled it too.
                const bool whole = files[k].sums.Bytes() == static_cast<std::uint64_t>(last - first) * 4;
                // A whole row followed by another file was played through, so it counts as ripped
                // even if the play later failed or stopped. A short last file of a play that ended
                // well is a failure, reported as a negative count: 3996 bytes of a 1000-sample row
                // give -1 samples.
                if (k + 1 < files.size() && whole) {
                    r.ok = true;
                    r.stopped = false;
                    r.error.clear();
                } else if (r.ok && !whole) {
                    r.ok = false;
                    r.error = "the play ended " + std::to_string(static_cast<std::int64_t>(files[k].sums.Bytes() / 4) - (last - first)) +
                              " samples from the track's end";
                }
            }
            // Checksums only for a row that ended well and has a file. The disc's first and last
            // audio rows leave out their edges, as Finish does.
            if (r.ok && player.DiskWriterEnable && k < files.size()) {
                r.checksums = files[k].sums.Finish(i == firstAudio, i == lastAudio);
                r.checked = true;
            }
            // A failure's text gains the track number and, when there is a file, notes that the
            // file is incomplete; a stop gets no text.
            if (!r.ok && !r.stopped && !r.error.empty())
                r.error = "track " + std::to_string(r.track) + ": " + r.error +
                          (r.file.empty() ? std::string() : ", " + r.file + " is incomplete");
            // The CD+G file is finished only for a row that ripped well, and failing it fails the
            // row.
            if (cdg && r.ok && !cdgRip.FinishTrack(player.CdgBuffer, r.file, r.cdgFile, r.cdg, r.error)) {
                r.ok = false;
                r.error = "track " + std::to_string(r.track) + ": " + r.error;
            }
            results.push_back(r);
            if (!r.ok)
                break;  // where the play stopped or failed
        }
        player.Delete();
        // A stop ends all later plays too, and no results are reported for them.
        if (result.stopped)
            break;
    }
    player.CmStop();
    return true;
}

}  // namespace vantrel
