// Plays tracks the way the player does it: the player component's digital path over the
// drive system of a session, one track after another, waiting for each play's end on the
// component's own window. Ripping is such a play with the disk writer on.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/CdgFile.h"
#include "session/RipChecks.h"
#include "session/DriveSession.h"
#include "session/SignalOptions.h"
#include "discinfo/DiscLookup.h"
#include "drive/ReadModes.h"
#include "engine/KsCdPlayer.h"
#include "engine/PlayerTypes.h"

namespace vantrel {

// The player component over the session's drive system with every engine: the drive
// list and commands, the CD-audio devices, the analog and the digital engine. Without
// listDrives the caller sets the access rules first and calls GetCdDrives itself.
std::unique_ptr<TKsCdPlayer> MakePlayer(DriveSession& session, bool listDrives = true);

struct RipOptions {
    std::string outFolder;  // empty: play through the sound device instead of writing files
    int soundDevice = 0;    // the sound device's index when playing
    int outputKind = 0;     // 0 ALSA, 1 PulseAudio, 2 the ASIO-shaped drivers (JACK)
    int asioChannelShift = 0;  // driver channels left silent before left and right
    int track = 0;          // 0: every audio track
    RipMethods method = RipMMC;
    int readAtOnce = 25, overlaps = 5, compares = 2;
    int offsetSamples = 0;
    PlayModes mode = pmDigital;  // how to play when not ripping
    SignalOptions signal;        // de-emphasis, volume, equalizer, speed, ...
    bool cdg = false;            // ripping: also each track's CD+G packs, beside its WAV
    SubCodeModes subCode = SubCodeNo;  // with cdg: SubCodeRW or SubCodeRAW; SubCodeNo picks
    // Where the disc's titles come from; without it every file is named "Track NN".
    const TLookupSettings* lookup = nullptr;
};

struct RipTrackResult {
    int track = 0;
    std::string file;  // the WAV file written, when ripping
    std::string cdgFile;  // the .cdg file written, with RipOptions::cdg
    CdgTrackReport cdg;
    bool ok = false;
    bool stopped = false;  // ended by the stop flag
    std::int64_t playedMs = 0;  // how far it had played when it ended
    std::string error;
    // Where the audio could be lined up at several places that lead on differently (samples
    // from the track's start): the rip may have lost or repeated samples there.
    std::vector<std::int64_t> unresolved;
    TrackChecksums checksums;  // of the WAV file's audio, when checked
    bool checked = false;
};

// Called while a track plays: track number, milliseconds done, milliseconds in all.
using RipProgress = std::function<void(int track, std::int64_t done, std::int64_t total)>;

// With every audio track (track 0) written to files, tracks that follow one another on the
// disc are read as one continuous play and cut at their boundaries, so that they join
// without a lost or doubled sample.
// False with a message when nothing could be played at all (no table of contents, no
// such track, settings the drive refuses); per-track failures are in the results. A set
// stop flag stops the track playing and ends the run.
bool RipTracks(DriveSession& session, const TKsCdRom& drive, const RipOptions& options,
               std::vector<RipTrackResult>& results, std::string& error, const RipProgress& progress = {},
               const std::atomic<bool>* stop = nullptr);

// The sound devices: index, name, ALSA name.
struct SoundDevice {
    int index;
    std::string name, pcm;
};
// The devices of an output kind: ALSA PCMs (pcm = the PCM name), PulseAudio sinks (pcm =
// the sink name, empty for the default sink) or drivers (pcm = the driver's name).
std::vector<SoundDevice> SoundDevices(int outputKind = 0);

}  // namespace vantrel
