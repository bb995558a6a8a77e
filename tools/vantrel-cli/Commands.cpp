/*
 * Implements the vantrel-cli commands drives, toc, rip, info, play and ini-get, along with the
 * argument parsing they share. Arguments::Parse splits the command line into plain words and
 * --options, and the kValued set plus the signal options decide which options take the following
 * word as their value. Each command answers --help first, then refuses options outside its own
 * list through Only, and checks every value before it opens a drive. The drive commands open a
 * DriveSession from --drive or --image through OpenDrive; rip and play then run RipTracks under a
 * StopOnSignals guard, so Ctrl-C ends the play through its stop path. Commands return 0, 1 through
 * Fail, 2 for ini-get usage, or 128 plus the signal after an interrupted rip.
 */
#include "Commands.h"

#include <cstdio>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <csignal>
#include <iterator>
#include <signal.h>

#include <algorithm>

#include "cli/CliLookup.h"
#include "cli/SignalArgs.h"
#include "discinfo/CdText.h"
#include "discinfo/MusicBrainz.h"
#include "drive/CdToc.h"
#include "drive/KsCdCommands.h"
#include "session/DiscTitles.h"
#include "session/DriveSession.h"
#include "session/Ripper.h"
#include "support/KsFastIniReader.h"
#include "support/TextCoding.h"
#include "support/TextUtils.h"

namespace vantrel::cli {

namespace {

// Options that take a value; every other --name is a flag.
const std::set<std::string> kValued = {"--image", "--drive-option", "--drive", "--out",     "--track",
                                       "--method", "--read-at-once", "--overlaps", "--compares", "--offset",
                                       "--output", "--device", "--pregaps", "--mode", "--subcode", "--at", "--size",
                                       "--database", "--winamp", "--log"};

// Both values are globals because the handler is a captureless lambda and cannot reach an object;
// RipTracks polls gInterrupted through Flag().
std::atomic<bool> gInterrupted{false};
volatile std::sig_atomic_t gSignal = 0;

// While it lives, Ctrl-C (SIGINT) and SIGTERM stop the play through its normal stop path
// instead of ending the process in the middle of it: a WAV file being written gets the
// header of what it holds. A second signal ends the process at once.
class StopOnSignals {
public:
    StopOnSignals()
    {
        // Cleared on every construction, so a signal caught under an earlier guard does not stop
        // the next play.
        gInterrupted = false;
        gSignal = 0;
        struct sigaction action {};
        // The handler only stores the signal and raises the flag; the stop itself happens in the
        // code that polls the flag.
        action.sa_handler = [](int signal) {
            gSignal = signal;
            gInterrupted = true;
        };
        sigemptyset(&action.sa_mask);
        // SA_RESETHAND puts back the default action after the first delivery, which is why a
        // second Ctrl-C or SIGTERM ends the process at once.
        action.sa_flags = SA_RESETHAND;
        // The handlers in place before are kept one per signal, in kSignals order, and the
        // destructor puts them back.
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &previous_[i]);
    }
    ~StopOnSignals()
    {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    // Copying is deleted because each copy would restore the saved handlers again when destroyed.
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    const std::atomic<bool>* Flag() const { return &gInterrupted; }
    // The signal that asked to stop; 0 when none came.
    int Signal() const { return gSignal; }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM};
    struct sigaction previous_[std::size(kSignals)] {};
};

// Minutes and seconds from milliseconds: 125000 ms gives "02:05". Minutes do not wrap at 60, so
// 3600000 ms gives "60:00".
std::string Clock(std::int64_t ms)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60));
    return text;
}

int Fail(const char* command, const std::string& message)
{
    std::fprintf(stderr, "vantrel-cli %s: %s\n", command, message.c_str());
    return 1;
}

// Uses 75 frames per second and 4500 per minute: 4650 frames give 4650/4500 = 1 minute, 62 % 60 =
// 2 seconds and 4650 % 75 = 0 frames, so "01:02:00".
std::string Msf(std::int64_t frames)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(frames / 4500),
                  static_cast<int>(frames / 75 % 60), static_cast<int>(frames % 75));
    return text;
}

// --drive or --image, opened; the chosen drive's record.
const TKsCdRom* OpenDrive(const char* command, const Arguments& a, DriveSession& session, int& status)
{
    std::string error;
    status = 0;
    // Exactly one of --drive and --image must be given; giving both or neither fails.
    if (a.Has("--drive") == a.Has("--image")) {
        status = Fail(command, "give --drive L or --image FILE");
        return nullptr;
    }
    // The session is opened in both cases; with --drive, Get returns an empty image path.
    if (!session.Open(a.Get("--image"), a.Get("--drive-option"), error)) {
        status = Fail(command, error);
        return nullptr;
    }
    // With --image the drive letter comes from the session; otherwise it is the letter the user
    // gave.
    const std::string letter = a.Has("--image") ? session.ImageLetter() : a.Get("--drive");
    const TKsCdRom* drive = session.FindDrive(letter, error);
    if (!drive)
        status = Fail(command, error);
    return drive;
}

}  // namespace

// Words that do not start with "--" go to words, and a lone "-e" counts as one of them. A valued
// option takes the next word verbatim, even one starting with "--", and fails if there is none. A
// repeated option keeps its last value.
bool Arguments::Parse(int argc, char** argv, std::string& error)
{
    for (int i = 0; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--", 0) != 0) {
            words.push_back(word);
            continue;
        }
        if (kValued.count(word) || IsValuedSignalOption(word)) {
            if (i + 1 >= argc) {
                error = word + " needs a value";
                return false;
            }
            options[word] = argv[++i];
        } else {
            options[word] = "";
        }
    }
    return true;
}

// Returns an empty string both for an absent option and for a flag, so callers use Has to tell
// whether an option was given.
std::string Arguments::Get(const std::string& name) const
{
    const auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
}

// --help is always allowed, and the first unknown option by map order is reported.
bool Arguments::Only(const std::set<std::string>& allowed, std::string& error) const
{
    for (const auto& [name, value] : options)
        if (!allowed.count(name) && name != "--help") {
            error = "unknown option " + name;
            return false;
        }
    return true;
}

int Drives(const Arguments& a)
{
    std::string error;
    if (a.Has("--help")) {
        std::puts("usage: vantrel-cli drives [--image FILE [--drive-option TEXT]]\n"
                  "one line per drive: letter, vendor, product and the ways to reach it");
        return 0;
    }
    // An empty error means Only passed, so the failure came from extra words, and the first of
    // them is named.
    if (!a.Only({"--image", "--drive-option"}, error) || !a.words.empty())
        return Fail("drives", error.empty() ? "unexpected argument " + a.words.front() : error);
    DriveSession session;
    if (!session.Open(a.Get("--image"), a.Get("--drive-option"), error))
        return Fail("drives", error);
    TKsCdRoms& roms = session.System().Roms();
    if (roms.GetCount() == 0)
        std::puts("no CD drives");
    for (int i = 0; i < roms.GetCount(); ++i) {
        const TKsCdRom& d = *roms.GetDrive(i);
        std::string offers;
        // Builds the list of access paths the drive offers, joined with "/", e.g. "MCI/SPTI"; a
        // drive with none prints an empty last column.
        for (const auto& [has, name] : {std::pair{roms.GetMciAvail(i), "MCI"}, std::pair{roms.GetAspiAvail(i), "ASPI"},
                                        std::pair{roms.GetSptiAvail(i), "SPTI"}})
            if (has)
                offers += offers.empty() ? name : std::string("/") + name;
        std::printf("%-3s %-8s %-16s %s\n", d.DriveLetter.c_str(), d.Vendor().c_str(), d.Product().c_str(),
                    offers.c_str());
    }
    return 0;
}

namespace {

// The log's line of the disc's identifiers; none when the table cannot be read.
std::string DiscIdsLine(DriveSession& session, const TKsCdRom& drive)
{
    // Returns an empty string on failure, so the log simply has no Disc line when this is
    // concatenated into it.
    TCdToc toc{};
    if (!ReadTocNormal(session.TransportFor(drive), drive, toc) || TocTrackCount(toc) == 0)
        return "";
    return "Disc: cddb-id " + CddbIdText(ComputeCddbId(toc)) + ", musicbrainz-id " + MusicBrainzDiscId(toc) + "\n";
}

void PrintToc(const TCdToc& toc, const TCddbParams& params)
{
    const int count = TocTrackCount(toc);
    for (int i = 0; i < count; ++i) {
        const TCdTrackEntry& t = toc.tracks[i];
        const std::int64_t start = AddressToFrames(t.start);
        // The length in frames is end minus start, e.g. start 150 and end 22650 give 22500 frames,
        // "05:00:00".
        const std::int64_t length = AddressToFrames(t.end) - start;
        std::string flags = t.dataTrack ? "data" : "audio";
        if (t.preEmphasis)
            flags += " pre";
        if (t.copyPermitted)
            flags += " dcp";
        if (t.fourChannel)
            flags += " 4ch";
        std::printf("%02d  %s  %s  %s\n", t.trackNumber, Msf(start).c_str(), Msf(length).c_str(), flags.c_str());
    }
    std::printf("cddb-id %s\ncdplayer-id %s\nseconds %u\nquery %s\n", CddbIdText(params.CddbId).c_str(),
                CdPlayerIdText(params.CdPlayerId).c_str(), params.TotalSeconds, params.CddbQuery.c_str());
    std::printf("musicbrainz-id %s\nmusicbrainz-submit %s\n", MusicBrainzDiscId(toc).c_str(),
                MusicBrainzSubmitUrl(toc).c_str());
}

// The CD-Text as lines "cdtext TYPE TRACK TEXT": the first block's texts, track 0 the disc.
void PrintCdText(const std::uint8_t* bytes, std::size_t length)
{
    static const std::pair<TCdTextKind, const char*> kKinds[] = {{ctTitle, "title"},       {ctPerformer, "performer"},
                                                                 {ctSongwriter, "songwriter"}, {ctComposer, "composer"},
                                                                 {ctArranger, "arranger"}, {ctMessage, "message"}};
    TCdTextResult result;
    // Skips the 4-byte header of the CD-Text buffer and passes only whole packs, ignoring a
    // partial last pack; a buffer shorter than 4 bytes or with no parsed block prints "cdtext
    // none".
    if (length < 4 || !ParseCdText(bytes + 4, (length - 4) / kCdTextPackSize, result) || result.BlockCount == 0) {
        std::puts("cdtext none");
        return;
    }
    const TCdTextBlock& block = result.Blocks[0];
    // Entry 0 is the disc, and entry n is track FirstTrack + n - 1: with FirstTrack 1 and
    // LastTrack 3, entries 0 to 3 print as tracks 0, 1, 2 and 3. Empty texts are skipped.
    for (const auto& [kind, name] : kKinds)
        for (int entry = 0; entry <= block.LastTrack - block.FirstTrack + 1; ++entry)
            if (const std::string& text = block.Text(kind, entry); !text.empty())
                std::printf("cdtext %s %d %s\n", name, entry == 0 ? 0 : block.FirstTrack + entry - 1,
                            DecodeText(text, block.Coding()).c_str());
}

}  // namespace

int Toc(const Arguments& a)
{
    std::string error;
    if (a.Has("--help")) {
        std::puts("usage: vantrel-cli toc (--drive L | --image FILE [--drive-option TEXT])\n"
                  "       [--pregaps auto|readcdda|readcd|subchannel] [--manual] [--cdtext]\n"
                  "one line per track (number, start, length, flags), then the disc identifiers;\n"
                  "--pregaps finds each track's index 0, --manual builds the table from the sub-channel,\n"
                  "--cdtext prints the disc's CD-Text");
        return 0;
    }
    if (!a.Only({"--image", "--drive-option", "--drive", "--pregaps", "--manual", "--cdtext"}, error))
        return Fail("toc", error);
    // The number each name maps to is stored as the player's PreGapMethod.
    static const std::map<std::string, int> kMethods = {{"auto", 0}, {"readcdda", 1}, {"readcd", 2}, {"subchannel", 3}};
    if (a.Has("--pregaps") && !kMethods.count(a.Get("--pregaps")))
        return Fail("toc", "unknown pre-gap method " + a.Get("--pregaps") + " (auto, readcdda, readcd, subchannel)");
    DriveSession session;
    int status = 0;
    const TKsCdRom* drive = OpenDrive("toc", a, session, status);
    if (!drive)
        return status;
    const std::unique_ptr<TKsCdPlayer> player = MakePlayer(session);
    const int index = player->GetDriveIndex(drive->DriveLetter);
    // Settings are changed before the table is read, so the read below uses the digital path and,
    // with --pregaps, the chosen analysis.
    player->EditDriveSettings(index, [&](TDriveSettings& d) {
        d.PlayMode = pmDigital; // the drive's own commands, not the CD-audio device
        if (a.Has("--pregaps")) {
            d.PreGapMode = 2; // starts stay at index 1; index 0 is recorded
            d.PreGapMethod = kMethods.at(a.Get("--pregaps"));
        }
    });
    TCdToc toc{};
    TCddbParams params;
    const bool read = a.Has("--manual") ? player->GetTocManual(drive->DriveLetter, toc, params)
                                        : player->GetDiscInfo(drive->DriveLetter, toc, params);
    if (!read || TocTrackCount(toc) == 0)
        return Fail("toc", "cannot read the table of contents of " + drive->DriveLetter);
    // With --pregaps, any analysis status other than 3 fails the command, even though the table
    // itself was read.
    if (a.Has("--pregaps") && player->GetLastAnalysisStatus() != 3)
        return Fail("toc", "the pre-gap analysis of " + drive->DriveLetter + " failed");
    PrintToc(toc, params);
    if (a.Has("--pregaps"))
        for (int i = 0; i < TocTrackCount(toc); ++i) {
            const TCdTrackEntry& t = toc.tracks[i];
            // A track whose pre-gap does not start before index 1 prints "-" for index 0.
            const bool gap = AddressToFrames(t.preGapStart) < AddressToFrames(t.start);
            std::printf("track %d index0 %s index1 %s\n", t.trackNumber,
                        gap ? Msf(AddressToFrames(t.preGapStart)).c_str() : "-", Msf(AddressToFrames(t.start)).c_str());
        }
    if (a.Has("--cdtext")) {
        // length receives the number of bytes the read filled, which can be fewer than the buffer.
        std::vector<std::uint8_t> buffer(kCdTextBufferBytes);
        std::size_t length = 0;
        if (player->ReadCdText(drive->DriveLetter, buffer.data(), buffer.size(), length))
            PrintCdText(buffer.data(), length);
        else
            std::puts("cdtext none");
    }
    return 0;
}

int Rip(const Arguments& a)
{
    if (a.Has("--help")) {
        std::puts("usage: vantrel-cli rip (--drive L | --image FILE [--drive-option TEXT]) --out DIR\n"
                  "       [--track N | --all] [--method mmc|mmc-msf|sony|sony-msf|toshiba]\n"
                  "       [--cdg [--subcode rw|raw]]\n"
                  "       [--read-at-once N] [--overlaps N] [--compares N] [--offset SAMPLES] [SIGNAL OPTIONS]\n"
                  "       [--database FILE] [--winamp FILE] [--log FILE]\n"
                  "files are named from the disc's record (database, Winamp database, CD-Text; default\n"
                  "paths from the settings): OUT/ALBUM/TITLE.wav, else OUT/Track NN.wav\n"
                  "--all (or no --track) reads tracks that follow one another as one play and cuts it at\n"
                  "their boundaries; the overlaps are fewer than the sectors read at once, the compares at\n"
                  "most the overlaps\n"
                  "each track's CRC32, AccurateRip v1 and v2 and the read offset are printed after the rip;\n"
                  "--log FILE also writes them with the drive, the settings and each track's status");
        std::fputs(kSignalOptionsUsage, stdout);
        return 0;
    }
    std::string error;
    if (!a.Only(WithSignalOptions({"--image", "--drive-option", "--drive", "--out", "--track", "--all", "--method",
                                   "--read-at-once", "--overlaps", "--compares", "--offset", "--cdg",
                                   "--subcode", "--database", "--winamp", "--log"}),
                error))
        return Fail("rip", error);
    if (!a.Has("--out"))
        return Fail("rip", "give --out DIR");
    // Built before the drive is opened, so the lookup settings are ready when RipTracks names the
    // files.
    const CliLookup lookup = LookupSettingsFromOptions(a.options);
    if (a.Has("--track") && a.Has("--all"))
        return Fail("rip", "give --track N or --all, not both");
    RipOptions options;
    options.outFolder = a.Get("--out");
    options.lookup = &lookup.settings;
    if (!ParseSignalOptions(a.options, options.signal, error))
        return Fail("rip", error);
    static const std::map<std::string, RipMethods> kMethods = {
        {"mmc", RipMMC}, {"mmc-msf", RipMMCMSF}, {"sony", RipSony}, {"sony-msf", RipSonyMSF}, {"toshiba", RipToshiba}};
    if (a.Has("--method")) {
        const auto found = kMethods.find(a.Get("--method"));
        if (found == kMethods.end())
            return Fail("rip", "unknown method " + a.Get("--method") + " (mmc, mmc-msf, sony, sony-msf, toshiba)");
        options.method = found->second;
    }
    // --cdg: a .cdg file beside each WAV; --subcode: how the drive reads the packs.
    static const std::map<std::string, SubCodeModes> kSubCodes = {{"rw", SubCodeRW}, {"raw", SubCodeRAW}};
    if (a.Has("--subcode")) {
        const auto found = kSubCodes.find(a.Get("--subcode"));
        if (found == kSubCodes.end())
            return Fail("rip", "unknown sub-code mode " + a.Get("--subcode") + " (rw, raw)");
        // A valid --subcode is still refused without --cdg, since it only controls how CD+G packs
        // are read.
        if (!a.Has("--cdg"))
            return Fail("rip", "--subcode goes with --cdg");
        options.subCode = found->second;
    }
    options.cdg = a.Has("--cdg");
    // The packs keep to the disc's sectors; audio played faster, slower or backwards would
    // no longer line up with them.
    if (options.cdg && (options.signal.speed != 0 || options.signal.reverse))
        return Fail("rip", "--cdg needs the audio at normal speed and forwards (no --speed or --reverse)");
    // --offset must be within -100000 to 100000; the other numbers must be 0 to 99. --track 0
    // passes this check and is refused just below.
    const std::pair<const char*, int*> numbers[] = {{"--track", &options.track},
                                                    {"--read-at-once", &options.readAtOnce},
                                                    {"--overlaps", &options.overlaps},
                                                    {"--compares", &options.compares},
                                                    {"--offset", &options.offsetSamples}};
    for (const auto& [name, target] : numbers) {
        if (!a.Has(name))
            continue;
        const auto value = ParseDecimal(a.Get(name));
        const bool offset = std::string(name) == "--offset";
        if (!value || *value < (offset ? -100000 : 0) || *value > (offset ? 100000 : 99))
            return Fail("rip", std::string("bad value for ") + name + ": " + a.Get(name));
        *target = static_cast<int>(*value);
    }
    // A track of 0 stands for the whole disc (see the log's settings line), so an explicit --track
    // 0 is refused rather than silently reading everything.
    if (a.Has("--track") && options.track < 1)
        return Fail("rip", "tracks are numbered from 1");

    DriveSession session;
    int status = 0;
    const TKsCdRom* drive = OpenDrive("rip", a, session, status);
    if (!drive)
        return status;
    std::vector<RipTrackResult> results;
    // Progress is drawn only on a terminal, because its carriage returns would clutter a
    // redirected output.
    const bool terminal = ::isatty(STDOUT_FILENO);
    // The guard lives to the end of Rip, so signals stay caught while the report and the log are
    // written.
    const StopOnSignals signals;
    const bool ripped = RipTracks(
        session, *drive, options, results, error,
        [&](int track, std::int64_t done, std::int64_t total) {
            // Progress is capped at 100; for example done 150 of 600 gives 25%, and a total of 0
            // shows 100%.
            const int percent = total > 0 ? static_cast<int>(std::min<std::int64_t>(100, done * 100 / total)) : 100;
            if (terminal) {
                std::printf("\rtrack %02d  %3d%%", track, percent);
                std::fflush(stdout);
            }
        },
        signals.Flag());
    if (!ripped)
        return Fail("rip", error);
    int good = 0, unresolved = 0;
    char offset[16];
    // Always signed, e.g. "+6" or "-30", for both the screen and the log.
    std::snprintf(offset, sizeof offset, "%+d", options.offsetSamples);
    std::string log;
    const auto logLine = [&log](const std::string& line) { log += line + "\n"; };
    for (const RipTrackResult& r : results) {
        // Returns to the start of the line so the report overwrites the last progress line.
        if (terminal)
            std::printf("\r");
        char number[8];
        std::snprintf(number, sizeof number, "%02d", r.track);
        std::string status;
        if (r.ok) {
            ++good;
            status = "done";
            std::printf("track %s  done  %s\n", number, r.file.c_str());
            if (!r.cdgFile.empty())
                std::printf("track %s  cdg   %s%s\n", number, r.cdgFile.c_str(), CdgReportNote(r.cdg).c_str());
        } else if (r.stopped) {
            status = "stopped at " + Clock(r.playedMs);
            std::printf("track %s  STOPPED at %s  %s\n", number, Clock(r.playedMs).c_str(), r.file.c_str());
        } else {
            status = "failed: " + r.error;
            std::printf("track %s  FAILED\n", number);
        }
        std::string sums;
        if (r.checked) {
            char text[128];
            std::snprintf(text, sizeof text, "crc32 %08X  accuraterip v1 %08X  v2 %08X  offset %s",
                          r.checksums.crc32, r.checksums.accurateRipV1, r.checksums.accurateRipV2, offset);
            sums = text;
            std::printf("track %s  %s\n", number, text);
        }
        logLine("Track " + std::string(number) + "  " + status + (r.file.empty() ? "" : "  " + r.file));
        if (!sums.empty())
            logLine("  " + sums);
        for (const std::int64_t spot : r.unresolved) {
            ++unresolved;
            // The sample position becomes a clock at 44100 samples per second: sample 2646000 is
            // 60000 ms, "01:00".
            const std::string where = Clock(spot * 1000 / 44100) + " (sample " + std::to_string(spot) + ")";
            std::printf("track %s  UNRESOLVED at %s: samples may be lost or repeated there\n", number, where.c_str());
            logLine("  unresolved at " + where + ": the audio could not be lined up for certain");
        }
    }
    std::printf("%d of %zu tracks ripped to %s\n", good, results.size(), options.outFolder.c_str());
    if (options.cdg) {
        int adjusted = 0, tails = 0;
        for (const RipTrackResult& r : results)
            if (!r.cdgFile.empty()) {
                // Each bool adds 0 or 1, so every file counts at most once however it was
                // adjusted.
                adjusted += r.cdg.Padded() > 0 || r.cdg.Cut() > 0;
                tails += r.cdg.tailLost;
            }
        std::printf("CD+G files: %d padded or cut to length, %d without their last 7 packs\n", adjusted, tails);
    }
    if (a.Has("--log")) {
        // The method index is taken modulo 5 so it always falls inside this five-name table.
        static const char* const kMethodNames[] = {"mmc", "mmc-msf", "sony", "sony-msf", "toshiba"};
        const std::string head =
            "Vantrel CD Player rip log\n"
            "Drive: " +
            drive->DriveLetter + " " + drive->Vendor() + " " + drive->Product() + " " + drive->Revision() +
            (a.Has("--drive-option") ? " (emulated: " + a.Get("--drive-option") + ")" : "") + "\n" +
            "Read method: " + kMethodNames[static_cast<int>(options.method) % 5] + "\n" + DiscIdsLine(session, *drive) +
            "Settings: read at once " + std::to_string(options.readAtOnce) + ", overlaps " +
            std::to_string(options.overlaps) + ", compares " + std::to_string(options.compares) + ", offset " + offset +
            " samples, " +
            (options.track == 0 ? "adjacent tracks read as one play" : "track " + std::to_string(options.track)) + "\n";
        // The header is added only now, in front of the track lines, and it reads the disc
        // identifiers from the drive again at this point.
        log = head + log + "Result: " + std::to_string(good) + " of " + std::to_string(results.size()) +
              " tracks ripped, " + std::to_string(unresolved) + " unresolved spots\n";
        std::ofstream file(a.Get("--log"), std::ios::binary | std::ios::trunc);
        file << log;
        file.close();
        // Checking after close also catches a failure to flush the buffered text to the file.
        if (!file)
            return Fail("rip", "cannot write the log " + a.Get("--log"));
    }
    // An interruption takes priority over failed tracks and unresolved spots; for example SIGINT
    // (2) gives status 130.
    if (signals.Signal() != 0) {
        const auto cut = std::find_if(results.begin(), results.end(), [](const RipTrackResult& r) { return r.stopped; });
        Fail("rip", cut == results.end() ? std::string("interrupted")
                                         : "interrupted: track " + std::to_string(cut->track) + " cut short at " +
                                               Clock(cut->playedMs) + ", " + cut->file + " holds what was read");
        return 128 + signals.Signal();  // the shell's status for a command ended by that signal
    }
    // Only the first failed track's error becomes the message; the others were printed above.
    for (const RipTrackResult& r : results)
        if (!r.ok)
            return Fail("rip", r.error);
    // Unresolved spots still end with status 1, even though every file was written.
    if (unresolved > 0)
        return Fail("rip", std::to_string(unresolved) +
                               " unresolved spots: the audio there could not be lined up for certain (see the UNRESOLVED lines)");
    return 0;
}

int Info(const Arguments& a)
{
    if (a.Has("--help")) {
        std::puts("usage: vantrel-cli info (--drive L | --image FILE [--drive-option TEXT]) [--database FILE]\n"
                  "       [--winamp FILE]\n"
                  "looks the disc up as the player does (the database file, the Winamp database, then the\n"
                  "disc's CD-Text; paths and CD-Text settings from the settings file) and prints what it\n"
                  "found: source, identifiers, album, genre, year, then one line per track");
        return 0;
    }
    std::string error;
    if (!a.Only({"--image", "--drive-option", "--drive", "--database", "--winamp"}, error) || !a.words.empty())
        return Fail("info", error.empty() ? "unexpected argument " + a.words.front() : error);
    const CliLookup lookup = LookupSettingsFromOptions(a.options);
    DriveSession session;
    int status = 0;
    const TKsCdRom* drive = OpenDrive("info", a, session, status);
    if (!drive)
        return status;
    const std::unique_ptr<TKsCdPlayer> player = MakePlayer(session);
    player->EditDriveSettings(player->GetDriveIndex(drive->DriveLetter),
                              [](TDriveSettings& d) { d.PlayMode = pmDigital; });
    TDiscTitles titles;
    TCddbParams params;
    TCdToc toc{};
    if (!LookUpDrive(*player, drive->DriveLetter, lookup.settings, titles, params, &toc))
        return Fail("info", "cannot read the table of contents of " + drive->DriveLetter);
    // A failed save is only a warning; the information found is still printed.
    if (titles.saveTried && !titles.saved)
        std::fprintf(stderr, "vantrel-cli info: could not save the record into %s%s%s\n", titles.saveFile.c_str(),
                     titles.saveError.empty() ? "" : ": ", titles.saveError.c_str());
    if (titles.source == TDiscSource::None)
        return Fail("info", "no information on disc " + CddbIdText(params.CddbId) + " in " +
                                (lookup.settings.database.empty() ? "(no database)" : lookup.settings.database) +
                                ", the Winamp database or CD-Text");
    // The album and track texts come as UTF-8; the record's other fields keep the source's bytes.
    const auto show = [&titles](const std::string& text) { return DecodeText(text, titles.coding); };
    std::printf("source %s\ncddb-id %s\ncdplayer-id %s\nmusicbrainz-id %s\n", SourceName(titles.source),
                CddbIdText(params.CddbId).c_str(), CdPlayerIdText(params.CdPlayerId).c_str(),
                MusicBrainzDiscId(toc).c_str());
    std::printf("artist %s\ntitle %s\ngenre %s\nyear %s\n", titles.albumArtist.c_str(), titles.albumTitle.c_str(),
                show(titles.record.Genre).c_str(), show(titles.record.Year).c_str());
    for (std::size_t i = 0; i < titles.trackTitles.size(); ++i) {
        const std::string& artist = titles.trackArtists[i];
        // A track artist is shown only when it is present and differs from the album artist.
        std::printf("%02zu %s%s\n", i + 1, titles.trackTitles[i].c_str(),
                    artist.empty() || artist == titles.albumArtist ? "" : (" / " + artist).c_str());
    }
    if (titles.saved)
        std::printf("saved to %s\n", titles.saveFile.c_str());
    return 0;
}

int Play(const Arguments& a)
{
    if (a.Has("--help")) {
        std::puts("usage: vantrel-cli play (--drive L | --image FILE [--drive-option TEXT]) [--track N]\n"
                  "       [--mode mci|analog|digital] [--output alsa|pulse|jack] [--device NAME] [SIGNAL OPTIONS]\n"
                  "plays the track (or the whole disc in list order) through the player's digital path;\n"
                  "NAME is a sound device of the output: an ALSA PCM (default, pulse, hw:0,0, ...), a\n"
                  "PulseAudio sink by name or description, or an ASIO-shaped driver (JACK); Ctrl-C stops");
        std::fputs(kSignalOptionsUsage, stdout);
        return 0;
    }
    std::string error;
    if (!a.Only(WithSignalOptions({"--image", "--drive-option", "--drive", "--track", "--output", "--device", "--mode"}),
                error))
        return Fail("play", error);
    static const std::map<std::string, PlayModes> kModes = {{"mci", pmMci}, {"analog", pmAnalog}, {"digital", pmDigital}};
    // The output is passed on as an index: 0 ALSA, 1 PulseAudio, 2 JACK.
    static const std::map<std::string, int> kOutputs = {{"alsa", 0}, {"pulse", 1}, {"jack", 2}};
    RipOptions options;
    if (a.Has("--output")) {
        const auto found = kOutputs.find(a.Get("--output"));
        if (found == kOutputs.end())
            return Fail("play", "unknown output " + a.Get("--output") + " (alsa, pulse, jack)");
        options.outputKind = found->second;
    }
    if (a.Has("--mode")) {
        const auto found = kModes.find(a.Get("--mode"));
        if (found == kModes.end())
            return Fail("play", "unknown mode " + a.Get("--mode") + " (mci, analog, digital)");
        options.mode = found->second;
    }
    if (!ParseSignalOptions(a.options, options.signal, error))
        return Fail("play", error);
    // The signal options are checked against the chosen play mode before any drive is opened.
    if (const std::string unfit = SignalOptionsUnfit(options.signal, options.mode); !unfit.empty())
        return Fail("play", unfit);
    if (a.Has("--track")) {
        const auto track = ParseDecimal(a.Get("--track"));
        if (!track || *track < 1 || *track > 99)
            return Fail("play", "bad value for --track: " + a.Get("--track"));
        options.track = static_cast<int>(*track);
    }
    // A device matches by its PCM name or its display name; if several match, the last one wins,
    // and -1 means none matched.
    if (a.Has("--device")) {
        const std::string wanted = a.Get("--device");
        options.soundDevice = -1;
        for (const SoundDevice& d : SoundDevices(options.outputKind))
            if (d.pcm == wanted || d.name == wanted)
                options.soundDevice = d.index;
        if (options.soundDevice < 0)
            return Fail("play", "no sound device " + wanted);
    }
    DriveSession session;
    int status = 0;
    const TKsCdRom* drive = OpenDrive("play", a, session, status);
    if (!drive)
        return status;
    std::vector<RipTrackResult> results;
    bool played = false;
    {
        const StopOnSignals signals;
        played = RipTracks(
            session, *drive, options, results, error,
            [](int track, std::int64_t done, std::int64_t total) {
                std::printf("\rtrack %02d  %s / %s", track, Clock(done).c_str(), Clock(total).c_str());
                std::fflush(stdout);
            },
            signals.Flag());
    }
    // Ends the progress line, whichever way the play ended.
    std::printf("\n");
    if (!played)
        return Fail("play", error);
    // A play stopped by a signal counts as a normal end and returns 0.
    for (const RipTrackResult& r : results) {
        if (r.stopped) {
            std::printf("stopped\n");
            return 0;
        }
        if (!r.ok)
            return Fail("play", r.error + (a.Has("--device") ? " (device " + a.Get("--device") + ")" : ""));
    }
    return 0;
}

int IniGet(const Arguments& a)
{
    // A wrong number of words prints the usage with status 2; --help prints it with status 0.
    if (a.Has("--help") || a.words.size() != 3) {
        std::puts("usage: vantrel-cli ini-get FILE SECTION KEY");
        return a.Has("--help") ? 0 : 2;
    }
    TKsFastIniReader reader(a.words[0]);
    if (!reader.OpenSection(a.words[1]))
        return Fail("ini-get", "no section [" + a.words[1] + "] in " + a.words[0]);
    // A default that starts with a control byte lets an absent key be told apart from a key whose
    // value is empty.
    static const char kAbsent[] = "\x01" "absent";
    const std::string value = reader.ReadString(a.words[2], kAbsent);
    if (value == kAbsent)
        return Fail("ini-get", "no key " + a.words[2] + " in [" + a.words[1] + "]");
    std::puts(value.c_str());
    return 0;
}

}  // namespace vantrel::cli
