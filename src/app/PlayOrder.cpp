/*
 * Picks the next track row for each command and play order by walking an IPlayRows view. List
 * order scans forward or backward for checked rows and, with repeat, wraps around once. Random
 * order counts the rows that qualify, draws one with the shared generator and walks to it. The
 * played marks form a round, cleared when it is used up with repeat or when play starts.
 */
#include "app/PlayOrder.h"

namespace vantrel {

namespace {

bool Valid(const IPlayRows& rows, int row)
{
    return row >= 0 && row < rows.Count();
}

bool CheckedRow(const IPlayRows& rows, int row)
{
    return Valid(rows, row) && rows.Checked(row);
}

// Walks the rows from 0 and takes the n-th (from 1) that qualifies.
template <class Qualifies>
int NthQualifying(const IPlayRows& rows, int n, Qualifies qualifies)
{
    // n counts down on each qualifying row. With n = 2 and rows 1, 4 and 6 qualifying, row 4 is
    // returned.
    for (int i = 0; i < rows.Count(); ++i)
        if (qualifies(i) && --n == 0)
            return i;
    return -1;
}

template <class Qualifies>
int DrawQualifying(const IPlayRows& rows, TPlayRandom& random, Qualifies qualifies)
{
    // Counting first makes the draw cover exactly the qualifying rows. Example: 3 rows qualify and
    // the generator gives 7; 7 % 3 = 1, so the 2nd qualifying row is taken.
    int count = 0;
    for (int i = 0; i < rows.Count(); ++i)
        count += qualifies(i) ? 1 : 0;
    if (count == 0)
        return -1;
    return NthQualifying(rows, static_cast<int>(random() % static_cast<unsigned>(count)) + 1, qualifies);
}

// List order after the current row: on to the end, then from the top with repeat.
int ListAfter(const IPlayRows& rows, const TOrderState& state)
{
    const int found = ForwardChecked(rows, state.current + 1, rows.Count() - 1);
    // The wrap runs from 0 up to and including the current row, so a lone checked current row
    // plays again.
    if (found >= 0 || !state.repeat)
        return found;
    return ForwardChecked(rows, 0, state.current);
}

} // namespace

int ForwardChecked(const IPlayRows& rows, int from, int last)
{
    // A negative start is raised to 0, and the scan also stops at the list's last row.
    for (int i = from < 0 ? 0 : from; i <= last && i < rows.Count(); ++i)
        if (rows.Checked(i))
            return i;
    return -1;
}

int BackwardChecked(const IPlayRows& rows, int from, int last)
{
    // A start past the end is lowered to the last row, and the scan never goes below 0.
    for (int i = from >= rows.Count() ? rows.Count() - 1 : from; i >= last && i >= 0; --i)
        if (rows.Checked(i))
            return i;
    return -1;
}

void ResetRandomRound(IPlayRows& rows)
{
    rows.ClearPlayed();
}

int PickRandomTrack(IPlayRows& rows, bool repeat, TPlayRandom& random)
{
    const int unplayed = DrawQualifying(rows, random, [&](int i) { return rows.Checked(i) && !rows.Played(i); });
    if (unplayed >= 0 || !repeat)
        return unplayed;
    // The new round draws among all checked rows, so it can pick the row that just finished.
    ResetRandomRound(rows);
    return DrawQualifying(rows, random, [&](int i) { return rows.Checked(i); });
}

int PickRandomTrackOfDrive(const IPlayRows& rows, const std::string& drive, TPlayRandom& random)
{
    return DrawQualifying(rows, random, [&](int i) { return rows.Checked(i) && rows.DriveOf(i) == drive; });
}

int ChooseForPlay(IPlayRows& rows, const TOrderState& state, TPlayRandom& random)
{
    switch (state.order) {
    case poSingle:
        return CheckedRow(rows, state.selected) ? state.selected : -1;
    case poList: {
        // Unlike ListAfter, the scan starts at the selected row itself, and the wrap stops just
        // before it.
        if (!Valid(rows, state.selected))
            return -1;
        const int found = ForwardChecked(rows, state.selected, rows.Count() - 1);
        if (found >= 0 || !state.repeat)
            return found;
        return ForwardChecked(rows, 0, state.selected - 1);
    }
    case poRandom:
        // A play command starts a fresh round, so earlier marks do not narrow the draw.
        ResetRandomRound(rows);
        return PickRandomTrack(rows, state.repeat, random);
    default:
        return -1;
    }
}

int ChooseAtEnd(IPlayRows& rows, const TOrderState& state, TPlayRandom& random)
{
    switch (state.order) {
    case poSingle:
        return state.repeat && CheckedRow(rows, state.current) ? state.current : -1;
    case poList:
        return ListAfter(rows, state);
    case poRandom:
        return PickRandomTrack(rows, state.repeat, random);
    default:
        return -1;
    }
}

int ChooseNext(IPlayRows& rows, const TOrderState& state, TPlayRandom& random)
{
    switch (state.order) {
    case poSingle:
        if (Valid(rows, state.selected))
            return rows.Checked(state.selected) ? state.selected : -1;
        // Without a valid selection, the current row replays only if it is at least 1. Row 0 or no
        // row gives -1.
        return state.current >= 1 && CheckedRow(rows, state.current) ? state.current : -1;
    case poList:
        return ListAfter(rows, state);
    case poRandom:
        return PickRandomTrack(rows, state.repeat, random);
    default:
        return -1;
    }
}

int ChoosePrevious(IPlayRows& rows, const TOrderState& state, TPlayRandom& random)
{
    switch (state.order) {
    case poSingle:
        // Example: with selected 3, a current row of -1 or 5 goes to row 3. Current 2 with
        // selected 5 gives row 2.
        if (state.current == -1 || state.current >= state.selected)
            return CheckedRow(rows, state.selected) ? state.selected : -1;
        return CheckedRow(rows, state.current) ? state.current : -1;
    case poList: {
        const int found = BackwardChecked(rows, state.current - 1, 0);
        if (found >= 0 || !state.repeat)
            return found;
        // With current -1 the first scan finds nothing, and the wrap then scans the whole list
        // from the bottom.
        return BackwardChecked(rows, rows.Count() - 1, state.current);
    }
    case poRandom:
        return PickRandomTrack(rows, state.repeat, random);
    default:
        return -1;
    }
}

int ChooseForAutoPlay(const IPlayRows& rows, std::int64_t order, const std::string& drive, TPlayRandom& random)
{
    switch (order) {
    case poSingle:
    case poList:
        // Single and list order both take the drive's first checked row; random ignores played
        // marks.
        return NthQualifying(rows, 1, [&](int i) { return rows.Checked(i) && rows.DriveOf(i) == drive; });
    case poRandom:
        return PickRandomTrackOfDrive(rows, drive, random);
    default:
        return -1;
    }
}

} // namespace vantrel
