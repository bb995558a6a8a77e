#include "digital/Synchronizer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "drive/CdAddress.h"

namespace vantrel {

namespace {

constexpr std::size_t kSampleBytes = 4;
// The longest shift a stream may repeat with and still be taken as silence or a tone.
constexpr int kMaxStreamPeriod = 2 * kFrameSamples;

std::uint32_t SampleAt(const std::uint32_t* samples, int i)
{
    return samples[static_cast<std::size_t>(i)];
}

bool Equal(const std::uint32_t* a, const std::uint32_t* b, int count)
{
    return count <= 0 || std::memcmp(a, b, static_cast<std::size_t>(count) * kSampleBytes) == 0;
}

bool AllEqual(const std::uint32_t* samples, int from, int to, std::uint32_t value)
{
    for (int i = from; i < to; ++i)
        if (SampleAt(samples, i) != value)
            return false;
    return true;
}

} // namespace

// The places where the whole overlap fits; `nearest` is the one the search order meets first.
struct TSynchronizer::TCandidates {
    std::vector<int> at;
    int nearest = -1;
    int expected = 0;
    // The reference fits several places but none of them all the audio kept before (the
    // block was read too early or too late to hold it): the nearest is a guess.
    bool guessed = false;

    void Add(int b)
    {
        at.push_back(b);
        const auto rank = [this](int x) { return 2 * std::abs(x - expected) + (x < expected ? 1 : 0); };
        if (nearest < 0 || rank(b) < rank(nearest))
            nearest = b;
    }
};

bool TSynchronizer::Setup(int frames, int historyFrames)
{
    history_.reset();
    frames_ = 0;
    held_ = 0;
    capacity_ = 0;
    anchored_ = false;
    period_ = 0;
    drift_ = 0;
    if (frames == 0)
        return true;
    const int kept = std::max(frames, historyFrames);
    if (frames < 0 || kept > std::numeric_limits<std::int32_t>::max() / kFrameBytes)
        return false;
    history_.reset(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(kept) * kFrameSamples]);
    if (!history_)
        return false;
    frames_ = frames;
    capacity_ = kept * kFrameSamples;
    return true;
}

bool TSynchronizer::FitsHistory(const std::uint32_t* block, int at) const
{
    const int k = std::min(held_, frames_ * kFrameSamples);
    const int from = std::max(0, at + k - held_);
    const int count = at + k - from;
    return Equal(block + from, history_.get() + (held_ - count), count);
}

void TSynchronizer::FindCandidates(const std::uint32_t* block, int length, int lo, int hi, int nearest,
                                   TCandidates& found) const
{
    const int k = std::min(held_, frames_ * kFrameSamples);
    const std::uint32_t* reference = history_.get() + (held_ - k);
    const std::uint32_t first = reference[0];
    int anchor = 1;
    while (anchor < k && reference[anchor] == first)
        ++anchor;

    if (anchor < k) {
        // An ordinary reference: only places that agree on two of its samples are compared.
        const std::uint32_t marker = reference[anchor];
        int places = 0, onlyPlace = -1;
        for (int b = lo; b <= hi; ++b) {
            if (SampleAt(block, b + anchor) == marker && SampleAt(block, b) == first && Equal(block + b, reference, k)) {
                ++places;
                onlyPlace = b;
                if (FitsHistory(block, b))
                    found.Add(b);
            }
        }
        // A single place is taken as the search found it, as it always was.
        if (places == 1 && found.at.empty())
            found.Add(onlyPlace);
        found.guessed = found.at.empty() && places > 1;
        if (found.at.empty())
            found.Add(nearest);
        return;
    }

    // A constant reference (digital silence): the places are the runs of that value in the
    // block. A place fits when the run before it is exactly as long as the run at the end of
    // the history, or when both run past what the two hold.
    int historyRun = 0, places = 0;
    while (historyRun < held_ && SampleAt(history_.get(), held_ - 1 - historyRun) == first)
        ++historyRun;
    for (int r0 = 0; r0 < length;) {
        if (SampleAt(block, r0) != first) {
            ++r0;
            continue;
        }
        int r1 = r0;
        while (r1 < length && SampleAt(block, r1) == first)
            ++r1;
        const int from = std::max(r0, lo), to = std::min(r1 - k, hi);
        places += std::max(0, to - from + 1);
        for (int b = from; b <= to; ++b) {
            const int before = b + k - r0; // samples of the run up to the place's end
            const bool bothOpen = (r0 == 0 || before >= held_) && historyRun >= std::min(b + k, held_);
            if (bothOpen || (before == historyRun && historyRun < held_ && FitsHistory(block, b)))
                found.Add(b);
        }
        r0 = r1;
    }
    found.guessed = found.at.empty() && places > 1;
    if (found.at.empty())
        found.Add(nearest);
}

bool TSynchronizer::AllLeadOnAlike(const std::uint32_t* block, const TCandidates& candidates, int end, int k)
{
    if (candidates.at.size() < 2)
        return true;
    const int cut = candidates.nearest;
    const auto [lowest, highest] = std::minmax_element(candidates.at.begin(), candidates.at.end());
    const int from = std::max(0, cut + k - std::max(cut - *lowest, *highest - cut));
    if (from >= end || AllEqual(block, from, end, SampleAt(block, from)))
        return true; // silence (or one value) from the farthest place on
    // Places one period apart in a periodic signal: when the samples kept repeat with the
    // shortest shift, every place that is a whole number of those shifts away gives the same.
    int period = 0;
    for (const int other : candidates.at)
        if (other != cut && (period == 0 || std::abs(other - cut) < period))
            period = std::abs(other - cut);
    const int start = std::max(0, cut + k - period);
    const bool periodic = end - start > period && Equal(block + start + period, block + start, end - start - period);
    for (const int other : candidates.at) {
        const int shift = std::abs(other - cut);
        if (other == cut || (periodic && shift % period == 0))
            continue;
        // Both cuts deliver the same samples, and what follows the nearer one continues
        // alike, when the samples from a shift before the cut on repeat with that shift.
        const int at = std::max(0, cut + k - shift);
        if (end - at - shift <= 0 || !Equal(block + at + shift, block + at, end - at - shift))
            return false;
    }
    return true;
}

int TSynchronizer::OnlyPlaceWithinDrift(const std::uint32_t* block, int length, int k, const TCandidates& candidates,
                                        int end) const
{
    // Twice the farthest the reads have strayed: a drive that strays shows only part of its
    // range in a few reads, and a place just beyond them is still a rival.
    const int reach = 2 * drift_;
    const int expected = candidates.expected;
    TCandidates within;
    within.expected = expected;
    if (candidates.guessed) {
        // No place fits the audio kept before: the places where the reference alone fits.
        const std::uint32_t* reference = history_.get() + (held_ - k);
        for (int b = std::max(0, expected - reach); b <= std::min(length - k, expected + reach); ++b)
            if (Equal(block + b, reference, k))
                within.Add(b);
    } else {
        for (const int b : candidates.at)
            if (std::abs(b - expected) <= reach)
                within.Add(b);
    }
    if (within.at.empty() || !AllLeadOnAlike(block, within, end, k))
        return -1;
    return within.nearest;
}

void TSynchronizer::FollowPeriod(const std::uint32_t* samples, int count)
{
    if (count <= 0)
        return;
    if (held_ == 0) {
        // The first block: the shortest shift it repeats with, if any.
        for (int p = 1; p <= kMaxStreamPeriod && p < count; ++p)
            if (Equal(samples + p, samples, count - p)) {
                period_ = p;
                return;
            }
        anchored_ = true;
        return;
    }
    // Later blocks must go on repeating with that shift, from the audio kept before them.
    const int p = period_;
    anchored_ = p > held_ || !Equal(samples, history_.get() + (held_ - p), std::min(p, count)) ||
                (count > p && !Equal(samples + p, samples, count - p));
}

void TSynchronizer::Keep(const std::uint32_t* samples, int count)
{
    if (count >= capacity_) {
        std::memcpy(history_.get(), samples + (count - capacity_), static_cast<std::size_t>(capacity_) * kSampleBytes);
        held_ = capacity_;
        return;
    }
    const int stay = std::min(held_, capacity_ - count);
    std::memmove(history_.get(), history_.get() + (held_ - stay), static_cast<std::size_t>(stay) * kSampleBytes);
    std::memcpy(history_.get() + stay, samples, static_cast<std::size_t>(count) * kSampleBytes);
    held_ = stay + count;
}

TSyncResult TSynchronizer::Process(const void* data, int length, int& outLength, int& outOffset, int skip,
                                   const TSyncOptions& options)
{
    const auto* block = static_cast<const std::uint32_t*>(data);
    length = std::max(length, 0);
    skip = std::max(skip, 0);
    if (skip >= length) {
        outOffset = 0;
        outLength = length;
        return srSkipTooLarge; // the old reference stays
    }
    outOffset = skip;
    outLength = length - skip;
    if (!history_)
        return srDisabled;

    TSyncResult result = srNoReference;
    if (held_ > 0) {
        result = srNoMatch;
        const int k = std::min(held_, frames_ * kFrameSamples);
        const int expected = skip - k;
        const std::uint32_t* reference = history_.get() + (held_ - k);
        const auto matchesAt = [&](int at) { return Equal(block + at, reference, k); };
        const int steps = std::max(length - skip, expected);
        int found = -1;
        for (int i = 0; i < steps; ++i) {
            const int after = expected + i;
            if (after >= 0 && after <= length - k && matchesAt(after)) {
                found = after;
                break;
            }
            // At distance 0 the candidate is the one just tried.
            const int before = expected - i;
            if (i > 0 && before >= 0 && matchesAt(before)) {
                found = before;
                break;
            }
        }
        if (found >= 0) {
            // Every place in the search range where the reference fits, to tell a unique
            // match from one in silence or in a signal that repeats.
            TCandidates candidates;
            candidates.expected = expected;
            const long range = std::max(options.range, 0);
            const int lo = static_cast<int>(std::max<long>({0L, expected - steps + 1L, expected - range}));
            const int hi = static_cast<int>(std::min<long>({long{length} - k, expected + steps - 1L, expected + range}));
            FindCandidates(block, length, lo, hi, found, candidates);
            const int cut = candidates.nearest;
            // Up to the end of what the farthest place would deliver.
            const int farthest = *std::max_element(candidates.at.begin(), candidates.at.end());
            const long wantedEnd = static_cast<long>(farthest) + k + std::max(options.wanted, 0);
            const int end = static_cast<int>(std::min<long>(length, wantedEnd));
            // Before anything but silence was delivered, any of the places is as good as a
            // first read that started elsewhere.
            // While all delivered since Reset repeats with a shift (digital silence, a tone from
            // the start), places a whole number of such shifts apart are as good as a first
            // read that started elsewhere. In a tone only the expected place is taken so: a
            // guess at every block would let the track's end wander by whole periods.
            bool samePeriod = !anchored_ && period_ > 0 && (period_ == 1 || cut == expected);
            for (const int other : candidates.at)
                samePeriod = samePeriod && std::abs(other - cut) % period_ == 0;
            const bool ambiguous = !samePeriod && (candidates.guessed || !AllLeadOnAlike(block, candidates, end, k));
            if (ambiguous && options.mayRetry && cut + k < held_) {
                outOffset = cut + k;
                outLength = length - outOffset;
                return srAmbiguous; // more overlap reaches audio that is kept but not yet compared
            }
            // What more overlap cannot settle, the drive's own record may: a place the drive's
            // reads have never strayed as far as is no rival.
            const int place = ambiguous ? OnlyPlaceWithinDrift(block, length, k, candidates, end) : cut;
            outOffset = (place >= 0 ? place : cut) + k;
            result = place < 0 ? srUnresolved : place >= expected ? srMatchAfter : srMatchBefore;
            if (!ambiguous && candidates.at.size() == 1 && !candidates.guessed)
                drift_ = std::max(drift_, std::abs(cut - expected)); // the one place: where the read began
        }
        outLength = length - outOffset;
        if (result == srNoMatch && options.holdNoMatch)
            return srNoMatch;
    }

    if (!anchored_)
        FollowPeriod(block + outOffset, std::min(outLength, std::max(options.wanted, 0)));
    Keep(block + outOffset, outLength);
    return result;
}

} // namespace vantrel
