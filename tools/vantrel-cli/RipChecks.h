// What a rip can be checked against, and the WAV files it is cut into: per track the CRC32
// of its audio and the AccurateRip v1 and v2 checksums, computed here for the user to
// compare with other rips (nothing is looked up).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::cli {

struct TrackChecksums {
    std::uint32_t crc32 = 0;         // of the 16-bit stereo sample bytes as the WAV holds them
    std::uint32_t accurateRipV1 = 0; // the sum of each sample times its 1-based place
    std::uint32_t accurateRipV2 = 0; // the same product's high and low halves summed
};

// The disc's first audio track leaves out its first 5 x 588 - 1 samples, its last one the
// last 5 x 588 (a drive's read offset may not reach them).
TrackChecksums ComputeChecksums(const std::uint8_t* pcm, std::size_t bytes, bool firstTrack, bool lastTrack);

// The bytes of a WAV file's "data" chunk; empty when the file cannot be read or has none.
std::vector<std::uint8_t> ReadWavData(const std::string& path);

// Writes 16-bit stereo 44100 Hz samples as a WAV file; false with a message.
bool WriteWav(const std::string& path, const std::uint8_t* pcm, std::size_t bytes, std::string& error);

}  // namespace vantrel::cli
