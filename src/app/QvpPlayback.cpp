// The main window as the playback controller's view: the play menu's commands go to the
// controller, and what the controller tells (a track shown, started, its time, a stop, a
// read error, a drive loaded) is drawn on the panel, the seek bar and the menus and passed
// on to the other windows as signals.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSlider>

#include "app/AppWindows.h"
#include "app/DisplayPanel.h"
#include "app/PlayListForm.h"
#include "app/QvpMainFrm.h"
#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"
#include "session/PlaybackController.h"
#include "support/TextUtils.h"

namespace vantrel {

namespace {

QString TwoDigits(std::int64_t value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString Shown(const std::string& bytes)
{
    return QString::fromStdString(bytes);
}

} // namespace

void TQvpMainFrm::ConnectPlayer()
{
    // The timer raises the time on its own thread: only the queued call touches the window.
    // A call from this thread is queued too, behind those already waiting, so that a time
    // the timer raised before a seek never lands after the seek's own.
    controller_->ConnectPlayer(
        [this](std::function<void()> call) { QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection); });
    controller_->SetView(this);
    TPlaybackController& c = *controller_;
    connect(Action("PlayPlay"), &QAction::triggered, this, [&c] { c.Play(); });
    connect(Action("PlayStop"), &QAction::triggered, this, [&c] { c.Stop(); });
    connect(Action("PlayPause"), &QAction::triggered, this, [&c] { c.Pause(); });
    connect(Action("PlayNext"), &QAction::triggered, this, [&c] { c.Next(); });
    connect(Action("PlayPrev"), &QAction::triggered, this, [&c] { c.Previous(); });
    connect(Action("Eject"), &QAction::triggered, this, [&c] { c.Eject(); });
    EnablePlayActions(false);
}

int TQvpMainFrm::CurrentRow() const
{
    return controller_->CurrentRow();
}

bool TQvpMainFrm::Playing() const
{
    return controller_->Playing();
}

TTrackInfo* TQvpMainFrm::PlayingTrack() const
{
    return controller_->PlayingTrack();
}

std::int32_t TQvpMainFrm::PlayingTime() const
{
    return controller_->PlayingTime();
}

void TQvpMainFrm::SeekTo(std::int32_t hundredths)
{
    controller_->SeekTo(hundredths);
}

// --- what the controller tells ------------------------------------------------------------

int TQvpMainFrm::SelectedRow() const
{
    return windows_ ? windows_->PlayListForm->Selected() : -1;
}

void TQvpMainFrm::SelectRow(int row)
{
    if (windows_)
        windows_->PlayListForm->Select(row);
}

void TQvpMainFrm::ShowTrack(TTrackInfo& track)
{
    lastError_.clear();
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
    panel_->SetLyricsIndicator(false);
    panel_->SetEmphasisIndicator(0);
    if (track.PreEmphasis) {
        const int index = player_->GetDriveIndex(track.DriveLetter);
        panel_->SetEmphasisIndicator(
            player_->GetDriveSettings(index).PlayMode == pmDigital && player_->DeEmphasize ? 1 : 2);
    }
}

void TQvpMainFrm::RowStarted(TTrackInfo& row)
{
    EnablePlayActions(true);
    emit context_->TrackStarted(&row);
}

void TQvpMainFrm::TimeChanged(std::int32_t inTrack)
{
    emit context_->PlayTimeChanged(inTrack / 10);
    const int seconds = inTrack / 1000;
    const TTrackInfo* track = PlayingTrack();
    if (!track || seconds > static_cast<int>(const_cast<TTrackInfo*>(track)->GetLength() / 75) ||
        seconds == shownSecond_)
        return;
    shownSecond_ = seconds;
    panel_->SetTimeText(TwoDigits(inTrack / 60000) + QLatin1Char(':') + TwoDigits(seconds % 60) + QLatin1Char('/') +
                        totalTimeText_);
    if (!seekDragging_)
        seekBar_->setValue(seconds);
}

void TQvpMainFrm::DisplayCleared()
{
    emit context_->PlayDisplayCleared();
}

void TQvpMainFrm::Stopped()
{
    ClearPlayDisplay();
    seekBar_->setValue(0);
}

void TQvpMainFrm::StateChanged()
{
    ShowPlayState();
    emit context_->PlayStateChanged();
}

// A track that cannot be read is named on the panel: on the artist line while the order
// goes on with the next row, on the information line where the play stopped.
void TQvpMainFrm::ReadFailed(const TTrackInfo& row, bool goesOn)
{
    lastError_ = QString::fromStdString(texts_.Display("Messages", "ReadError"))
                     .replace(QStringLiteral("%d"), QString::number(row.TrackNumber));
    if (goesOn)
        panel_->SetArtistLine(lastError_);
    else
        panel_->SetInfoLine(lastError_);
}

// A sound output that fails: where to choose another on the information line, the
// output's own reason (the device and the system's words) on the artist line; play stops.
void TQvpMainFrm::OutputFailed(const TTrackInfo&, const std::string& why)
{
    const QString where = QString::fromStdString(texts_.Display("Messages", "OutputError"));
    lastError_ = where + QStringLiteral(": ") + QString::fromStdString(why);
    panel_->SetInfoLine(where);
    panel_->SetArtistLine(QString::fromStdString(why));
}

void TQvpMainFrm::DriveLoaded(const std::string& drive, bool loaded)
{
    if (windows_)
        windows_->PlayListForm->ShowDriveLoaded(drive, loaded);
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
                [this, drive] { controller_->EjectDrive(drive); });
        const std::string album = list.AlbumOf(drive);
        QMenu* sub = trackMenu_->addMenu(QString::fromStdString(album.empty() ? "&" + drive : EscapeAmpersands(album)));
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
