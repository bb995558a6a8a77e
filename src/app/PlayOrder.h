// Which row of the track list plays next: the choice for play, the end of a track, next
// and previous in each play order (single, list, random with its rounds) and with repeat.
// Only checked rows take part. Works on any list through IPlayRows; no drawing, no player.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace vantrel {

// The rows as the choice sees them.
class IPlayRows {
public:
    virtual ~IPlayRows() = default;
    virtual int Count() const = 0;
    virtual bool Checked(int row) const = 0;
    // Played in this random round (the player marks a track when it starts it).
    virtual bool Played(int row) const = 0;
    virtual void ClearPlayed() = 0;
    virtual std::string DriveOf(int row) const = 0;
};

// The play orders as the settings store them.
enum : std::int64_t { poSingle = 0, poList = 1, poRandom = 2 };

struct TOrderState {
    std::int64_t order = poList;
    bool repeat = false;
    int current = -1;  // the row playing or last made current, -1 for none
    int selected = -1; // the list's selection, -1 for none
};

// The program's random numbers: seeded once from the clock at start-up.
using TPlayRandom = std::mt19937;

// First checked row from `from` up to `last` (inclusive), or -1.
int ForwardChecked(const IPlayRows& rows, int from, int last);
// First checked row from `from` down to `last` (inclusive), or -1.
int BackwardChecked(const IPlayRows& rows, int from, int last);

// A checked row not yet played in this round; with repeat a finished round starts again
// (the played marks cleared). -1 when none qualifies.
int PickRandomTrack(IPlayRows& rows, bool repeat, TPlayRandom& random);
// A checked row of the drive, played marks ignored; -1 when the drive has none.
int PickRandomTrackOfDrive(const IPlayRows& rows, const std::string& drive, TPlayRandom& random);
void ResetRandomRound(IPlayRows& rows);

// The row the play command starts (the caller has resumed a paused player instead and
// selected row 0 when nothing was selected). -1 for none.
int ChooseForPlay(IPlayRows& rows, const TOrderState& state, TPlayRandom& random);
// The row after a track ended; -1 stops.
int ChooseAtEnd(IPlayRows& rows, const TOrderState& state, TPlayRandom& random);
// The row of the next command; -1 stops.
int ChooseNext(IPlayRows& rows, const TOrderState& state, TPlayRandom& random);
// The row of the previous command (the caller restarts a track that played over 3 s
// instead); -1 stops.
int ChoosePrevious(IPlayRows& rows, const TOrderState& state, TPlayRandom& random);
// The row an inserted disc plays by itself; -1 for none.
int ChooseForAutoPlay(const IPlayRows& rows, std::int64_t order, const std::string& drive, TPlayRandom& random);

} // namespace vantrel
