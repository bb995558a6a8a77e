// Playback control of the main window: which row of the track list plays for play, next,
// previous and at the end of a track, starting and stopping a track, pause, eject, and
// what follows each of the player's events and each disc change.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSlider>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <limits>

#include "app/DisplayPanel.h"
#include "app/PlayListForm.h"
#include "app/QvpMainFrm.h"
#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"
#include "session/PlayRules.h"
#include "support/TextUtils.h"

namespace vantrel {

namespace {

std::uint32_t NowTick()
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

QString TwoDigits(std::int64_t value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString Shown(const std::string& bytes)
{
    return QString::fromStdString(DecodeForDisplay(bytes, 0));
}

} // namespace

void TQvpMainFrm::ConnectPlayer()
{
    // The timer raises the time on its own thread: only the queued call touches the window.
    player_->OnTimeCount = [this](TKsCdPlayer&, std::int32_t time) {
        if (QThread::currentThread() == thread())
            TimeCount(time);
        else
            QMetaObject::invokeMethod(this, [this, time] { TimeCount(time); }, Qt::QueuedConnection);
    };
    player_->OnPlayEnd = [this](TKsCdPlayer&) { PlayEnd(); };
    player_->OnPlayError = [this](TKsCdPlayer&) { PlayError(); };
    player_->OnDiscChange = [this](TKsCdPlayer&, const std::string& drive, bool inserted) { DiscChange(drive, inserted); };
    connect(Action("PlayPlay"), &QAction::triggered, this, &TQvpMainFrm::PlayPlayExecute);
    connect(Action("PlayStop"), &QAction::triggered, this, &TQvpMainFrm::PlayStopExecute);
    connect(Action("PlayPause"), &QAction::triggered, this, &TQvpMainFrm::PlayPauseExecute);
    connect(Action("PlayNext"), &QAction::triggered, this, &TQvpMainFrm::PlayForwardExecute);
    connect(Action("PlayPrev"), &QAction::triggered, this, &TQvpMainFrm::PlayRewindExecute);
    connect(Action("Eject"), &QAction::triggered, this, &TQvpMainFrm::PlayEjectExecute);
    EnablePlayActions(false);
}

TOrderState TQvpMainFrm::OrderState() const
{
    return {settings_.PlayOrder, settings_.Repeat, currentRow_, windows_->PlayListForm->Selected()};
}

TDriveExtras* TQvpMainFrm::ExtrasOf(const std::string& drive)
{
    const int index = player_->GetDriveIndex(drive);
    return index >= 0 && index < static_cast<int>(extras_.size()) ? &extras_[static_cast<std::size_t>(index)] : nullptr;
}

bool TQvpMainFrm::MakeCurrent(int row, bool checkDrive)
{
    TPlayListForm& list = *windows_->PlayListForm;
    TTrackInfo* track = list.Row(row);
    if (!track || (checkDrive && !player_->StopDriveCheck(track->DriveLetter, false)))
        return false;
    list.Select(row);
    currentRow_ = row;
    // Written to disk, rows that follow one another on the disc are read as one play and cut
    // at the track boundaries, so that no sample is lost or doubled between their files.
    joinedRows_ = JoinedRows(row);
    partStartMs_ = 0;
    if (joinedRows_.size() > 1) {
        std::vector<TTrackInfo> tracks;
        for (const int r : joinedRows_)
            tracks.push_back(*list.Row(r));
        // The play made current before stays alive until the player has let go of it.
        auto joined = std::make_unique<TJoinedPlay>(tracks);
        player_->SetDiskWriterTracks(std::move(tracks));
        player_->SetCurrentTrack(&joined->Track());
        joined_ = std::move(joined);
    } else {
        player_->SetDiskWriterTracks({});
        player_->SetCurrentTrack(track);
    }
    StartCurrentTrack();
    return true;
}

std::vector<int> TQvpMainFrm::JoinedRows(int row)
{
    TPlayListForm& list = *windows_->PlayListForm;
    const TTrackInfo* first = list.Row(row);
    const int drive = first ? player_->GetDriveIndex(first->DriveLetter) : -1;
    TJoinConditions join;
    join.diskWriter = settings_.DiskWriterEnable;
    join.listOrder = settings_.PlayOrder == poList;
    join.mode = drive >= 0 ? player_->GetPlayMode(drive) : pmMci;
    join.speed = player_->GetSpeed();
    join.reverse = player_->GetReverse();
    if (!MayJoinPlays(join))
        return {row};
    // The rows the order plays next, while they go on down the list.
    const auto next = [&](int r) {
        const int after = ChooseAtEnd(list.Model(), {settings_.PlayOrder, settings_.Repeat, r, r}, random_);
        return after > r ? after : -1;
    };
    return JoinedRun(row, next, [&](int r) -> const TTrackInfo* { return list.Row(r); });
}

void TQvpMainFrm::PlayPlayExecute()
{
    if (player_->IsPaused()) {
        player_->Pause(); // resumes
        emit PlayStateChanged();
        return;
    }
    if (!windows_)
        return;
    TPlayListForm& list = *windows_->PlayListForm;
    if (list.Selected() < 0) {
        if (list.RowCount() == 0)
            return;
        list.Select(0);
    }
    if (settings_.PlayOrder == poList)
        currentRow_ = list.Selected();
    const int row = ChooseForPlay(list.Model(), OrderState(), random_);
    if (row < 0)
        list.Select(-1);
    else
        MakeCurrent(row, true);
}

void TQvpMainFrm::PlayStopExecute()
{
    StopPlayback();
}

void TQvpMainFrm::PlayPauseExecute()
{
    if (!player_->GetCurrentTrack())
        return;
    player_->Pause();
    emit PlayStateChanged();
}

void TQvpMainFrm::PlayForwardExecute()
{
    if (!windows_ || (player_->IsPaused() && !settings_.SelectInPause) || windows_->PlayListForm->RowCount() == 0)
        return;
    // A row the player cannot move to yet (it is starting a track) leaves everything as it is.
    const int row = ChooseNext(windows_->PlayListForm->Model(), OrderState(), random_);
    if (row < 0)
        StopPlayback();
    else
        MakeCurrent(row, true);
}

void TQvpMainFrm::PlayRewindExecute()
{
    if (!windows_ || (player_->IsPaused() && !settings_.SelectInPause) || windows_->PlayListForm->RowCount() == 0)
        return;
    if (player_->GetCurrentTrack() && PlayingTime() > 3000) {
        SeekTo(0);
        return;
    }
    const int row = ChoosePrevious(windows_->PlayListForm->Model(), OrderState(), random_);
    if (row < 0)
        StopPlayback();
    else
        MakeCurrent(row, true);
}

void TQvpMainFrm::PlayEnd()
{
    if (TTrackInfo* track = player_->GetCurrentTrack())
        if (TDriveExtras* extras = ExtrasOf(track->DriveLetter))
            extras->LastStopTick = NowTick();
    playing_ = false;
    if (InJoinedPlay())
        FollowJoinedPart(std::numeric_limits<std::int32_t>::max()); // every row started before the end
    emit PlayDisplayCleared();
    if (!joinedRows_.empty())
        currentRow_ = joinedRows_.back(); // the order goes on after the last row of the play
    const int row = windows_ ? ChooseAtEnd(windows_->PlayListForm->Model(), OrderState(), random_) : -1;
    if (row < 0 || !MakeCurrent(row, false))
        StopPlayback();
}

// A track that cannot be read ends with the error on the panel. Played to the sound
// device, the play goes on as the order says; written to disk, it stops there, so that
// no file after a failed one looks like a complete rip.
void TQvpMainFrm::PlayError()
{
    TTrackInfo* track = player_->GetCurrentTrack();
    const QString failed = track ? QString::fromStdString(texts_.Display("Messages", "ReadError"))
                                       .replace(QStringLiteral("%d"), QString::number(track->TrackNumber))
                                 : QString();
    if (track && !settings_.DiskWriterEnable && windows_) {
        if (TDriveExtras* extras = ExtrasOf(track->DriveLetter))
            extras->LastStopTick = NowTick();
        playing_ = false;
        emit PlayDisplayCleared();
        const int row = ChooseAtEnd(windows_->PlayListForm->Model(), OrderState(), random_);
        if (row >= 0 && MakeCurrent(row, false)) {
            lastError_ = failed;
            panel_->SetArtistLine(failed);
            return;
        }
    }
    StopPlayback();
    lastError_ = failed;
    panel_->SetInfoLine(failed);
}

void TQvpMainFrm::StartCurrentTrack()
{
    TTrackInfo* track = player_->GetCurrentTrack();
    if (!track)
        return;
    playing_ = false;
    lastError_.clear();
    ShowTrack(*PlayingTrack());
    panel_->SetLyricsIndicator(false);
    panel_->SetEmphasisIndicator(0);
    if (track->PreEmphasis) {
        const int index = player_->GetDriveIndex(track->DriveLetter);
        panel_->SetEmphasisIndicator(player_->GetPlayMode(index) == pmDigital && player_->DeEmphasize ? 1 : 2);
    }
    // A drive that played within its spin-up interval is still spinning: no wait.
    if (TDriveExtras* extras = ExtrasOf(track->DriveLetter)) {
        const std::uint32_t now = NowTick();
        const std::uint32_t last = extras->LastStopTick;
        const bool spinning = last != 0 && now - last <= static_cast<std::uint64_t>(extras->SpinUpInterval) * 60000;
        player_->SetSpinUpTime(player_->GetDriveIndex(track->DriveLetter),
                               spinning ? 0 : static_cast<std::int32_t>(extras->SpinUpTime));
        extras->LastStopTick = now;
    }
    emit PlayDisplayCleared();
    if (player_->Play()) {
        if (TDriveExtras* extras = ExtrasOf(track->DriveLetter))
            extras->TrayLoaded = true;
        playing_ = true;
        EnablePlayActions(true);
        emit TrackStarted(PlayingTrack());
    } else {
        ClearPlayDisplay();
    }
    emit PlayStateChanged();
}

bool TQvpMainFrm::StopPlayback()
{
    TTrackInfo* track = player_->GetCurrentTrack();
    if (!track)
        return false;
    if (TDriveExtras* extras = ExtrasOf(track->DriveLetter))
        extras->LastStopTick = NowTick();
    playing_ = false;
    if (!player_->Delete()) {
        playing_ = true;
        return false;
    }
    currentRow_ = -1;
    ClearPlayDisplay();
    emit PlayDisplayCleared();
    seekBar_->setValue(0);
    emit PlayStateChanged();
    return true;
}

void TQvpMainFrm::ClearPlayDisplay()
{
    panel_->SetTitleLine({});
    panel_->SetInfoLine({});
    panel_->SetArtistLine({});
    totalTimeText_ = QStringLiteral("00:00");
    shownSecond_ = -1;
    panel_->SetTimeText(QStringLiteral("00:00/00:00"));
    panel_->SetLyricsIndicator(false);
    panel_->SetEmphasisIndicator(0);
    EnablePlayActions(false);
}

void TQvpMainFrm::EnablePlayActions(bool playing)
{
    Action("PlayStop")->setEnabled(playing);
    Action("PlayPause")->setEnabled(playing);
}

void TQvpMainFrm::TimeCount(std::int32_t milliseconds)
{
    TTrackInfo* track = player_->GetCurrentTrack();
    if (!playing_ || milliseconds < 0 || !track)
        return;
    if (InJoinedPlay())
        FollowJoinedPart(milliseconds);
    const std::int32_t inTrack = std::max(milliseconds - partStartMs_, 0);
    emit PlayTimeChanged(inTrack / 10);
    const int seconds = inTrack / 1000;
    if (seconds > static_cast<int>(PlayingTrack()->GetLength() / 75) || seconds == shownSecond_)
        return;
    shownSecond_ = seconds;
    panel_->SetTimeText(TwoDigits(inTrack / 60000) + QLatin1Char(':') + TwoDigits(seconds % 60) + QLatin1Char('/') +
                        totalTimeText_);
    if (!seekDragging_)
        seekBar_->setValue(seconds);
}

void TQvpMainFrm::ShowTrack(TTrackInfo& track)
{
    const std::string& album = track.AlbumTitle.empty() ? track.DriveLetter : track.AlbumTitle;
    panel_->SetTitleLine(Shown(track.Title));
    panel_->SetInfoLine(QStringLiteral("(") + Shown(album) +
                        (track.TrackNumber == 100 ? QStringLiteral(" - Tr.All)")
                                                  : QStringLiteral(" - Tr.%1)").arg(track.TrackNumber)));
    panel_->SetArtistLine(Shown(track.Artist));
    const std::int64_t frames = AddressToFrames(track.EndAddress) - AddressToFrames(track.StartAddress);
    seekBar_->setRange(0, static_cast<int>(std::max<std::int64_t>(frames, 0) / 75));
    seekBar_->setValue(0);
    totalTimeText_ = QString::fromStdString(track.GetLengthText());
    shownSecond_ = -1;
    panel_->SetTimeText(QStringLiteral("00:00/") + totalTimeText_);
}

void TQvpMainFrm::FollowJoinedPart(std::int32_t milliseconds)
{
    // Each row's part of the joined play, in order: the one the time falls in is playing,
    // and the window shows it as the track, as a play of its own would. A disk writer
    // faster than the clock may pass a part between two ticks: each row still starts, in turn.
    const auto current = std::find(joinedRows_.begin(), joinedRows_.end(), currentRow_);
    if (current == joinedRows_.end())
        return;
    const std::size_t playing = joined_->PartAt(milliseconds);
    for (auto k = static_cast<std::size_t>(current - joinedRows_.begin()) + 1; k <= playing; ++k) {
        TTrackInfo* part = windows_->PlayListForm->Row(joinedRows_[k]);
        if (!part)
            return;
        currentRow_ = joinedRows_[k];
        partStartMs_ = static_cast<std::int32_t>(joined_->PartStartMs(k));
        windows_->PlayListForm->Select(currentRow_);
        ShowTrack(*part);
        emit TrackStarted(part);
    }
}

bool TQvpMainFrm::InJoinedPlay() const
{
    return joined_ && player_->GetCurrentTrack() == &joined_->Track();
}

TTrackInfo* TQvpMainFrm::PlayingTrack() const
{
    TTrackInfo* track = player_->GetCurrentTrack();
    if (!InJoinedPlay() || !windows_)
        return track;
    TTrackInfo* row = windows_->PlayListForm->Row(currentRow_);
    return row ? row : track;
}

std::int32_t TQvpMainFrm::PlayingTime() const
{
    const std::int32_t time = player_->GetTime();
    return InJoinedPlay() ? std::max(time - partStartMs_, 0) : time;
}

bool TQvpMainFrm::AutoPlayDrive(const std::string& drive)
{
    TPlayListForm& list = *windows_->PlayListForm;
    const int row = ChooseForAutoPlay(list.Model(), settings_.PlayOrder, drive, random_);
    if (row < 0)
        return false;
    MakeCurrent(row, true);
    return true;
}

void TQvpMainFrm::DiscChange(const std::string& drive, bool inserted)
{
    TDriveExtras* extras = ExtrasOf(drive);
    if (!extras || !windows_)
        return;
    TPlayListForm& list = *windows_->PlayListForm;
    if (inserted) {
        extras->LastStopTick = 0;
        extras->TrayLoaded = true;
        if (settings_.AutoLoad && list.LoadDrive(drive) && settings_.AutoPlay && !player_->GetCurrentTrack())
            AutoPlayDrive(drive);
        if (lastEjected_ == drive)
            lastEjected_.clear();
    } else {
        extras->TrayLoaded = false;
        list.UnloadDrive(drive);
        // The player cannot let go of a drive while it is starting a track there; the
        // disc is gone all the same, so the list tries again until it can.
        if (list.IsLoaded(drive))
            QTimer::singleShot(100, this, [this, drive] {
                const TDriveExtras* now = ExtrasOf(drive);
                if (now && !now->TrayLoaded)
                    DiscChange(drive, false);
            });
    }
}

void TQvpMainFrm::PlayEjectExecute()
{
    if (TTrackInfo* track = player_->GetCurrentTrack()) {
        const std::string drive = track->DriveLetter;
        StopPlayback();
        QThread::msleep(50);
        windows_->PlayListForm->UnloadDrive(drive);
        player_->EjectTray(drive);
        if (TDriveExtras* extras = ExtrasOf(drive))
            extras->TrayLoaded = false;
        lastEjected_ = drive;
        return;
    }
    TDriveExtras* extras = lastEjected_.empty() ? nullptr : ExtrasOf(lastEjected_);
    if (extras && !extras->TrayLoaded) {
        extras->TrayLoaded = true;
        player_->LoadTray(lastEjected_);
    }
}

void TQvpMainFrm::EjectMenuClick(const std::string& drive)
{
    TDriveExtras* extras = ExtrasOf(drive);
    if (!extras)
        return;
    if (extras->TrayLoaded) {
        ReleaseDrive(drive, true);
        windows_->PlayListForm->UnloadDrive(drive);
        extras->TrayLoaded = false;
        player_->EjectTray(drive);
    } else {
        extras->TrayLoaded = true;
        player_->LoadTray(drive);
    }
}

bool TQvpMainFrm::ReleaseDrive(const std::string& drive, bool same)
{
    TTrackInfo* track = player_->GetCurrentTrack();
    if (!track)
        return true;
    const std::string playing = track->DriveLetter;
    if (!player_->DeleteDriveCheck(drive, same))
        return false;
    if ((playing == drive) == same) {
        playing_ = false;
        currentRow_ = -1;
        ClearPlayDisplay();
        emit PlayDisplayCleared();
        seekBar_->setValue(0);
        if (TDriveExtras* extras = ExtrasOf(drive))
            extras->LastStopTick = NowTick();
        emit PlayStateChanged();
    }
    return true;
}

// The drive menu ticks the loaded drives; the track menu has a sub-menu per loaded drive,
// captioned with its album, whose items play its rows.
void TQvpMainFrm::RebuildDriveAndTrackMenus()
{
    if (!windows_)
        return;
    TPlayListForm& list = *windows_->PlayListForm;
    driveMenu_->clear();
    trackMenu_->clear();
    ejectMenu_->clear();
    for (int i = 0; i < player_->GetDriveCount(); ++i) {
        const std::string drive = player_->GetDriveLetter(i);
        QAction* item = driveMenu_->addAction(QString::fromStdString(drive));
        item->setCheckable(true);
        item->setChecked(list.IsLoaded(drive));
        connect(item, &QAction::triggered, this, [this, drive] { windows_->PlayListForm->ToggleDrive(drive); });
        connect(ejectMenu_->addAction(QString::fromStdString(drive)), &QAction::triggered, this,
                [this, drive] { EjectMenuClick(drive); });
        const std::string album = list.AlbumOf(drive);
        QMenu* sub = trackMenu_->addMenu(QString::fromStdString(album.empty() ? "&" + drive
                                                                              : DecodeForDisplay(EscapeAmpersands(album), 0)));
        sub->setEnabled(list.IsLoaded(drive));
        for (int row = 0; row < list.RowCount(); ++row) {
            const TTrackInfo* track = list.Row(row);
            if (track->DriveLetter != drive)
                continue;
            const int number = track->TrackNumber;
            connect(sub->addAction(Shown(EscapeAmpersands(track->Title))), &QAction::triggered, this,
                    [this, drive, number] { windows_->PlayListForm->PlayDriveTrack(drive, number); });
        }
    }
}

} // namespace vantrel
