// Short pieces of music made from numbers alone, for the demo disc: a melody over chords,
// drums from noise bursts, a quiet bar, and a fade at the end. A sample depends only on the
// piece, its place in the track and the track's length, so an image comes out the same each
// time it is made.
#pragma once

#include <cstdint>

namespace vantrel::vdrive {

inline constexpr int kMusicPieces = 3;

// The stereo sample `t` samples into a track of `total` samples playing piece `piece`
// (1..kMusicPieces; others play as piece 1).
void MusicSample(int piece, std::int64_t t, std::int64_t total, std::int16_t& left, std::int16_t& right);

} // namespace vantrel::vdrive
