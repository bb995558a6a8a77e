// How the player's state reads in the desktop media-control interface and back: play
// order and repeat as loop status and shuffle, the 16 volume steps as a volume between 0
// and 1, CD frames and the player's hundredths of a second as microseconds, and a track
// row as an object path. Pure functions; the bus adaptor (MprisAdaptor) uses them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The main window's play order (0 single, 1 list, 2 random) with its repeat switch.
struct TPlayOrder {
    int order = 0;
    bool repeat = false;
    bool operator==(const TPlayOrder&) const = default;
};

// "None" without repeat; with repeat "Track" in single order, else "Playlist".
std::string LoopStatusOf(TPlayOrder current);
// Random order is shuffle.
bool ShuffleOf(TPlayOrder current);
// The order a client asks for by a loop status, starting from the current one: "None" only
// turns repeat off, "Track" is single order with repeat, "Playlist" repeat in list order
// (random order stays random). Nothing for an unknown status.
std::optional<TPlayOrder> OrderForLoopStatus(std::string_view status, TPlayOrder current);
// Shuffle on is random order, off leaves random order for list order; repeat is kept.
TPlayOrder OrderForShuffle(bool shuffle, TPlayOrder current);

inline constexpr int kLoudestStep = 0;
inline constexpr int kSilentStep = 15;
// Step 0 (loudest) is 1.0, step 15 (silent) is 0.0, evenly between.
double VolumeOfStep(int step);
// The nearest step; above 1 is the loudest step, below 0 silence; nothing for NaN.
std::optional<int> StepOfVolume(double volume);

// CD frames (1/75 s) in microseconds, rounded up so that FramesOfMicroseconds gives the
// same frame back.
std::int64_t MicrosecondsOfFrames(std::int64_t frames);
std::int64_t FramesOfMicroseconds(std::int64_t microseconds);
// The player seeks in hundredths of a second (truncated).
std::int32_t HundredthsOfMicroseconds(std::int64_t microseconds);

// The object path naming a track row: its drive letter and track number, such as
// "/org/vantrel/track/E/5" (track 100 is the whole disc).
std::string TrackObjectPath(std::string_view driveLetter, std::int32_t trackNumber);

} // namespace vantrel
