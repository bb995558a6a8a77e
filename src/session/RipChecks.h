// What a rip can be checked against: per track the CRC32
// of its audio and the AccurateRip v1 and v2 checksums, computed here for the user to
// compare with other rips (nothing is looked up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

struct TrackChecksums {
    std::uint32_t crc32 = 0;         // of the 16-bit stereo sample bytes as the WAV holds them
    std::uint32_t accurateRipV1 = 0; // the sum of each sample times its 1-based place
    std::uint32_t accurateRipV2 = 0; // the same product's high and low halves summed
};

// The figures of a track's audio taken as it comes, in pieces of any size, in one pass.
class TrackChecksummer {
public:
    void Add(const std::uint8_t* pcm, std::size_t bytes);
    // The disc's first audio track leaves out its first 5 x 588 - 1 samples, its last one
    // the last 5 x 588 (a drive's read offset may not reach them).
    TrackChecksums Finish(bool firstTrack, bool lastTrack) const;
    std::uint64_t Bytes() const { return bytes_; }

private:
    void Take(const std::uint8_t* samples, std::size_t count);

    std::uint32_t crc_ = 0;
    std::uint64_t bytes_ = 0;
    std::uint64_t places_ = 0;        // whole samples taken
    std::uint32_t v1_ = 0, v2_ = 0;   // over every sample from place 1
    std::uint32_t headV1_ = 0, headV2_ = 0; // of the places a first track leaves out
    std::uint8_t partial_[4] = {};    // a sample split between two pieces
    std::vector<std::uint32_t> tail_; // the last samples (oldest first), for a last track
};

TrackChecksums ComputeChecksums(const std::uint8_t* pcm, std::size_t bytes, bool firstTrack, bool lastTrack);

}  // namespace vantrel
