/*
 * Computes a track's CRC32 and its AccurateRip v1 and v2 sums in one pass, from audio that arrives
 * in pieces of any size. Add passes every byte to the CRC. It also regroups the bytes into whole
 * 4-byte samples, holding a sample split between pieces in partial_, and hands them to Take. Take
 * weights each sample by its 1-based place and also keeps the sums of the first 5 x 588 - 1 places
 * and the newest 5 x 588 samples. Finish uses these to take either end of the track off
 * afterwards.
 */
#include "session/RipChecks.h"

#include <array>
#include <cstring>
#include <algorithm>

#include <libdeflate.h>

namespace vantrel {

namespace {

constexpr std::size_t kSampleBytes = 4;
// Five CD frames of 588 samples each, which is 2940 samples.
constexpr std::uint64_t kSkippedSamples = 5 * 588;

std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

void TrackChecksummer::Add(const std::uint8_t* pcm, std::size_t bytes)
{
    crc_ = libdeflate_crc32(crc_, pcm, bytes);

    // The AccurateRip sums over whole samples (one may be split between two pieces); the
    // last ones are kept for a last track, which leaves them out.
    std::size_t at = 0;
    // Bytes of a split sample already held, found from the total so far. After pieces totalling 10
    // bytes, 2 are held. A next piece of 7 bytes completes that sample with 2 bytes, gives one
    // whole sample, and leaves 1 byte held for the next call.
    std::size_t pending = bytes_ % kSampleBytes;
    bytes_ += bytes;
    if (pending != 0) {
        while (pending < kSampleBytes && at < bytes)
            partial_[pending++] = pcm[at++];
        // The piece was too short to complete the sample. bytes_ already counts it, so the next
        // call knows where to go on.
        if (pending < kSampleBytes)
            return;
        Take(partial_, 1);
    }
    const std::size_t whole = (bytes - at) / kSampleBytes;
    Take(pcm + at, whole);
    at += whole * kSampleBytes;
    if (at < bytes)
        std::memcpy(partial_, pcm + at, bytes - at);
}

void TrackChecksummer::Take(const std::uint8_t* samples, std::size_t count)
{
    std::uint64_t place = places_;
    std::uint32_t v1 = v1_, v2 = v2_;
    std::size_t i = 0;
    // The places a first track leaves out, summed apart as well.
    for (; i < count && place + 1 < kSkippedSamples; ++i) {
        const std::uint64_t product = std::uint64_t{Le32(samples + i * kSampleBytes)} * ++place;
        const auto low = static_cast<std::uint32_t>(product), high = static_cast<std::uint32_t>(product >> 32);
        v1 += low;
        v2 += low + high;
        headV1_ += low;
        headV2_ += low + high;
    }
    for (; i < count; ++i) {
        const std::uint64_t product = std::uint64_t{Le32(samples + i * kSampleBytes)} * ++place;
        const auto low = static_cast<std::uint32_t>(product);
        v1 += low;
        v2 += low + static_cast<std::uint32_t>(product >> 32);
    }
    places_ = place;
    v1_ = v1;
    v2_ = v2;
    // The newest kSkippedSamples samples, oldest first.
    const std::size_t keep = std::min<std::size_t>(count, kSkippedSamples);
    // Old samples stay only as far as the new ones leave room. With 2940 kept and 100 new, the 100
    // oldest go.
    const std::size_t stay = std::min(tail_.size(), kSkippedSamples - keep);
    tail_.erase(tail_.begin(), tail_.end() - static_cast<long>(stay));
    for (std::size_t k = count - keep; k < count; ++k)
        tail_.push_back(Le32(samples + k * kSampleBytes));
}

TrackChecksums TrackChecksummer::Finish(bool firstTrack, bool lastTrack) const
{
    TrackChecksums sums;
    sums.crc32 = crc_;
    // Sums wrap at 32 bits, so what is left out is taken off again.
    std::uint32_t v1 = v1_, v2 = v2_;
    if (firstTrack) {
        v1 -= headV1_;
        v2 -= headV2_;
    }
    if (lastTrack) {
        const std::uint64_t from = places_ > kSkippedSamples ? places_ - kSkippedSamples + 1 : 1;
        // For a track that is both first and last, places below 2940 were already taken off with
        // the head sums. For 3000 samples, a last track takes off places 61 to 3000, but only 2940
        // to 3000 when it is also first.
        const std::uint64_t skipFrom = firstTrack ? std::max<std::uint64_t>(from, kSkippedSamples) : from;
        for (std::uint64_t place = skipFrom; place <= places_; ++place) {
            // The sample at places_ is the tail's last element; earlier places count back from it.
            const std::uint64_t product = std::uint64_t{tail_[tail_.size() - 1 - (places_ - place)]} * place;
            v1 -= static_cast<std::uint32_t>(product);
            v2 -= static_cast<std::uint32_t>(product) + static_cast<std::uint32_t>(product >> 32);
        }
    }
    sums.accurateRipV1 = v1;
    sums.accurateRipV2 = v2;
    return sums;
}

TrackChecksums ComputeChecksums(const std::uint8_t* pcm, std::size_t bytes, bool firstTrack, bool lastTrack)
{
    TrackChecksummer sums;
    sums.Add(pcm, bytes);
    return sums.Finish(firstTrack, lastTrack);
}

}  // namespace vantrel
