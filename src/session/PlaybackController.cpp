/*
 * Runs playback for the front ends. It keeps the row list, reads discs into it (on a worker thread
 * when a poster to the owning thread is given), chooses rows through the play order, and starts,
 * stops, seeks and ejects through the player. Player events arrive through the callbacks set in
 * ConnectPlayer. While a disc loads or the player is busy, commands wait in waiting_ until
 * RunWaiting runs them from TakeDisc or CatchUp. Rows that follow one another on the disc during
 * disk writing play as one joined play, and currentRow_ and partStartMs_ track which row in it is
 * sounding.
 */
#include "session/PlaybackController.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "app/MainSettings.h"
#include "drive/CdToc.h"
#include "engine/KsCdPlayer.h"
#include "session/DiscTitles.h"
#include "session/PlayRules.h"

namespace vantrel {

namespace {

std::uint32_t NowTick()
{
    // Steady-clock milliseconds truncated to 32 bits; differences taken as unsigned stay correct
    // across a wraparound.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A row that plays for more than this restarts on previous instead of going back a row.
constexpr std::int32_t kRestartAfterMs = 3000;

} // namespace

// The random generator is seeded from the system clock, so random orders differ from run to run.
TPlaybackController::TPlaybackController(TKsCdPlayer& player, const TMainSettings& settings, std::string settingsDir)
    : player_(player), settings_(settings), settingsDir_(std::move(settingsDir)),
      random_(static_cast<TPlayRandom::result_type>(
          std::chrono::system_clock::now().time_since_epoch().count()))
{
}

TPlaybackController::~TPlaybackController()
{
    Shutdown();
}

void TPlaybackController::Shutdown()
{
    // Queued commands are dropped. If a load thread runs, the player's dialog operation is
    // cancelled so that the thread can finish before it is joined.
    waiting_.clear();
    if (!loader_.joinable())
        return;
    player_.CancelDlgOperation();
    loader_.join();
}

void TPlaybackController::ConnectPlayer(std::function<void(std::function<void()>)> toOwnThread)
{
    toOwnThread_ = toOwnThread;
    // With a poster, only time counts are posted to the owning thread; the other player events
    // call straight in.
    if (toOwnThread)
        player_.OnTimeCount = [this, post = std::move(toOwnThread)](TKsCdPlayer&, std::int32_t time) {
            post([this, time] { TimeCounted(time); });
        };
    else
        player_.OnTimeCount = [this](TKsCdPlayer&, std::int32_t time) { TimeCounted(time); };
    player_.OnPlayEnd = [this](TKsCdPlayer&) { PlayEnded(); };
    player_.OnPlayError = [this](TKsCdPlayer&) { PlayFailed(); };
    player_.OnPlayStarted = [this](TKsCdPlayer&) { StartDone(); };
    player_.OnDiscChange = [this](TKsCdPlayer&, const std::string& drive, bool inserted) {
        DiscChanged(drive, inserted);
    };
}

// --- the rows and the order ----------------------------------------------------------

TOrderState TPlaybackController::OrderState() const
{
    // The order sees the configured order and repeat, the current row, and the view's selection
    // (-1 without a view).
    return {settings_.PlayOrder, settings_.Repeat, currentRow_, view_ ? view_->SelectedRow() : -1};
}

TDriveExtras* TPlaybackController::ExtrasOf(const std::string& drive)
{
    const int index = player_.GetDriveIndex(drive);
    // The extras are indexed by the player's drive index; an unknown drive gives null.
    return index >= 0 && index < static_cast<int>(extras_.size()) ? &extras_[static_cast<std::size_t>(index)] : nullptr;
}

void TPlaybackController::NoteStop(const std::string& drive)
{
    if (TDriveExtras* extras = ExtrasOf(drive))
        extras->LastStopTick = NowTick();
}

bool TPlaybackController::MakeCurrent(int row, bool checkDrive)
{
    TTrackInfo* track = rows_.Track(row);
    // With checkDrive, the player must first agree to stop for that drive; otherwise the row is
    // not made current.
    if (!track || (checkDrive && !player_.StopDriveCheck(track->DriveLetter, false)))
        return false;
    if (view_)
        view_->SelectRow(row);
    currentRow_ = row;
    // Consecutive rows are worked out at every change, so a joined play follows the settings at
    // the moment the row starts.
    joinedRows_ = JoinedRows(row);
    partStartMs_ = 0;
    if (joinedRows_.size() > 1) {
        std::vector<TTrackInfo> tracks;
        for (const int r : joinedRows_)
            tracks.push_back(*rows_.Track(r));
        // The play made current before stays alive until the player has let go of it.
        auto joined = std::make_unique<TJoinedPlay>(tracks);
        player_.SetDiskWriterTracks(std::move(tracks));
        player_.SetCurrentTrack(&joined->Track());
        // The new play is built, and the player is pointed at its track, before joined_ replaces
        // the old one.
        joined_ = std::move(joined);
    } else {
        // A single row clears the disk writer's track list and plays the row's own track.
        player_.SetDiskWriterTracks({});
        player_.SetCurrentTrack(track);
    }
    StartCurrentTrack();
    return true;
}

std::vector<int> TPlaybackController::JoinedRows(int row)
{
    const TTrackInfo* first = rows_.Track(row);
    const int drive = first ? player_.GetDriveIndex(first->DriveLetter) : -1;
    TJoinConditions join;
    join.diskWriter = settings_.DiskWriterEnable;
    join.listOrder = settings_.PlayOrder == poList;
    // A row on an unknown drive counts as MCI mode, which MayJoinPlays never joins.
    join.mode = drive >= 0 ? player_.GetDriveSettings(drive).PlayMode : pmMci;
    join.speed = player_.GetSpeed();
    join.reverse = player_.GetReverse();
    if (!MayJoinPlays(join))
        return {row};
    // The rows the order plays next, while they go on down the list.
    const auto next = [&](int r) {
        // Asks the order what plays after r, with r as both current and selected row. Only a later
        // row continues the run, so a wrap or a jump back ends it.
        const int after = ChooseAtEnd(rows_, {settings_.PlayOrder, settings_.Repeat, r, r}, random_);
        return after > r ? after : -1;
    };
    return JoinedRun(row, next, [&](int r) -> const TTrackInfo* { return rows_.Track(r); });
}

// --- starting and stopping -------------------------------------------------------------

void TPlaybackController::StartCurrentTrack()
{
    TTrackInfo* track = player_.GetCurrentTrack();
    if (!track)
        return;
    // playing_ stays false until Play succeeds, so time counts that arrive during the start are
    // ignored.
    playing_ = false;
    if (view_)
        view_->ShowTrack(*PlayingTrack());
    // A drive that played within its spin-up interval is still spinning: no wait.
    if (TDriveExtras* extras = ExtrasOf(track->DriveLetter)) {
        const std::uint32_t now = NowTick();
        const std::uint32_t last = extras->LastStopTick;
        // SpinUpInterval is in minutes. With an interval of 2 and a stop 90,000 ms ago, the drive
        // counts as spinning (90,000 ≤ 120,000) and the wait is 0. A LastStopTick of 0 always
        // means the full SpinUpTime.
        const bool spinning = last != 0 && now - last <= static_cast<std::uint64_t>(extras->SpinUpInterval) * 60000;
        const auto wait = spinning ? 0 : static_cast<std::int32_t>(extras->SpinUpTime);
        player_.EditDriveSettings(player_.GetDriveIndex(track->DriveLetter),
                                  [wait](TDriveSettings& d) { d.SpinUpTime = wait; });
        // Stamping the time now makes a quick restart count as spinning even when no stop is
        // noted.
        extras->LastStopTick = now;
    }
    if (view_)
        view_->DisplayCleared();
    if (player_.Play()) {
        if (TDriveExtras* extras = ExtrasOf(track->DriveLetter))
            extras->TrayLoaded = true;
        playing_ = true;
        if (view_)
            view_->RowStarted(*PlayingTrack());
    } else if (!StopOnOutputFailure() && view_) {
        view_->Stopped();
    }
    if (view_)
        view_->StateChanged();
}

bool TPlaybackController::StopOnOutputFailure()
{
    // Without a reason text or a track there is no output failure to act on.
    const std::string why = player_.GetOutputFailure();
    const TTrackInfo* track = PlayingTrack();
    if (why.empty() || !track)
        return false;
    TTrackInfo failed;
    // The track is copied first, so the view still gets it after the stop has cleared the current
    // track.
    failed.CopyFrom(*track);
    StopPlayback();
    if (view_)
        view_->OutputFailed(failed, why);
    return true;
}

bool TPlaybackController::StopPlayback()
{
    TTrackInfo* track = player_.GetCurrentTrack();
    if (!track)
        return false;
    NoteStop(track->DriveLetter);
    // playing_ is cleared before Delete so that time counts are ignored, and it is set again when
    // Delete refuses; the row and the view are left as they were.
    playing_ = false;
    if (!player_.Delete()) {
        playing_ = true;
        return false;
    }
    currentRow_ = -1;
    if (view_) {
        view_->Stopped();
        view_->DisplayCleared();
        view_->StateChanged();
    }
    return true;
}

bool TPlaybackController::PlayRow(int row)
{
    // While busy, the call is queued and runs again when RunWaiting reaches it.
    if (AfterStart([this, row] { PlayRow(row); }))
        return true;
    // Unlike Play, Next and Previous, this does not ask the player to check the drive.
    return MakeCurrent(row, false);
}

void TPlaybackController::Play()
{
    if (AfterStart([this] { Play(); }))
        return;
    // A paused player resumes, because Pause toggles; no row is chosen.
    if (player_.IsPaused()) {
        player_.Pause(); // resumes
        if (view_)
            view_->StateChanged();
        return;
    }
    if (!view_)
        return;
    if (view_->SelectedRow() < 0) {
        if (rows_.Count() == 0)
            return;
        view_->SelectRow(0);
    }
    // In list order the selected row becomes current, so that ChooseForPlay starts from it.
    if (settings_.PlayOrder == poList)
        currentRow_ = view_->SelectedRow();
    const int row = ChooseForPlay(rows_, OrderState(), random_);
    // When the order gives no row, the selection is cleared.
    if (row < 0)
        view_->SelectRow(-1);
    else
        MakeCurrent(row, true);
}

void TPlaybackController::Stop()
{
    if (AfterStart([this] { Stop(); }))
        return;
    StopPlayback();
}

void TPlaybackController::Pause()
{
    if (AfterStart([this] { Pause(); }))
        return;
    if (!player_.GetCurrentTrack())
        return;
    player_.Pause();
    if (view_)
        view_->StateChanged();
}

void TPlaybackController::Next()
{
    if (AfterStart([this] { Next(); }))
        return;
    // Does nothing when paused (unless selecting in pause is allowed) or when the list is empty.
    if ((player_.IsPaused() && !settings_.SelectInPause) || rows_.Count() == 0)
        return;
    // A row the player cannot move to yet (it is starting a track) leaves everything as it is.
    const int row = ChooseNext(rows_, OrderState(), random_);
    if (row < 0)
        StopPlayback();
    else
        MakeCurrent(row, true);
}

void TPlaybackController::Previous()
{
    if (AfterStart([this] { Previous(); }))
        return;
    if ((player_.IsPaused() && !settings_.SelectInPause) || rows_.Count() == 0)
        return;
    // More than 3 s into the row restarts it from 0 instead of going back; PlayingTime counts
    // within the current part of a joined play.
    if (player_.GetCurrentTrack() && PlayingTime() > kRestartAfterMs) {
        SeekTo(0);
        return;
    }
    const int row = ChoosePrevious(rows_, OrderState(), random_);
    if (row < 0)
        StopPlayback();
    else
        MakeCurrent(row, true);
}

void TPlaybackController::SeekTo(std::int32_t hundredths)
{
    if (AfterStart([this, hundredths] { SeekTo(hundredths); }))
        return;
    // Only a play in progress can seek. The part offset is converted from milliseconds to
    // hundredths: a part starting at 12,340 ms adds 1234.
    if (!player_.IsPlaying())
        return;
    // In a play of joined rows the position is within the row playing.
    player_.Seek(hundredths + (InJoinedPlay() ? partStartMs_ / 10 : 0));
}

void TPlaybackController::OrderChanged()
{
    // Switching to random order starts a new random round over the rows.
    if (settings_.PlayOrder == poRandom)
        ResetRandomRound(rows_);
}

void TPlaybackController::PlayDriveTrack(const std::string& drive, int number)
{
    if (AfterStart([this, drive, number] { PlayDriveTrack(drive, number); }))
        return;
    // Only the first row on that drive with that number is tried; a negative number matches any
    // row on the drive. ReleaseDrive clears the controller's play state when the current track is
    // on another drive.
    for (int i = 0; i < rows_.Count(); ++i) {
        const TTrackInfo* row = rows_.Track(i);
        if (row->DriveLetter != drive || (number >= 0 && row->TrackNumber != number))
            continue;
        if (ReleaseDrive(drive, false))
            PlayRow(i);
        return;
    }
}

// --- the player's events -----------------------------------------------------------------

void TPlaybackController::PlayEnded()
{
    // Events that arrive during a load are queued and replayed after TakeDisc.
    if (Later([this] { PlayEnded(); }))
        return;
    // The end of a play that was stopped meanwhile (its notice came after the stop): nothing
    // plays any more, and nothing is to follow it.
    if (!playing_ && !player_.GetCurrentTrack()) {
        CatchUp();
        return;
    }
    if (TTrackInfo* track = player_.GetCurrentTrack())
        NoteStop(track->DriveLetter);
    playing_ = false;
    if (InJoinedPlay())
        FollowJoinedPart(std::numeric_limits<std::int32_t>::max()); // every row started before the end
    if (view_)
        view_->DisplayCleared();
    if (!joinedRows_.empty())
        currentRow_ = joinedRows_.back(); // the order goes on after the last row of the play
    const int row = ChooseAtEnd(rows_, OrderState(), random_);
    // When no row follows, or it cannot be made current, playback stops; CatchUp then lets go of
    // removed discs and runs queued commands.
    if (row < 0 || !MakeCurrent(row, false))
        StopPlayback();
    CatchUp();
}

// A track that cannot be read ends with the error shown. Played to the sound device, the
// play goes on as the order says; written to disk, it stops there, so that no file after
// a failed one looks like a complete rip.
void TPlaybackController::PlayFailed()
{
    if (Later([this] { PlayFailed(); }))
        return;
    // An output failure has already been stopped and reported by StopOnOutputFailure.
    if (StopOnOutputFailure()) {
        CatchUp();
        return;
    }
    TTrackInfo failed;
    // The row is copied before anything changes, so the report names the row that failed.
    const bool hadTrack = PlayingTrack() != nullptr;
    if (hadTrack)
        failed.CopyFrom(*PlayingTrack());
    // ReadFailed's second argument tells the view whether the play went on with another row.
    if (hadTrack && !settings_.DiskWriterEnable) {
        NoteStop(failed.DriveLetter);
        playing_ = false;
        if (view_)
            view_->DisplayCleared();
        const int row = ChooseAtEnd(rows_, OrderState(), random_);
        if (row >= 0 && MakeCurrent(row, false)) {
            if (view_)
                view_->ReadFailed(failed, true);
            CatchUp();
            return;
        }
    }
    // Disk writing, no track, or no following row all end in a full stop.
    StopPlayback();
    if (hadTrack && view_)
        view_->ReadFailed(failed, false);
    CatchUp();
}

void TPlaybackController::StartDone()
{
    if (Later([this] { StartDone(); }))
        return;
    // The end of a start only releases pending disc removals and queued commands.
    CatchUp();
}

void TPlaybackController::TimeCounted(std::int32_t ms)
{
    // Counts are ignored while not playing, when negative, or when no track is current.
    if (!playing_ || ms < 0 || !player_.GetCurrentTrack())
        return;
    if (InJoinedPlay())
        FollowJoinedPart(ms);
    // The view gets the time within the current part, never below 0.
    if (view_)
        view_->TimeChanged(std::max(ms - partStartMs_, 0));
}

// --- joined plays -------------------------------------------------------------------------

void TPlaybackController::FollowJoinedPart(std::int32_t ms)
{
    // Each row's part of the joined play, in order: the one the time falls in is playing,
    // and the front end shows it as the track, as a play of its own would. A disk writer
    // faster than the clock may pass a part between two ticks: each row still starts, in turn.
    const auto current = std::find(joinedRows_.begin(), joinedRows_.end(), currentRow_);
    // A current row that is not among the joined rows leaves everything as it is.
    if (current == joinedRows_.end())
        return;
    const std::size_t playing = joined_->PartAt(ms);
    // Each row from the one after the current row up to the part the time falls in becomes current
    // in turn. For example, with current part 0 and PartAt giving 2, parts 1 and 2 are each
    // reported as started.
    for (auto k = static_cast<std::size_t>(current - joinedRows_.begin()) + 1; k <= playing; ++k) {
        TTrackInfo* part = rows_.Track(joinedRows_[k]);
        if (!part)
            return;
        currentRow_ = joinedRows_[k];
        partStartMs_ = static_cast<std::int32_t>(joined_->PartStartMs(k));
        if (view_) {
            view_->SelectRow(currentRow_);
            view_->ShowTrack(*part);
            view_->RowStarted(*part);
        }
    }
}

bool TPlaybackController::InJoinedPlay() const
{
    // A joined play counts only while the player's current track is that play's own track object;
    // after a single-row MakeCurrent, joined_ remains but no longer counts.
    return joined_ && player_.GetCurrentTrack() == &joined_->Track();
}

TTrackInfo* TPlaybackController::PlayingTrack() const
{
    TTrackInfo* track = player_.GetCurrentTrack();
    if (!InJoinedPlay())
        return track;
    TTrackInfo* row = rows_.Track(currentRow_);
    // In a joined play, gives the current row's track rather than the joined track, falling back
    // to the joined track when the row is gone.
    return row ? row : track;
}

std::int32_t TPlaybackController::PlayingTime() const
{
    const std::int32_t time = player_.GetTime();
    // In a joined play, the time is measured from the current part's start, never below 0.
    return InJoinedPlay() ? std::max(time - partStartMs_, 0) : time;
}

// --- drives and discs -------------------------------------------------------------------

bool TPlaybackController::IsLoaded(const std::string& drive) const
{
    // albums_ pairs each loaded drive with its album title; a drive is loaded when it has an
    // entry.
    return std::any_of(albums_.begin(), albums_.end(), [&](const auto& a) { return a.first == drive; });
}

std::string TPlaybackController::AlbumOf(const std::string& drive) const
{
    for (const auto& [letter, album] : albums_)
        if (letter == drive)
            return album;
    return {};
}

bool TPlaybackController::LoadDrive(const std::string& drive)
{
    return LoadDriveAs(drive, settings_.CheckDefault, false, false, false);
}

bool TPlaybackController::LoadDriveAs(const std::string& drive, bool check, bool hidden, bool whole, bool manual)
{
    return Load(MakeJob(drive, check, hidden, whole, manual));
}

bool TPlaybackController::Load(TLoadJob job)
{
    // A drive already loaded, or the one being loaded now, counts as success without a new read.
    if (IsLoaded(job.drive) || (loading_ && loadingDrive_ == job.drive))
        return true;
    // An unknown drive is reported to the view as not loaded.
    if (player_.GetDriveIndex(job.drive) < 0) {
        if (view_)
            view_->DriveLoaded(job.drive, false);
        return false;
    }
    // Loads started here open the drive first; LoadDisc leaves open unset and reads a drive
    // without opening it.
    job.open = true;
    if (toOwnThread_) {
        // During another load the start is queued; otherwise a worker thread starts now. Either
        // way the result arrives later through TakeDisc, so true only means the load has begun.
        if (!Later([this, job] { StartLoad(job); }))
            StartLoad(std::move(job));
        return true;
    }
    // Without a poster the read runs on this thread, and its own result is returned.
    TDiscRead read = ReadDisc(job);
    const bool ok = read.ok;
    TakeDisc(std::move(read));
    return ok;
}

bool TPlaybackController::LoadDisc(const std::string& drive, bool check, bool hidden, bool whole, bool manual)
{
    TDiscRead read = ReadDisc(MakeJob(drive, check, hidden, whole, manual));
    // A failed read changes nothing: TakeDisc is not called, so no notice reaches the view and no
    // queued command runs.
    if (!read.ok)
        return false;
    TakeDisc(std::move(read));
    return true;
}

TPlaybackController::TLoadJob TPlaybackController::MakeJob(const std::string& drive, bool check, bool hidden,
                                                           bool whole, bool manual) const
{
    TLoadJob job;
    job.drive = drive;
    job.check = check;
    job.hidden = hidden;
    job.whole = whole;
    job.manual = manual;
    job.rules.permitData = settings_.PermitDataTrk;
    job.rules.hidden = hidden;
    job.rules.hiddenAsTrack0 = settings_.HdnTrkAsTrk0;
    job.rules.whole = whole;
    job.rules.manual = manual;
    job.rules.hiddenMin = settings_.HdnTrkMin;
    job.rules.trackMin = settings_.TrkMin;
    job.lookup = LookupSettingsOf(settings_, settingsDir_);
    return job;
}

TPlaybackController::TDiscRead TPlaybackController::ReadDisc(const TLoadJob& job)
{
    TDiscRead read;
    read.job = job;
    // A failed open or read returns with ok false; TakeDisc then closes the drive opened for this
    // job.
    if (job.open && !player_.Open(job.drive))
        return read;
    TCdToc toc{};
    TCddbParams params;
    // Manual jobs build the table with GetTocManual instead of GetDiscInfo.
    const bool found = job.manual ? player_.GetTocManual(job.drive, toc, params)
                                  : player_.GetDiscInfo(job.drive, toc, params);
    if (!found || TocTrackCount(toc) == 0)
        return read;
    const TDiscTitles titles = LookUpToc(player_, job.drive, toc, params, job.lookup);
    read.album = titles.albumTitle;
    read.rows = BuildTrackRows(job.drive, toc, params, titles, job.rules);
    read.ok = true;
    return read;
}

void TPlaybackController::StartLoad(TLoadJob job)
{
    // A drive loaded in the meantime is not read again.
    if (IsLoaded(job.drive))
        return;
    loading_ = true;
    loadingDrive_ = job.drive;
    // loading_ stays set until TakeDisc, so player events and commands queue through Later and
    // AfterStart meanwhile. The thread posts its result back to the owner's thread.
    loader_ = std::thread([this, job = std::move(job)] {
        TDiscRead read = ReadDisc(job);
        toOwnThread_([this, read = std::move(read)]() mutable { TakeDisc(std::move(read)); });
    });
}

void TPlaybackController::TakeDisc(TDiscRead read)
{
    // TakeDisc runs after the worker has posted it, so the join only waits for the worker's lambda
    // to return.
    if (loader_.joinable())
        loader_.join();
    loading_ = false;
    loadingDrive_.clear();
    const TLoadJob& job = read.job;
    if (read.ok) {
        // Any earlier album entry for the drive is replaced, leaving one entry per drive.
        std::erase_if(albums_, [&](const auto& a) { return a.first == job.drive; });
        albums_.emplace_back(job.drive, read.album);
        for (TTrackInfo& row : read.rows)
            rows_.Append(std::move(row), job.check);
        // With check set and nothing selected, the first row is selected.
        if (view_ && job.check && view_->SelectedRow() < 0 && rows_.Count() > 0)
            view_->SelectRow(0);
    } else if (job.open) {
        player_.Close(job.drive);
    }
    if (job.open && view_)
        view_->DriveLoaded(job.drive, read.ok);
    // Auto play happens only for loads started by a disc insert, with the setting on and no track
    // current.
    if (read.ok && job.autoPlay && settings_.AutoPlay && !player_.GetCurrentTrack())
        AutoPlayDrive(job.drive);
    // Commands queued during the load run now.
    RunWaiting();
}

bool TPlaybackController::Busy() const
{
    // Busy while a disc loads or while the player reports itself busy.
    return loading_ || player_.IsBusy();
}

bool TPlaybackController::Idle() const
{
    return !Busy() && waiting_.empty();
}

bool TPlaybackController::Later(std::function<void()> command)
{
    // Only a load defers player events; a busy player does not.
    if (!loading_)
        return false;
    waiting_.push_back(std::move(command));
    return true;
}

bool TPlaybackController::AfterStart(std::function<void()> command)
{
    // Nor does a new command pass those already waiting: the player's event that runs them
    // may still be on its way after the start has ended.
    const bool passes = waiting_.empty() || runningWaiting_;
    // A command runs at once only when nothing is busy and either the queue is empty or it is
    // itself being run from the queue. For example, a Stop issued while a Play waits joins the
    // queue behind it.
    if (!Busy() && passes)
        return false;
    waiting_.push_back(std::move(command));
    return true;
}

void TPlaybackController::RunWaiting()
{
    // A command may begin another read or start a track: the rest wait for that one.
    while (!Busy() && !waiting_.empty()) {
        // Each command leaves the queue before it runs, so a command that queues itself again goes
        // to the back.
        std::function<void()> command = std::move(waiting_.front());
        waiting_.pop_front();
        // The flag is saved and restored so that a nested RunWaiting keeps the outer value.
        const bool outer = std::exchange(runningWaiting_, true);
        command();
        runningWaiting_ = outer;
    }
}

bool TPlaybackController::UnloadDrive(const std::string& drive)
{
    if (AfterStart([this, drive] { UnloadDrive(drive); }))
        return true;
    return LetGoOfDisc(drive);
}

bool TPlaybackController::LetGoOfDisc(const std::string& drive)
{
    // A drive that is not loaded has nothing to let go of.
    if (!IsLoaded(drive))
        return true;
    // If the player refuses to let go of the drive, rows and album stay, and false tells the
    // caller to retry later.
    if (!ReleaseDrive(drive, true))
        return false;
    player_.Close(drive);
    rows_.RemoveDrive(drive);
    std::erase_if(albums_, [&](const auto& a) { return a.first == drive; });
    if (view_)
        view_->DriveLoaded(drive, false);
    return true;
}

bool TPlaybackController::ReleaseDrive(const std::string& drive, bool same)
{
    TTrackInfo* track = player_.GetCurrentTrack();
    // With no track current, any drive may be released.
    if (!track)
        return true;
    const std::string playing = track->DriveLetter;
    if (!player_.DeleteDriveCheck(drive, same))
        return false;
    // The play state is reset when the playing drive is this drive with same true, or another
    // drive with same false.
    if ((playing == drive) == same) {
        playing_ = false;
        currentRow_ = -1;
        NoteStop(drive);
        if (view_) {
            view_->Stopped();
            view_->DisplayCleared();
            view_->StateChanged();
        }
    }
    return true;
}

bool TPlaybackController::AutoPlayDrive(const std::string& drive)
{
    // The order picks a row of this drive; without one, nothing plays.
    const int row = ChooseForAutoPlay(rows_, settings_.PlayOrder, drive, random_);
    if (row < 0)
        return false;
    MakeCurrent(row, true);
    return true;
}

void TPlaybackController::DiscChanged(const std::string& drive, bool inserted)
{
    // A disc change during a load is replayed after it.
    if (Later([this, drive, inserted] { DiscChanged(drive, inserted); }))
        return;
    TDriveExtras* extras = ExtrasOf(drive);
    if (!extras)
        return;
    if (inserted) {
        // An insert cancels a pending removal and clears LastStopTick, so the next start waits the
        // full spin-up time.
        pendingRemovals_.erase(drive);
        extras->LastStopTick = 0;
        extras->TrayLoaded = true;
        if (settings_.AutoLoad && !IsLoaded(drive)) {
            TLoadJob job = MakeJob(drive, settings_.CheckDefault, false, false, false);
            job.autoPlay = true;
            Load(std::move(job));
        } else if (settings_.AutoLoad && settings_.AutoPlay && !player_.GetCurrentTrack()) {
            AutoPlayDrive(drive);
        }
        // A disc inserted into the drive ejected last means Eject no longer reloads that tray.
        if (lastEjected_ == drive)
            lastEjected_.clear();
        return;
    }
    // The tray is marked empty first, so LetGoOfRemovedDiscs keeps a pending removal until the
    // disc is let go.
    extras->TrayLoaded = false;
    // The player cannot let go of a drive while it is starting a track there; the disc is
    // gone all the same, so its rows go as soon as the start is done.
    if (!LetGoOfDisc(drive))
        pendingRemovals_.insert(drive);
}

void TPlaybackController::CatchUp()
{
    // Removed discs are let go of before queued commands run, so that those commands see the
    // reduced row list.
    LetGoOfRemovedDiscs();
    RunWaiting();
}

void TPlaybackController::LetGoOfRemovedDiscs()
{
    for (auto it = pendingRemovals_.begin(); it != pendingRemovals_.end();) {
        const TDriveExtras* extras = ExtrasOf(*it);
        // A removal is dropped when the drive is unknown, its tray has been loaded again, or its
        // disc has been let go; the others wait for the next CatchUp.
        if (!extras || extras->TrayLoaded || LetGoOfDisc(*it))
            it = pendingRemovals_.erase(it);
        else
            ++it;
    }
}

void TPlaybackController::Eject()
{
    if (AfterStart([this] { Eject(); }))
        return;
    // With a track current, this stops it, drops its disc, opens that drive's tray and remembers
    // the drive; with nothing current, it closes the tray of the drive ejected last.
    if (TTrackInfo* track = player_.GetCurrentTrack()) {
        const std::string drive = track->DriveLetter;
        StopPlayback();
        if (!LetGoOfDisc(drive))
            pendingRemovals_.insert(drive);
        player_.EjectTray(drive);
        if (TDriveExtras* extras = ExtrasOf(drive))
            extras->TrayLoaded = false;
        lastEjected_ = drive;
        return;
    }
    TDriveExtras* extras = lastEjected_.empty() ? nullptr : ExtrasOf(lastEjected_);
    // The remembered tray is closed only while it is marked empty.
    if (extras && !extras->TrayLoaded) {
        extras->TrayLoaded = true;
        player_.LoadTray(lastEjected_);
    }
}

void TPlaybackController::EjectDrive(const std::string& drive)
{
    if (AfterStart([this, drive] { EjectDrive(drive); }))
        return;
    TDriveExtras* extras = ExtrasOf(drive);
    if (!extras)
        return;
    // The tray toggles: a loaded tray lets go of the disc and opens, and an empty one closes.
    if (extras->TrayLoaded) {
        if (!LetGoOfDisc(drive))
            pendingRemovals_.insert(drive);
        extras->TrayLoaded = false;
        player_.EjectTray(drive);
    } else {
        extras->TrayLoaded = true;
        player_.LoadTray(drive);
    }
}

} // namespace vantrel
