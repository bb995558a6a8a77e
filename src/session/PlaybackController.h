// The play of the track list, whichever front end drives it: the rows of every loaded
// disc, which drives are loaded, which row plays for play, next, previous and at a track's
// end in each play order, rows joined into one play, what a read error or a disc taken out
// does, and the wait for a drive to spin up. The windows, the tray and the desktop bus all
// drive this one object; it draws nothing and knows nothing of Qt. Owner thread only.
//
// Given a way to hand calls to its thread (ConnectPlayer), it reads discs on a worker: the
// table of contents, the pre-gap analysis, CD-Text and the lookup never hold up the owner
// thread. Commands that would use the player while a disc is read wait for the read to end
// and then run in the order they came.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/DriveIni.h"
#include "app/PlayOrder.h"
#include "discinfo/DiscLookup.h"
#include "session/PlayRules.h"
#include "session/TrackRows.h"

namespace vantrel {

class TKsCdPlayer;
struct TMainSettings;

// What a front end shows of the play, told by the controller as it happens.
class IPlaybackView {
public:
    virtual ~IPlaybackView() = default;
    // The list's selection, where the play command starts.
    virtual int SelectedRow() const = 0;
    virtual void SelectRow(int row) = 0;
    // A row is about to start, or in a joined play has been reached: its titles and length.
    virtual void ShowTrack(TTrackInfo& row) { (void)row; }
    // A row has started to play.
    virtual void RowStarted(TTrackInfo& row) { (void)row; }
    // The position within the playing row, in milliseconds.
    virtual void TimeChanged(std::int32_t ms) { (void)ms; }
    // A track ended or playback stopped: what follows a track (pictures, lyrics) clears.
    virtual void DisplayCleared() {}
    // No track is playing any more, or one could not start: the panel shows none.
    virtual void Stopped() {}
    // Play started, paused, resumed or stopped.
    virtual void StateChanged() {}
    // The sound output failed at a row (why: the device and the system's reason): play has
    // stopped, for this is no fault of the disc.
    virtual void OutputFailed(const TTrackInfo& row, const std::string& why) { (void)row, (void)why; }
    // A row could not be read; goesOn: the order went on with another row.
    virtual void ReadFailed(const TTrackInfo& row, bool goesOn) { (void)row, (void)goesOn; }
    // A drive's disc was loaded into the rows or taken out of them.
    virtual void DriveLoaded(const std::string& drive, bool loaded) { (void)drive, (void)loaded; }
};

class TPlaybackController {
public:
    // settings are read as they stand whenever a decision needs them (order, repeat, the
    // disk writer, how discs load and are looked up); settingsDir holds the databases.
    TPlaybackController(TKsCdPlayer& player, const TMainSettings& settings, std::string settingsDir);
    ~TPlaybackController();
    TPlaybackController(const TPlaybackController&) = delete;
    TPlaybackController& operator=(const TPlaybackController&) = delete;

    void SetView(IPlaybackView* view) { view_ = view; }
    // Takes the player's events (end, error, start done, position, disc changes). The
    // position comes on the player's timer thread: toOwnThread hands a call over to the
    // controller's thread (null: the caller's thread is the player's message thread).
    // With toOwnThread, discs are read on a worker and the result handed back through it.
    void ConnectPlayer(std::function<void(std::function<void()>)> toOwnThread = {});
    // Ends a disc read under way (its analysis cancelled) and waits for the worker: before
    // the player goes away. Commands still waiting are dropped.
    void Shutdown();
    // A disc is being read on the worker.
    bool Loading() const { return loading_; }
    // No disc read, no start under way and no command waiting for either.
    bool Idle() const;

    TTrackRows& Rows() { return rows_; }
    const TTrackRows& Rows() const { return rows_; }
    TDriveExtrasTable& Extras() { return extras_; }
    TPlayRandom& Random() { return random_; }

    // The commands of the play menu.
    void Play();
    void Stop();
    void Pause();
    void Next();
    void Previous();
    // Stops the playing drive and opens its tray, or closes the tray opened last.
    void Eject();
    // Opens a drive's tray (letting go of its disc), or closes it when open.
    void EjectDrive(const std::string& drive);
    // Makes a row current and starts it.
    bool PlayRow(int row);
    // Plays the row of a drive's track number; without a number (negative), the drive's
    // first row.
    void PlayDriveTrack(const std::string& drive, int number);
    // The settings' play order has changed: choosing random begins a new round, so rows
    // that a play in another order marked are played again.
    void OrderChanged();
    // Moves play within the playing row; hundredths of a second.
    void SeekTo(std::int32_t hundredths);

    // Opens the drive and adds its disc's rows, checked as the settings say; a drive already
    // loaded stays as it is. False when nothing could be read: the drive is let go again.
    // Reading on a worker, it answers true once the read has begun and tells the view
    // DriveLoaded when the read has ended, either way.
    bool LoadDrive(const std::string& drive);
    // The same with the drive menu's choices: checked or not, the hidden track, one row
    // for the whole disc, a table built from the sub-channel.
    bool LoadDriveAs(const std::string& drive, bool check, bool hidden, bool whole, bool manual);
    // Reads the table of contents of an open drive, looks the disc up and adds its rows, on
    // the calling thread; false (nothing added) when the table cannot be read.
    bool LoadDisc(const std::string& drive, bool check, bool hidden, bool whole, bool manual);
    // Lets go of the drive's disc and its rows (after a start under way); false when the
    // player cannot let go.
    bool UnloadDrive(const std::string& drive);
    bool IsLoaded(const std::string& drive) const;
    // The album title of a loaded drive's disc (empty when unknown).
    std::string AlbumOf(const std::string& drive) const;
    // A disc was put into a drive or taken out of it.
    void DiscChanged(const std::string& drive, bool inserted);
    // Before a command changes what a drive plays: the player lets go of the track when it
    // plays on that drive (same) or on another one (!same). False while it cannot yet.
    bool ReleaseDrive(const std::string& drive, bool same);

    // The row made current last, -1 for none.
    int CurrentRow() const { return currentRow_; }
    void ForgetCurrentRow() { currentRow_ = -1; }
    // A track has started and not yet ended or stopped.
    bool Playing() const { return playing_; }
    // The row whose sound is playing: the player's track, or in a play of rows joined on
    // the disc the row whose part is playing. Null without a track.
    TTrackInfo* PlayingTrack() const;
    // The play position within PlayingTrack, in milliseconds.
    std::int32_t PlayingTime() const;
    // Drives taken out while the player was starting a track there, let go of once it can.
    const std::set<std::string>& PendingRemovals() const { return pendingRemovals_; }

    // The player's events, for a front end that delivers them itself.
    void PlayEnded();
    void PlayFailed();
    void StartDone();
    void TimeCounted(std::int32_t ms);

private:
    struct TLoadJob {
        std::string drive;
        bool check = false, hidden = false, whole = false, manual = false;
        bool open = false;     // the drive is opened first, and closed again if nothing is read
        bool autoPlay = false; // an inserted disc: it plays once loaded when the settings say so
        TRowRules rules;
        TLookupSettings lookup;
    };
    struct TDiscRead {
        TLoadJob job;
        bool ok = false;
        std::string album;
        std::vector<TTrackInfo> rows;
    };
    // Loads on the worker when there is one, else at once.
    bool Load(TLoadJob job);
    TLoadJob MakeJob(const std::string& drive, bool check, bool hidden, bool whole, bool manual) const;
    // What the worker does: reads the disc's rows (touching the player, not the controller).
    TDiscRead ReadDisc(const TLoadJob& job);
    // Back on the owner thread: the rows in, the view told, the waiting commands run.
    void TakeDisc(TDiscRead read);
    void StartLoad(TLoadJob job);
    // While a disc is read: keeps the command for the end of the read and says true.
    bool Later(std::function<void()> command);
    // The same while a disc is read or the player is starting a track (it refuses to stop,
    // pause, seek or start another until the track runs): the user's commands wait for it.
    bool AfterStart(std::function<void()> command);
    // A disc is read or the player is starting a track.
    bool Busy() const;
    // Runs the waiting commands in order, until one begins a read or a start.
    void RunWaiting();
    TOrderState OrderState() const;
    TDriveExtras* ExtrasOf(const std::string& drive);
    bool MakeCurrent(int row, bool checkDrive);
    std::vector<int> JoinedRows(int row);
    void StartCurrentTrack();
    bool StopPlayback();
    // Where the player says its sound output failed: stops and tells the view; true then.
    bool StopOnOutputFailure();
    void NoteStop(const std::string& drive);
    void FollowJoinedPart(std::int32_t ms);
    bool InJoinedPlay() const;
    bool AutoPlayDrive(const std::string& drive);
    // After the player's start, end or error: the discs taken out meanwhile go, and the
    // commands that waited run.
    void CatchUp();
    void LetGoOfRemovedDiscs();
    // Unloads at once; false while the player cannot let go of the drive yet.
    bool LetGoOfDisc(const std::string& drive);

    TKsCdPlayer& player_;
    const TMainSettings& settings_;
    std::string settingsDir_;
    IPlaybackView* view_ = nullptr;
    TTrackRows rows_;
    TDriveExtrasTable extras_;
    TPlayRandom random_;
    std::vector<std::pair<std::string, std::string>> albums_; // loaded drives and their albums
    int currentRow_ = -1;
    bool playing_ = false;
    // A play written to disk that reads rows following one another on the disc as one:
    // the rows, the play the player plays for them, and where the playing row starts.
    std::vector<int> joinedRows_;
    std::unique_ptr<TJoinedPlay> joined_;
    std::int32_t partStartMs_ = 0;
    std::string lastEjected_;
    std::set<std::string> pendingRemovals_;
    std::function<void(std::function<void()>)> toOwnThread_;
    bool loading_ = false;
    std::string loadingDrive_;
    std::deque<std::function<void()>> waiting_;
    bool runningWaiting_ = false; // a waiting command runs: its own calls do not queue again
    std::thread loader_; // joined by TakeDisc and Shutdown
};

} // namespace vantrel
