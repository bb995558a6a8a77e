// The rules of a play that every front end follows: the rows a disc's table of contents
// gives and their "Track NN" names, when rows that follow one another on the disc are read
// as one continuous play, and which row a position in such a play belongs to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "discinfo/DiscLookup.h"
#include "drive/CdToc.h"
#include "drive/TrackInfo.h"
#include "engine/PlayerTypes.h"

namespace vantrel {

// How a disc becomes rows.
struct TRowRules {
    bool permitData = false;     // data tracks become rows too
    bool hidden = false;         // the audio before track 1 can be played
    bool hiddenAsTrack0 = true;  // ... as a row of its own (else track 1 starts with it)
    bool whole = false;          // one row for the whole disc instead of one per track
    bool manual = false;         // a table built from the sub-channel: rows move anywhere
    std::int64_t hiddenMin = 150; // frames of audio before track 1 that make a hidden track
    std::int64_t trackMin = 150;  // shorter tracks make no row
};

// The rows of the disc in the drive, in disc order: named from its record (titles) where
// that names them, "Track NN" elsewhere, with the disc's identifiers and the limits within
// which each row's start and end may move.
std::vector<TTrackInfo> BuildTrackRows(const std::string& drive, const TCdToc& toc, const TCddbParams& params,
                                       const TDiscTitles& titles, const TRowRules& rules);

// What decides whether rows may be read as one play.
struct TJoinConditions {
    bool diskWriter = false;   // the play is written to files
    bool listOrder = false;    // rows play in list order
    PlayModes mode = pmMci;
    int speed = 0;             // the speed step or code; 0 is the disc's own speed
    bool reverse = false;
    bool cdgPerTrack = false;  // each row also writes its own CD+G packs
};

// Only a play written to disk in list order whose samples are the disc's, one for one, can
// be cut by sample counts into one file per row; every separate play starts at its own
// unknown read offset and could double or lose samples where two tracks meet.
bool MayJoinPlays(const TJoinConditions& conditions);

// From `first`, the rows that `next` names one after another (-1: none), for as long as
// each follows the one before on the disc (FollowsOnDisc); `row` gives a row's track.
std::vector<int> JoinedRun(int first, const std::function<int(int row)>& next,
                           const std::function<const TTrackInfo*(int row)>& row);

// One play of rows that follow one another on the disc: the track the player plays for
// them, and which row a position in the play belongs to. A single row is a play of one part.
class TJoinedPlay {
public:
    explicit TJoinedPlay(std::vector<TTrackInfo> parts);

    std::size_t Count() const { return parts_.size(); }
    const TTrackInfo& Part(std::size_t part) const { return parts_[part]; }
    const std::vector<TTrackInfo>& Parts() const { return parts_; }
    // The track the player plays: the first part's start to the last part's end. Its
    // address stays the same for the object's life.
    TTrackInfo& Track() { return track_; }

    // The part that holds a position (ms from the play's start); past the end, the last.
    std::size_t PartAt(std::int64_t ms) const;
    std::int64_t PartStartMs(std::size_t part) const;
    std::int64_t PartLengthMs(std::size_t part) const;
    // A position of the play as a position within its part.
    std::int64_t InPart(std::size_t part, std::int64_t ms) const { return ms - PartStartMs(part); }

private:
    std::vector<TTrackInfo> parts_;
    std::vector<std::int64_t> startFrames_; // each part's start, frames from the play's start
    TTrackInfo track_;
};

} // namespace vantrel
