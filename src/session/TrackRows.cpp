/*
 * Keeps the track rows as TTrackInfo objects, each owned through a unique_ptr. It answers
 * IPlayRows queries by row index and tells the optional watcher around each insert, remove and
 * change. A row outside the list reads as unchecked and unplayed, with an empty drive and a null
 * track, and the setters ignore it. Growing or erasing the vector moves only the pointers, so a
 * track's address stays fixed while its row exists.
 */
#include "session/TrackRows.h"

#include <algorithm>

namespace vantrel {

TTrackRows::~TTrackRows()
{
    // The watcher still holds this object, so it is told before the rows go away.
    if (watcher_)
        watcher_->Detach();
}

bool TTrackRows::Checked(int row) const
{
    return Valid(row) && rows_[static_cast<std::size_t>(row)].checked;
}

bool TTrackRows::Played(int row) const
{
    return Valid(row) && rows_[static_cast<std::size_t>(row)].track->Played;
}

void TTrackRows::ClearPlayed()
{
    for (Row& row : rows_)
        row.track->Played = false;
}

std::string TTrackRows::DriveOf(int row) const
{
    return Valid(row) ? rows_[static_cast<std::size_t>(row)].track->DriveLetter : std::string();
}

TTrackInfo* TTrackRows::Track(int row) const
{
    return Valid(row) ? rows_[static_cast<std::size_t>(row)].track.get() : nullptr;
}

int TTrackRows::IndexOf(const TTrackInfo* track) const
{
    // Searches by address, not by contents: a copy with equal fields is not found and gives -1.
    for (int i = 0; i < Count(); ++i)
        if (rows_[static_cast<std::size_t>(i)].track.get() == track)
            return i;
    return -1;
}

void TTrackRows::Append(TTrackInfo track, bool checked)
{
    if (watcher_)
        watcher_->BeginInsert(Count(), Count());
    rows_.push_back({std::make_unique<TTrackInfo>(std::move(track)), checked});
    if (watcher_)
        watcher_->EndInsert();
}

void TTrackRows::SetChecked(int row, bool checked)
{
    if (!Valid(row))
        return;
    rows_[static_cast<std::size_t>(row)].checked = checked;
    if (watcher_)
        watcher_->Changed(row, row, true);
}

void TTrackRows::SetAllChecked(bool checked)
{
    for (Row& row : rows_)
        row.checked = checked;
    // An empty list gets no notice, since Changed(0, -1) would name no row.
    if (watcher_ && Count() > 0)
        watcher_->Changed(0, Count() - 1, true);
}

void TTrackRows::RemoveDrive(const std::string& drive)
{
    // Walking from the end means erase shifts only rows already visited, so i stays valid. With
    // rows for drives A, B, A and drive A removed, row 2 goes first, then row 0, each with its own
    // begin/end pair.
    for (int i = Count() - 1; i >= 0; --i)
        if (rows_[static_cast<std::size_t>(i)].track->DriveLetter == drive) {
            if (watcher_)
                watcher_->BeginRemove(i, i);
            rows_.erase(rows_.begin() + i);
            if (watcher_)
                watcher_->EndRemove();
        }
}

void TTrackRows::Exchange(int a, int b)
{
    if (a == b || !Valid(a) || !Valid(b))
        return;
    Row& x = rows_[static_cast<std::size_t>(a)];
    Row& y = rows_[static_cast<std::size_t>(b)];
    // Contents are copied through a spare TTrackInfo rather than swapping the unique_ptrs, so both
    // objects keep their addresses while holding each other's data. The watcher is told with
    // checks false because more than the marks changed.
    TTrackInfo keep;
    keep.CopyFrom(*x.track);
    x.track->CopyFrom(*y.track);
    y.track->CopyFrom(keep);
    std::swap(x.checked, y.checked);
    if (watcher_)
        watcher_->Changed(std::min(a, b), std::max(a, b), false);
}

} // namespace vantrel
