/*
 * Simulates a jittery drive and runs the forward reading loop of digital play against any block
 * source. Each disc sample encodes its own position, so a read's data shows where it really began.
 * PlayTrack reads a block, lets the synchronizer choose where to cut it, and appends the cut
 * audio. An ambiguous cut is read once more, reaching further back. Each block's result and its
 * place in the output are recorded.
 */
#include "JitteredReader.h"

#include <algorithm>
#include <cstring>

#include "drive/CdAddress.h"

namespace vantrel::testing {

namespace {
constexpr std::size_t kSampleBytes = 4;
}

std::uint32_t PositionSample(std::int64_t position)
{
    // Position p is stored as p + 1, so 0 is left for the silence before the disc: position 0
    // gives 1.
    return position < 0 ? 0 : static_cast<std::uint32_t>(position + 1);
}

std::int64_t SamplePosition(std::uint32_t sample)
{
    // The inverse mapping: silence (0) gives -1.
    return static_cast<std::int64_t>(sample) - 1;
}

bool TJitteredDisc::operator()(std::int64_t frame, int frames, std::uint8_t* out)
{
    // One offset is drawn per read, not per frame, so a whole block is shifted alike.
    const int offset = offset_(random_);
    offsets_.push_back(offset);
    const std::int64_t first = frame * kFrameSamples + offset;
    for (std::int64_t i = 0; i < std::int64_t{frames} * kFrameSamples; ++i) {
        const std::uint32_t sample = PositionSample(first + i);
        std::memcpy(out + i * kSampleBytes, &sample, kSampleBytes);
    }
    // Reads never fail here.
    return true;
}

TPlayback PlayTrack(const TBlockSource& source, std::int64_t startFrame, std::int64_t endFrame,
                    const TReadSettings& settings)
{
    TPlayback playback;
    TSynchronizer synchronizer;
    // Keeping readAtOnce - 1 frames lets a retry reach back that far.
    if (!synchronizer.Setup(settings.compares, settings.readAtOnce - 1))
        return playback;
    // A retry reads readAtOnce + overlaps frames, and a block reaching endFrame adds overlaps
    // more: 25/5 needs 35 frames.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(settings.readAtOnce + 2 * settings.overlaps) * kFrameBytes);
    const std::int64_t end = endFrame * kFrameSamples;
    std::int64_t position = startFrame * kFrameSamples;
    bool firstBlock = true;
    while (position < end) {
        const std::int64_t frame = position / kFrameSamples;
        // A cut need not end on a frame boundary; the remainder is added to the skip.
        const int partial = static_cast<int>(position % kFrameSamples);
        // The disc starts at frame 0 here: an overlap cannot reach before it.
        const int overlap = firstBlock ? 0 : static_cast<int>(std::min<std::int64_t>(settings.overlaps, frame));
        // With defaults after a first block of 14700 samples from frame 20: position 26460, frame
        // 45, overlap 5, read from 40, skip 2940.
        const std::int64_t readFrom = frame - overlap;
        // The last block takes `overlaps` frames beyond the end, as digital play does, so that
        // an early read still holds the track's last samples.
        const auto framesFrom = [&](std::int64_t from, int count) {
            const int frames = static_cast<int>(std::min<std::int64_t>(endFrame - from, count));
            return from + frames == endFrame ? frames + settings.overlaps : frames;
        };
        int frames = framesFrom(readFrom, settings.readAtOnce);
        if (!source(readFrom, frames, buffer.data())) {
            playback.readFailed = true;
            break;
        }
        TSyncOptions options;
        // Remaining samples, so the synchronizer weighs only audio still to be delivered.
        options.wanted = static_cast<int>(end - position);
        // As digital play does: an ambiguous overlap is read again reaching back as far as
        // the synchronizer keeps audio.
        const int reach = firstBlock ? 0 : static_cast<int>(std::min<std::int64_t>(settings.readAtOnce - 1, frame));
        // A retry is allowed only where reaching back gives more overlap than the first read had.
        options.mayRetry = settings.retry && reach > overlap;
        options.range = std::max(settings.overlaps, 1) * kFrameSamples;
        int count = 0, offset = 0;
        TSyncResult result = synchronizer.Process(buffer.data(), frames * kFrameSamples, count, offset,
                                                  overlap * kFrameSamples + partial, options);
        if (result == srAmbiguous) {
            // With the earlier numbers, reach is 24: 30 frames from frame 21, skip 14112.
            frames = framesFrom(frame - reach, settings.readAtOnce + settings.overlaps);
            if (!source(frame - reach, frames, buffer.data())) {
                playback.readFailed = true;
                break;
            }
            options.mayRetry = false;
            result = synchronizer.Process(buffer.data(), frames * kFrameSamples, count, offset,
                                          reach * kFrameSamples + partial, options);
            ++playback.retries;
        }
        // Drops the extra frames read past the end.
        count = static_cast<int>(std::min<std::int64_t>(count, end - position));
        const std::size_t first = playback.samples.size();
        playback.blocks.push_back({result, first, count});
        // Without this stop, position would never advance and the loop would not end.
        if (count == 0)
            break;
        playback.samples.resize(first + count);
        std::memcpy(playback.samples.data() + first, buffer.data() + static_cast<std::size_t>(offset) * kSampleBytes,
                    static_cast<std::size_t>(count) * kSampleBytes);
        position += count;
        firstBlock = false;
    }
    return playback;
}

} // namespace vantrel::testing
