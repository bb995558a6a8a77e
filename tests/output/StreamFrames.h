// A test stream whose every 16-bit stereo frame names its own position, so that a
// recording shows at once which frames were lost, repeated or moved.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "output/AudioOut.h"

namespace vantrel::testing {

// Frame n: left = the low 16 bits of n, right = the next 14 bits with a marker bit, so no
// frame of the stream is silence.
inline std::uint32_t StreamFrame(std::uint32_t n) { return (n & 0xFFFF) | ((0x8000u | ((n >> 16) & 0x3FFF)) << 16); }
// The position a frame names; -1 for a frame that is not one of the stream.
inline std::int64_t StreamIndex(std::uint32_t frame)
{
    return (frame >> 31) ? static_cast<std::int64_t>(((frame >> 16) & 0x3FFF) << 16 | (frame & 0xFFFF)) : -1;
}

inline std::vector<std::uint32_t> Stream(std::uint32_t first, std::uint32_t count)
{
    std::vector<std::uint32_t> frames(count);
    for (std::uint32_t i = 0; i < count; ++i)
        frames[i] = StreamFrame(first + i);
    return frames;
}

// The stream positions in a recording, in order; silence skipped.
inline std::vector<std::int64_t> Played(const std::vector<std::uint32_t>& recorded)
{
    std::vector<std::int64_t> played;
    for (const std::uint32_t frame : recorded)
        if (frame != 0)
            played.push_back(StreamIndex(frame));
    return played;
}

// Writes frames in buffer-sized pieces, as the output manager does.
inline bool WriteAll(TAudioOut& out, const std::vector<std::uint32_t>& frames)
{
    const std::size_t per = out.GetBufferFrames();
    for (std::size_t at = 0; at < frames.size(); at += per)
        if (!out.Write(frames.data() + at, std::min(per, frames.size() - at) * 4))
            return false;
    return true;
}

}  // namespace vantrel::testing
