/*
 * Reads a disc's table of contents and refines it from its Q sub-channel. GetDiscInfo takes the
 * SCSI table when a path exists and falls back to the CD-audio device's table (ReadTocMci).
 * RunAnalysis runs one analysis on a worker thread while the caller waits in a progress display.
 * AnalyToc rebuilds the table by searching each track's start; AnalyzePregap searches each track's
 * index 0. The worker reports through Notify, which forwards codes to the display and records when
 * a closing one went out. Addresses the worker computes are applied by RunAnalysis after the join.
 */
#include "engine/TocAnalysis.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

#include "engine/KsCdPlayer.h"

namespace vantrel {

namespace {

constexpr int kIndexZeroReads = 100;  // by READ CDDA or READ CD
constexpr int kSubChannelReads = 500; // by READ SUB-CHANNEL, which drives answer less exactly
// Method 3 reads by READ SUB-CHANNEL: it earns the larger budget in GetIndexZeroPos, and
// GetTrackStartPos uses it only.
constexpr int kSubChannelMethod = 3;
// Before an analysis reads, the display gets its moment to come up.
constexpr auto kSettleTime = std::chrono::milliseconds(100);

std::int64_t Frames(TCdAddress address)
{
    return AddressToFrames(address);
}

int Adr(const TQRecord& q)
{
    // ADR is the low nibble of byte 0, the control flags the high one; only ADR 1 frames carry a
    // position the searches use.
    return q[0] & 0x0F;
}

std::uint8_t Control(const TQRecord& q)
{
    return static_cast<std::uint8_t>(q[0] >> 4);
}

// The absolute position a Q reports (bytes 7 to 9).
std::int64_t QFrames(const TQRecord& q)
{
    // The bytes are taken as binary numbers, not BCD: at 75 frames a second, minute 2, second 30,
    // frame 10 gives 9000 + 2250 + 10 = 11260.
    return q[7] * kFramesPerMinute + q[8] * std::int64_t{kFramesPerSecond} + q[9];
}

// A frame whose Q holds no position (ADR 2 or 3 frames carry the catalogue number or
// ISRC): try the next one, else the previous one, never reaching either end of the range.
std::int64_t Nudge(std::int64_t probe, std::int64_t lower, std::int64_t upper)
{
    // Example: range 100 to 200, probe 150 gives 151; probe 199 gives 198; where neither fits, the
    // same frame is asked again.
    if (probe + 1 < upper)
        return probe + 1;
    if (probe - 1 > lower)
        return probe - 1;
    return probe;
}

// Two thirds into the range, then one frame towards the asked position when the drive
// reported another frame than the one asked for (it read a little early or late).
std::int64_t NextProbe(std::int64_t lower, std::int64_t upper, std::int64_t reported, std::int64_t asked)
{
    // Example: range 0 to 300 gives 200; if the drive reported 201 for the 200 asked, the next
    // probe is 199.
    std::int64_t probe = lower + (upper - lower) * 2 / 3;
    if (reported > asked)
        --probe;
    else if (reported < asked)
        ++probe;
    return probe;
}

void SetFlags(TCdTrackEntry& entry, std::uint8_t control)
{
    // Control bits: 0 pre-emphasis, 1 copy permitted, 2 data track, 3 four channels.
    entry.preEmphasis = control & 1;
    entry.copyPermitted = control >> 1 & 1;
    entry.dataTrack = control >> 2 & 1;
    entry.fourChannel = control >> 3 & 1;
}

// The decimal media identity as a number; 0 for anything else.
std::uint64_t DecimalIdentity(std::string text)
{
    // At most 63 characters, trimmed of spaces and tabs at both ends; the rest must parse whole as
    // decimal: " 12345 " gives 12345, while "12a" or an empty text gives 0.
    text.resize(std::min<std::size_t>(text.size(), 63));
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() ? static_cast<std::uint64_t>(value) : 0;
}

// Keeps the tray shut while an analysis reads.
class TTrayLock {
public:
    // Locks at construction and unlocks at destruction, ignoring both results; copying is deleted
    // so exactly one unlock follows each lock.
    TTrayLock(IDriveCommands& commands, int drive, Transport transport)
        : commands_(commands), drive_(drive), transport_(transport)
    {
        commands_.LockTray(drive_, transport_, true);
    }
    ~TTrayLock() { commands_.LockTray(drive_, transport_, false); }
    TTrayLock(const TTrayLock&) = delete;
    TTrayLock& operator=(const TTrayLock&) = delete;

private:
    IDriveCommands& commands_;
    int drive_;
    Transport transport_;
};

} // namespace

// ---------------------------------------------------------------------------------
// Progress

bool TProgressState::Apply(int code, int value)
{
    // Builds the caption as the base caption, "... " and "(step/total)".
    const auto counted = [this] {
        char text[32];
        std::snprintf(text, sizeof text, "(%d/%d)", step, total);
        caption = baseCaption + "... " + text;
    };
    switch (code) {
    case anFailed:
    case anFinished:
    case anCancelled:
        // Closing codes leave the state as it is and only report that the display should close.
        return true;
    case anStep:
        ++step;
        counted();
        barPos = std::min(barPos + 1, barMax);
        break;
    case anTotal:
        // Example: a total of 5 makes step 1 and barMax 6, and moves barPos to 1; with a total of
        // 0 or 1, barPos stays as it was but never above barMax.
        total = value;
        step = 1;
        counted();
        barMax = value + 1;
        if (value > 1)
            barPos = 1;
        barPos = std::min(barPos, barMax);
        break;
    case anReset:
        barMax = 1;
        barPos = 0;
        break;
    case anFill:
        barPos = barMax;
        break;
    case anAdvance:
        barPos = std::min(barPos + 1, barMax);
        break;
    default:
        break;
    }
    return false;
}

void TProgressSink::Prepare(const std::string& caption, const std::string&, const TDlgFont&)
{
    std::scoped_lock lock(mutex_);
    // A fresh state and an open display: the same sink can be prepared again for the next analysis
    // before ShowModal waits on it.
    state_ = TProgressState{};
    state_.baseCaption = state_.caption = caption;
    isClosed_ = false;
}

void TProgressSink::ShowModal()
{
    std::unique_lock lock(mutex_);
    // The predicate also covers a closing code that arrived before the wait began.
    closed_.wait(lock, [this] { return isClosed_; });
}

void TProgressSink::Notify(int code, int value)
{
    bool closes;
    {
        std::scoped_lock lock(mutex_);
        // The closing decision is taken under the lock; the observer then runs with the lock
        // released.
        closes = state_.Apply(code, value);
    }
    if (observer_)
        observer_(code, value);
    // Signalled only after the observer has seen the closing code, so the waiting caller resumes
    // after it.
    if (closes) {
        std::scoped_lock lock(mutex_);
        isClosed_ = true;
        closed_.notify_all();
    }
}

TProgressState TProgressSink::State() const
{
    std::scoped_lock lock(mutex_);
    // A copy taken under the lock, so the caller never reads a state being changed.
    return state_;
}

// ---------------------------------------------------------------------------------
// Searches

TSearchResult GetIndexZeroPos(const TQReader& read, int method, std::int64_t& out, std::int64_t upper,
                              std::int64_t lower, int track, const std::atomic<std::uint8_t>* status)
{
    // Negative lower bounds are clamped to frame 0.
    lower = std::max<std::int64_t>(lower, 0);
    TQRecord q{};
    if (method == 0) {
        // Method 0 picks the first of 1, 2 and 3 that can read the frame at `lower`, and keeps it
        // for the whole search.
        for (const int candidate : {1, 2, 3}) {
            if (read(candidate, lower, q)) {
                method = candidate;
                break;
            }
        }
        if (method == 0)
            return TSearchResult::NotFound;
    } else if (method < 1 || method > 3) {
        return TSearchResult::NotFound;
    }

    // `best` starts at the track's own start, which means no pre-gap.
    std::int64_t best = upper;
    bool found = false;
    std::int64_t probe = lower + (upper - lower) * 2 / 3;
    const int budget = method == kSubChannelMethod ? kSubChannelReads : kIndexZeroReads;
    for (int reads = 0; reads < budget; ++reads) {
        if (status && status->load() == asCancel)
            return TSearchResult::NotFound;
        // A failed read ends the search at once, unlike the retries in GetTrackStartPos; a null
        // `status` makes the search run without cancellation.
        if (!read(method, probe, q))
            return TSearchResult::NotFound; // this track keeps its table values
        if (Adr(q) != 1) {
            probe = Nudge(probe, lower, best);
            continue;
        }
        const std::int64_t u = QFrames(q);
        // A frame of the previous track past index 0 raises the lower bound; an index 0 frame of
        // this track lowers `best`. Both compare the Q track and index bytes as plain numbers.
        if (q[1] == track - 1 && q[2] != 0) {
            lower = std::max(lower, u);
        } else if (q[1] == track && q[2] == 0) {
            found = true;
            best = std::min(best, u);
        }
        probe = NextProbe(lower, best, u, probe);
        // Done once the bounds meet. Example: lower 1000 and best 1001 give 1001 if an index 0
        // frame was seen, else the track's own start.
        if (best - lower <= 1) {
            out = found ? best : upper;
            return TSearchResult::Found;
        }
    }
    // Out of reads: the lowest index 0 frame seen so far counts, if any.
    if (!found)
        return TSearchResult::NotFound;
    out = best;
    return TSearchResult::Found;
}

TSearchResult GetTrackStartPos(const TQReader& read, std::uint8_t& control, std::int64_t& out, std::int64_t upper,
                               std::int64_t lower, int track, const std::atomic<std::uint8_t>& status)
{
    lower = std::max<std::int64_t>(lower, 0);
    // The first probe bisects; later ones go two thirds in through NextProbe.
    std::int64_t probe = (lower + upper) / 2;
    bool found = false;
    TQRecord q{};
    for (int attempts = 0; attempts < kSubChannelReads; ++attempts) {
        if (status.load() == asCancel)
            return TSearchResult::NotFound;
        // A drive that never answers ends after the whole budget with NotFound.
        if (!read(kSubChannelMethod, probe, q))
            continue; // the attempt is used up; the same frame is asked again
        if (Adr(q) != 1) {
            probe = Nudge(probe, lower, upper);
            continue;
        }
        const std::int64_t u = QFrames(q);
        // Earlier tracks raise the lower bound, later ones lower the upper. Within this track, its
        // pre-gap (index 0) raises the lower bound and any later index lowers the upper, so the
        // upper bound converges on the first frame past the pre-gap. That frame's control nibble
        // is kept as the track's flags.
        if (q[1] < track) {
            lower = std::max(lower, u);
        } else if (q[1] > track) {
            upper = std::min(upper, u);
        } else {
            found = true;
            if (q[2] == 0) {
                lower = std::max(lower, u);
            } else {
                control = Control(q);
                upper = std::min(upper, u);
            }
        }
        probe = NextProbe(lower, upper, u, probe);
        if (upper - lower <= 1) {
            // Example: bounds 4499 and 4500 report 4500 as the start.
            out = upper;
            return TSearchResult::Found;
        }
    }
    // `found` means some frame of this track was seen; a search that only bounded it fails.
    if (!found)
        return TSearchResult::NotFound;
    out = upper;
    return TSearchResult::Found;
}

// ---------------------------------------------------------------------------------
// The CD-audio device

std::uint32_t ReadTocMci(ICdAudio& device, std::uint32_t deviceId, TCdToc& toc, std::uint32_t& identity)
{
    toc = TCdToc{};
    // The identity is read before the table, so it survives a table that fails.
    identity = 0;
    if (std::string text; device.MediaIdentity(deviceId, text))
        identity = static_cast<std::uint32_t>(DecimalIdentity(text));
    int count = 0;
    if (!device.SetTimeFormatMsf(deviceId) || !device.TrackCount(deviceId, count))
        return 0;
    // A negative count reads as none, and no tracks means no table (result 0).
    count = std::clamp(count, 0, kMaxTracks);
    if (count == 0)
        return 0;
    // The same layout as the SCSI tables: numbered tracks, pre-gap fields equal to the
    // starts and ends until an analysis finds better.
    toc.firstTrack = 1;
    toc.lastTrack = toc.trackCount = static_cast<std::uint8_t>(count);
    for (int t = 1; t <= count; ++t) {
        TCdAddress start;
        if (!device.TrackStart(deviceId, t, start))
            return 0;
        TCdTrackEntry& entry = toc.tracks[t - 1];
        entry.start = entry.preGapStart = start;
        entry.trackNumber = static_cast<std::uint8_t>(t);
        // Each start also ends the track before it.
        if (t > 1)
            toc.tracks[t - 2].end = toc.tracks[t - 2].endBeforeGap = start;
    }
    // Track 1's pre-gap runs from the disc's start.
    toc.tracks[0].preGapStart = TCdAddress{};
    for (int t = 1; t <= count; ++t) {
        bool audio = true;
        if (!device.TrackIsAudio(deviceId, t, audio))
            return 0;
        toc.tracks[t - 1].dataTrack = audio ? 0 : 1;
    }
    TCdAddress length;
    if (!device.TrackLength(deviceId, count, length))
        return 0;
    // The device reports the last track's exact length, from the drive's own lead-out.
    TCdTrackEntry& last = toc.tracks[count - 1];
    // Example: the last track starts at frame 200000 and lasts 15000 frames, so the lead-out is
    // 215000.
    toc.leadOut = FramesToCdAddress(Frames(last.start) + Frames(length));
    last.end = last.endBeforeGap = toc.leadOut;
    // A zero id is the failure result, as for every early return; the table may then be partly
    // filled.
    return ComputeCddbId(toc);
}

// ---------------------------------------------------------------------------------
// The component's table-of-contents operations

std::int64_t TKsCdPlayer::GetTrack1Address(int index) const
{
    return ValidDrive(index) ? track1Address_[index] : 0;
}

std::int64_t TKsCdPlayer::GetLeadOut(int index, int session) const
{
    // Session 0 is the whole disc's lead-out, sessions 1 to 99 each session's; anything else, or
    // an unknown drive, reads 0.
    return ValidDrive(index) && session >= 0 && session < 100 ? leadOuts_[index][session] : 0;
}

TKsCdPlayer::TDiscAddresses TKsCdPlayer::AddressesOf(const TCdToc& toc)
{
    TDiscAddresses addresses;
    addresses.track1 = Frames(toc.tracks[0].start);
    addresses.leadOuts[0] = Frames(toc.leadOut);
    // Slot s takes session s's lead-out, capped so the last slot is 99.
    for (int s = 1; s <= std::min<int>(toc.sessionCount, 99); ++s)
        addresses.leadOuts[s] = Frames(toc.sessions[s - 1].leadOut);
    return addresses;
}

void TKsCdPlayer::SetDiscAddresses(int index, const TDiscAddresses& addresses)
{
    if (!ValidDrive(index))
        return;
    track1Address_[index] = addresses.track1;
    leadOuts_[index] = addresses.leadOuts;
}

namespace {

// The normal table ends each track where the next begins. On a disc whose data track
// opens a second session (an enhanced CD) the last audio track would then run over the
// first session's lead-out and the gap between the sessions: that track ends at the lead-out
// the drive's full table names. Nothing changes where the drive has no full table.
void EndAudioAtItsSession(IDriveCommands& commands, int index, Transport transport, bool bcd, TCdToc& toc)
{
    const int count = TocTrackCount(toc);
    // Only a disc whose last track is data and the one before audio is touched.
    if (count < 2 || !toc.tracks[count - 1].dataTrack || toc.tracks[count - 2].dataTrack)
        return;
    TCdToc full{};
    if (!commands.ReadTocAdvanced(index, transport, bcd, full) || full.sessionCount < 2)
        return;
    // A track is trimmed only when the full table lists the same number at the same start and ends
    // earlier; the data track itself is not changed.
    for (int i = 0; i < count - 1; ++i) {
        const TCdTrackEntry& known = full.tracks[i];
        TCdTrackEntry& entry = toc.tracks[i];
        const bool sameTrack = known.trackNumber == entry.trackNumber && Frames(known.start) == Frames(entry.start);
        if (sameTrack && Frames(known.end) < Frames(entry.end))
            entry.end = entry.endBeforeGap = known.end;
    }
}

} // namespace

bool TKsCdPlayer::GetDiscInfo(const std::string& letter, TCdToc& toc, TCddbParams& params)
{
    const int index = GetDriveIndex(letter);
    if (!ValidDrive(index))
        return false;
    SetDiscAddresses(index, TDiscAddresses{});
    params.CdPlayerId = params.CddbId = params.TotalSeconds = 0;
    toc = TCdToc{};

    // The CD-audio device's table and identity, the fallback when SCSI gives nothing.
    TCdToc local{};
    std::uint32_t mciId = 0, identity = 0, mciSeconds = 0;
    std::string mciQuery;
    if (GetMciAvails(index) && engines_.cdAudio) {
        ICdAudio& cd = *engines_.cdAudio;
        std::uint32_t id = deviceId_[index];
        const bool opened = deviceOpened_[index];
        // An already open device is used as is; one opened here is closed again, and only that
        // one.
        if (opened || cd.Open(letter, id)) {
            mciId = ReadTocMci(cd, id, local, identity);
            if (!opened)
                cd.Close(id);
        }
        mciSeconds = TotalSeconds(local);
        mciQuery = BuildCddbQuery(local, mciId);
        // Without a media identity, the volume serial stands in.
        if (identity == 0)
            identity = cd.VolumeSerial(letter);
    } else if (engines_.cdAudio) {
        identity = engines_.cdAudio->VolumeSerial(letter);
    }

    bool scsi = false;
    const bool aspi = GetAspiAvails(index), spti = GetSptiAvails(index);
    // Example: both paths with UseSpti off take ASPI; with UseSpti on and no SPTI, no SCSI read is
    // tried at all.
    if (engines_.commands && ((aspi && !useSpti_[index]) || spti)) {
        // A drive reached only by the letter path takes it whatever UseSpti says.
        const Transport transport = (useSpti_[index] && spti) || !aspi ? Transport::Spti : Transport::Aspi;
        IDriveCommands& commands = *engines_.commands;
        // Mode 1 tries the full table and falls back to the normal one, without session trimming.
        // Otherwise the comma expression runs the trimming only after a normal read succeeded, and
        // keeps `scsi` true.
        if (drive_[index].ReadTocMode == 1)
            scsi = commands.ReadTocAdvanced(index, transport, drive_[index].Bcd, toc) ||
                   commands.ReadTocNormal(index, transport, toc);
        else
            scsi = commands.ReadTocNormal(index, transport, toc) &&
                   (EndAudioAtItsSession(commands, index, transport, drive_[index].Bcd, toc), true);
    }

    if (scsi) {
        params = MakeCddbParams(toc);
        if (drive_[index].PreGapMode != 0)
            RunAnalysis(PreGapCaption, &toc, letter, &TKsCdPlayer::DlgThreadProcPregap);
    } else {
        toc = local;
        params.NumTracks = static_cast<std::uint32_t>(TocTrackCount(local));
        params.CdPlayerId = identity;
        params.CddbId = mciId;
        params.TotalSeconds = mciSeconds;
        params.CddbQuery = mciQuery;
    }
    SetDiscAddresses(index, AddressesOf(toc));
    // Success means a CDDB id, not just a table.
    return params.CddbId != 0;
}

bool TKsCdPlayer::GetTocManual(const std::string& letter, TCdToc& toc, TCddbParams& params)
{
    const int index = GetDriveIndex(letter);
    if (!ValidDrive(index))
        return false;
    params.CdPlayerId = params.CddbId = params.TotalSeconds = 0;
    toc = TCdToc{};
    // Cancelled or failed analyses give false; AnalyToc writes `toc` only on success, so it then
    // stays empty.
    if (RunAnalysis(TocCaption, &toc, letter, &TKsCdPlayer::DlgThreadProcToc) != asFinished)
        return false;
    params = MakeCddbParams(toc);
    if (drive_[index].PreGapMode != 0)
        RunAnalysis(PreGapCaption, &toc, letter, &TKsCdPlayer::DlgThreadProcPregap);
    return true;
}

bool TKsCdPlayer::ReadCdText(const std::string& letter, std::uint8_t* buffer, std::size_t size, std::size_t& length)
{
    // A non-null buffer is cleared on every call, even for an unknown drive.
    if (buffer)
        std::fill_n(buffer, size, 0);
    length = 0;
    const int index = GetDriveIndex(letter);
    if (!ValidDrive(index) || !engines_.commands || !buffer)
        return false;
    Transport transport;
    // The adapter path is preferred whenever the drive has it; the drive's UseSpti setting is not
    // consulted here.
    if (GetAspiAvails(index))
        transport = Transport::Aspi;
    else if (GetSptiAvails(index))
        transport = Transport::Spti;
    else
        return false;
    return engines_.commands->ReadCdText(index, transport, buffer, size, length);
}

void TKsCdPlayer::CancelDlgOperation()
{
    // Only a running analysis that has not ended yet turns into a cancelled one.
    std::uint8_t running = asIdle;
    // Compare-and-swap from idle only, so a failed or finished status the worker has set is not
    // overwritten.
    if (analysing_)
        status_.compare_exchange_strong(running, asCancel);
}

std::uint8_t TKsCdPlayer::RunAnalysis(const std::string& caption, TCdToc* toc, const std::string& letter,
                                      void (*entry)(TKsCdPlayer*))
{
    // The factory may supply a visible display; without one, a TProgressSink just waits for the
    // closing code.
    std::unique_ptr<IAnalysisProgress> dialog = progressFactory_ ? progressFactory_(*this) : nullptr;
    if (!dialog)
        dialog = std::make_unique<TProgressSink>();
    analysedToc_ = toc;
    analysedDrive_ = letter;
    dialog_ = dialog.get();
    closeSent_ = false;
    // -1 means no addresses to apply; only AnalyToc sets a drive here.
    addressesDrive_ = -1;
    dialog->Prepare(caption, ElapsedLabel, dlgFont_);

    // Both are set before the worker starts, so a cancel is accepted as soon as the display shows.
    status_ = asIdle;
    analysing_ = true;
    std::thread worker;
    try {
        worker = std::thread(entry, this);
    } catch (const std::system_error&) {
        // No worker: nothing to show, the status stays idle.
    }
    if (worker.joinable()) {
        // ShowModal returns on a closing code; the join then makes sure the worker has stopped
        // before its shared state is cleared below.
        dialog->ShowModal();
        worker.join();
    }
    analysing_ = false;
    // Read and reset in one step, so the next analysis starts idle.
    const std::uint8_t status = status_.exchange(asIdle);

    // Applied here on the caller's thread, after the join.
    if (addressesDrive_ >= 0)
        SetDiscAddresses(addressesDrive_, analysedAddresses_);
    // The pointer goes before the display, so no Notify can reach a destroyed display.
    dialog_ = nullptr;
    dialog.reset();
    analysedToc_ = nullptr;
    analysedDrive_.clear();
    lastStatus_ = status;
    return status;
}

void TKsCdPlayer::DlgThreadProcPregap(TKsCdPlayer* player)
{
    player->RunWorker(&TKsCdPlayer::AnalyzePregap);
}

void TKsCdPlayer::DlgThreadProcToc(TKsCdPlayer* player)
{
    player->RunWorker(&TKsCdPlayer::AnalyToc);
}

void TKsCdPlayer::RunWorker(void (TKsCdPlayer::*analysis)())
{
    // An exception keeps status_ as it was; FailAnalysis below then marks it failed.
    try {
        (this->*analysis)();
    } catch (...) {
        // Reported below as a failure.
    }
    // Whatever happened, the display closes: the caller waits in it for the worker.
    if (!closeSent_)
        FailAnalysis();
}

void TKsCdPlayer::Notify(int code, int value)
{
    // Recorded so RunWorker sends no second closing code.
    if (code == anFailed || code == anFinished || code == anCancelled)
        closeSent_ = true;
    if (dialog_)
        dialog_->Notify(code, value);
}

void TKsCdPlayer::FailAnalysis()
{
    // The status is set before the closing code goes out, so whatever wakes on it sees the
    // failure.
    status_ = asFailed;
    Notify(anFailed);
}

void TKsCdPlayer::AnalyzePregap()
{
    Notify(anReset);
    std::this_thread::sleep_for(kSettleTime);
    TCdToc* toc = analysedToc_;
    const int index = GetDriveIndex(analysedDrive_);
    Transport transport;
    // Fails when there is no table, drive, command set or transport for the drive.
    if (!toc || !ValidDrive(index) || !engines_.commands || !PickTransport(index, transport))
        return FailAnalysis();
    IDriveCommands& commands = *engines_.commands;
    const int method = drive_[index].PreGapMethod;
    // The reader binds the drive and transport, so the searches only pass the method, frame and
    // record.
    const TQReader read = [&commands, index, transport](int m, std::int64_t frames, TQRecord& q) {
        return commands.ReadQ(index, transport, m, frames, q);
    };

    // A search that fails leaves its track as the table has it; the others go on.
    const int count = TocTrackCount(*toc);
    {
        const TTrayLock lock(commands, index, transport);
        Notify(anTotal, count);
        int session = 1;
        // Track 1 is not searched; each later track is searched between the previous track's start
        // and its own, with cancellation checked between tracks.
        for (int i = 1; i < count && status_ != asCancel; ++i) {
            Notify(anStep);
            TCdTrackEntry& entry = toc->tracks[i];
            const std::int64_t lower = Frames(toc->tracks[i - 1].start), upper = Frames(entry.start);
            std::int64_t position = 0;
            TSearchResult result;
            // On a disc with sessions, `session` tracks the current one. A search there is not
            // passed the status, so a cancel waits for the running search to end. Without
            // sessions, a cancel stops the running search.
            if (toc->sessionCount > 0) {
                // The first track of a later session keeps its table values: its pre-gap
                // lies behind the previous session's lead-out and lead-in.
                if (entry.session != session) {
                    session = entry.session;
                    continue;
                }
                result = GetIndexZeroPos(read, method, position, upper, lower, entry.trackNumber, nullptr);
            } else {
                result = GetIndexZeroPos(read, method, position, upper, lower, entry.trackNumber, &status_);
            }
            // Only a position inside the range is taken: it starts this track's pre-gap and ends
            // the previous track before the gap.
            if (result == TSearchResult::Found && lower <= position && position <= upper) {
                entry.preGapStart = FramesToCdAddress(position);
                toc->tracks[i - 1].endBeforeGap = entry.preGapStart;
            }
        }
    }
    // Tracks searched before the cancel keep their new pre-gap values.
    if (status_ == asCancel)
        return Notify(anCancelled);

    // Example: pre-gap at 9000 and track start at 9150. Mode 1 starts the track at 9000, so the
    // gap plays with it. Otherwise the previous track ends at 9000 and the track still starts at
    // 9150, so the gap plays with neither.
    const bool playGap = drive_[index].PreGapMode == 1;
    // Track 1 gets its end before the gap like every other track.
    toc->tracks[0].end = toc->tracks[0].endBeforeGap;
    for (int i = 1; i < count; ++i) {
        TCdTrackEntry& entry = toc->tracks[i];
        if (playGap)
            entry.start = entry.preGapStart;
        entry.end = entry.endBeforeGap;
    }
    Notify(anFill);
    status_ = asFinished;
    Notify(anFinished);
}

void TKsCdPlayer::AnalyToc()
{
    std::this_thread::sleep_for(kSettleTime);
    Notify(anReset);
    TCdToc* toc = analysedToc_;
    const int index = GetDriveIndex(analysedDrive_);
    if (!toc || !ValidDrive(index))
        return FailAnalysis();
    addressesDrive_ = index; // cleared, unless the analysis ends with a table
    analysedAddresses_ = TDiscAddresses{};
    Transport transport;
    if (!engines_.commands || !PickTransport(index, transport))
        return FailAnalysis();
    IDriveCommands& commands = *engines_.commands;
    TCdToc local{};
    // The full table is needed for the session layout the searches run in.
    if (!commands.ReadTocAdvanced(index, transport, drive_[index].Bcd, local))
        return FailAnalysis();
    const TQReader read = [&commands, index, transport](int m, std::int64_t frames, TQRecord& q) {
        return commands.ReadQ(index, transport, m, frames, q);
    };

    // At most 100 sessions; a session whose last track is below its first counts no tracks.
    const int sessions = std::min<int>(local.sessionCount, 100);
    int total = 0;
    for (int e = 0; e < sessions; ++e)
        total += std::max(0, local.sessions[e].lastTrack - local.sessions[e].firstTrack + 1);
    Notify(anTotal, total);

    // By track number, with room for the track after track 99.
    std::array<std::int64_t, kMaxTracks + 2> starts{};
    std::array<std::uint8_t, kMaxTracks + 2> controls{};
    bool failed = false;
    {
        const TTrayLock lock(commands, index, transport);
        for (int e = 0; e < sessions && !failed && status_ != asCancel; ++e) {
            const TCdSession& session = local.sessions[e];
            const std::int64_t first = Frames(session.start), leadOut = Frames(session.leadOut);
            for (int t = session.firstTrack; t <= session.lastTrack; ++t) {
                // A track number outside 1 to kMaxTracks fails the whole analysis.
                if (t < 1 || t > kMaxTracks) {
                    failed = true;
                    break;
                }
                // The search starts no earlier than the previous track's found start or the
                // session's start; track 1 uses starts[0], which is 0.
                const std::int64_t lower = std::max(starts[t - 1], first);
                std::int64_t position = 0;
                std::uint8_t control = 0;
                // The session's lead-out is the upper bound.
                const TSearchResult result = GetTrackStartPos(read, control, position, leadOut, lower, t, status_);
                if (result == TSearchResult::Found) {
                    // A session's first track takes the session start; its search still supplies
                    // the control flags and must succeed.
                    starts[t] = t == session.firstTrack ? first : position;
                    controls[t] = control;
                } else if (status_ != asCancel) {
                    failed = true; // a track without a start makes no table
                    break;
                }
                Notify(anStep);
                if (status_ == asCancel)
                    break;
            }
        }
    }
    if (failed)
        return FailAnalysis();
    if (status_ == asCancel)
        return Notify(anCancelled);

    TCdToc result{};
    result.firstSession = local.firstSession;
    result.lastSession = local.lastSession;
    result.sessionCount = local.sessionCount;
    result.firstTrack = local.firstTrack;
    result.lastTrack = local.lastTrack;
    result.trackCount = local.trackCount;
    for (int e = 0; e < sessions; ++e) {
        const TCdSession& session = local.sessions[e];
        result.sessions[e] = session;
        for (int t = session.firstTrack; t <= session.lastTrack; ++t) {
            // Entries are placed by track number less the first track's; numbers outside the array
            // are skipped.
            const int i = t - local.firstTrack;
            if (i < 0 || i >= kMaxTracks)
                continue;
            TCdTrackEntry& entry = result.tracks[i];
            entry.start = entry.preGapStart = FramesToCdAddress(starts[t]);
            // A track ends where the next one starts, or at its session's lead-out if it is the
            // session's last.
            entry.end = entry.endBeforeGap =
                t == session.lastTrack ? session.leadOut : FramesToCdAddress(starts[t + 1]);
            SetFlags(entry, controls[t]);
            entry.trackNumber = static_cast<std::uint8_t>(t);
            entry.session = static_cast<std::uint8_t>(e + 1);
        }
    }
    // Track 1's pre-gap runs from the disc's start.
    result.tracks[0].preGapStart = TCdAddress{};
    if (const int count = TocTrackCount(result); count > 0)
        result.tracks[count].start = result.tracks[count - 1].end;
    result.leadOut = local.leadOut;
    *toc = result;
    // RunAnalysis stores these for the drive after the join.
    analysedAddresses_ = AddressesOf(result);

    Notify(anFill);
    status_ = asFinished;
    Notify(anFinished);
}

} // namespace vantrel
