// Lines up each freshly read block of CD audio with the audio already delivered. A drive may
// start a read a few samples away from the asked address; the reader re-reads some frames of
// overlap, and this finds where the previous block's last samples recur in the new one.
//
// In digital silence or a periodic signal the last samples recur at many places. A match is
// taken only when it is the one place where the whole overlap fits the audio delivered
// before; when several fit and they would lead on differently, the reader is told so, to
// read again with more overlap. What that cannot settle is settled by how far the drive's
// reads have strayed in this play (on a drive that reads where it is asked, the place asked
// for); only where several places lie within that is the spot reported, never slipped over.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>

namespace vantrel {

// What Process found. The reader cuts the block at the returned offset whatever the result.
enum TSyncResult : std::uint8_t {
    srDisabled = 0,       // no compare frames: cut at the nominal skip
    srNoReference = 1,    // first block since Setup or Reset: cut at the nominal skip
    srMatchAfter = 2,     // the reference recurs at or after its expected place
    srMatchBefore = 3,    // the reference recurs before its expected place
    srAmbiguous = 4,      // several places fit the overlap this block holds: read it again with
                          // more overlap (only when the caller may retry; nothing was changed)
    srNoMatch = 15,       // not within the search range: cut at the nominal skip
    srUnresolved = 16,    // several places within the drive's drift fit all the audio kept, and
                          // they lead on differently: cut at the one nearest the expected place;
                          // the spot is uncertain
    srSkipTooLarge = 255, // the skip covers the whole block: all of it is delivered
};

// How a reader wants an ambiguous match handled.
struct TSyncOptions {
    // Samples from the cut on that the reader keeps (the rest lies beyond its range):
    // candidates that differ only beyond them lead on alike.
    int wanted = INT_MAX;
    // The reader can read the block again starting further back: an ambiguity that more
    // overlap might settle answers srAmbiguous and leaves everything as it was.
    bool mayRetry = false;
    // How far from the expected place a drive's read may plausibly start (the overlap it
    // reads): places farther off are no rivals of the match found.
    int range = INT_MAX;
    // The reader will read the block again when no place fits: srNoMatch then leaves
    // everything as it was (the block is cut at the nominal skip all the same).
    bool holdNoMatch = false;
};

// Works in samples of 4 bytes (one 16-bit stereo pair). One per play, owned and called by
// the reading thread only.
class TSynchronizer {
public:
    // Frees any reference and keeps the last `frames` frames of each block from now on;
    // 0 disables synchronization. `historyFrames` (when larger) is how much of the audio
    // delivered before is kept to settle ambiguous matches: a reader that reads again with
    // more overlap reaches back that far. False, leaving it disabled, when the reference
    // cannot be allocated (a negative count included).
    bool Setup(int frames, int historyFrames = 0);
    // Forgets the reference: the next block is cut at the nominal skip and only refills it.
    void Reset()
    {
        held_ = 0;
        anchored_ = false;
        period_ = 0;
    }

    // `data` holds `length` samples of a new block, whose first `skip` samples repeat audio
    // already delivered if the drive read exactly where asked. On return the samples to
    // deliver are [outOffset, length), outLength = length - outOffset. The reference is
    // searched for around its expected place skip - held, alternately after and before it
    // (after first at equal distance), and must match bit for bit. Negative counts are
    // taken as 0.
    TSyncResult Process(const void* data, int length, int& outLength, int& outOffset, int skip,
                        const TSyncOptions& options = {});

    int GetFrames() const { return frames_; } // 0 while disabled
    int GetHeld() const { return held_; }     // samples of delivered audio kept
    int GetHistoryFrames() const { return capacity_ / 588; }

private:
    struct TCandidates;
    // Where the reference fits within [lo, hi], widened to all the overlap the block holds.
    void FindCandidates(const std::uint32_t* block, int length, int lo, int hi, int nearest,
                        TCandidates& found) const;
    bool FitsHistory(const std::uint32_t* block, int at) const;
    // The place to cut at when more overlap cannot settle the candidates: the nearest of
    // those within twice the drift seen so far, if they all lead on alike; -1 otherwise.
    int OnlyPlaceWithinDrift(const std::uint32_t* block, int length, int k, const TCandidates& candidates,
                             int end) const;
    // Whether cutting at any of the places delivers the same samples up to `end`.
    static bool AllLeadOnAlike(const std::uint32_t* block, const TCandidates& candidates, int end, int k);
    void Keep(const std::uint32_t* samples, int count);
    // Follows whether all audio delivered since Reset repeats with one shift.
    void FollowPeriod(const std::uint32_t* samples, int count);

    std::unique_ptr<std::uint32_t[]> history_; // the last held_ samples delivered
    std::int32_t frames_ = 0;
    std::int32_t held_ = 0;
    std::int32_t capacity_ = 0; // samples the history holds at most
    // Since Reset all audio delivered repeated every period_ samples (digital silence, a
    // tone) until anchored_.
    bool anchored_ = false;
    std::int32_t period_ = 0;
    // The farthest from the asked place a read has begun since Setup, in samples, from the
    // blocks whose overlap fitted one place only. Reset keeps it: it belongs to the drive.
    std::int32_t drift_ = 0;
};

} // namespace vantrel
