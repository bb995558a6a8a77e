#include "digital/Synchronizer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "digital/JitteredReader.h"

namespace vantrel {
namespace {

using testing::PositionSample;

// `count` samples of the generated disc from position `first` on.
std::vector<std::uint32_t> Samples(std::int64_t first, int count)
{
    std::vector<std::uint32_t> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = PositionSample(first + i);
    return samples;
}

struct TCut {
    TSyncResult result;
    int offset;
    int length;
};

TCut Cut(TSynchronizer& synchronizer, const std::vector<std::uint32_t>& block, int skip)
{
    TCut cut{srDisabled, -1, -1};
    cut.result = synchronizer.Process(block.data(), static_cast<int>(block.size()), cut.length, cut.offset, skip);
    EXPECT_EQ(cut.length, static_cast<int>(block.size()) - cut.offset);
    return cut;
}

// With the defaults (25-frame blocks, 5 frames of overlap, 2 compared) a first block covers
// samples 0..14699 and leaves samples 13524..14699 as the reference; the next read is asked
// from sample 11760 with a skip of 2940, so the reference is expected at 1764.
constexpr int kBlock = 14700, kNextRead = 11760, kSkip = 2940;

TEST(Synchronizer, WithoutCompareFramesEveryBlockIsCutAtTheNominalSkip)
{
    TSynchronizer synchronizer;
    EXPECT_TRUE(synchronizer.Setup(0));
    for (const int start : {0, 11760, 11760 + 11760 + 300}) {
        const TCut cut = Cut(synchronizer, Samples(start, kBlock), kSkip);
        EXPECT_EQ(cut.result, srDisabled);
        EXPECT_EQ(cut.offset, kSkip);
    }
    EXPECT_EQ(synchronizer.GetHeld(), 0);

    // A reference that cannot be allocated leaves it disabled as well.
    ASSERT_TRUE(synchronizer.Setup(2));
    EXPECT_FALSE(synchronizer.Setup(-1));
    EXPECT_EQ(synchronizer.GetFrames(), 0);
    EXPECT_EQ(Cut(synchronizer, Samples(0, kBlock), 0).result, srDisabled);
    EXPECT_EQ(Cut(synchronizer, Samples(kNextRead + 5, kBlock), kSkip).offset, kSkip);
}

TEST(Synchronizer, TheFirstBlockAfterSetupOrResetOnlyFillsTheReference)
{
    TSynchronizer synchronizer;
    ASSERT_TRUE(synchronizer.Setup(2));
    TCut cut = Cut(synchronizer, Samples(0, kBlock), 0);
    EXPECT_EQ(cut.result, srNoReference);
    EXPECT_EQ(cut.offset, 0);
    EXPECT_EQ(synchronizer.GetHeld(), 2 * 588);
    EXPECT_EQ(Cut(synchronizer, Samples(kNextRead, kBlock), kSkip).result, srMatchAfter);

    // After Reset even a read that is 100 samples late is cut where it was asked.
    synchronizer.Reset();
    EXPECT_EQ(synchronizer.GetHeld(), 0);
    cut = Cut(synchronizer, Samples(2 * kNextRead + 100, kBlock), kSkip);
    EXPECT_EQ(cut.result, srNoReference);
    EXPECT_EQ(cut.offset, kSkip);

    // A block shorter than the compare frames becomes the whole reference.
    synchronizer.Reset();
    EXPECT_EQ(Cut(synchronizer, Samples(5000, 500), 0).result, srNoReference);
    EXPECT_EQ(synchronizer.GetHeld(), 500);
    const std::vector<std::uint32_t> next = Samples(4700, 2000);
    cut = Cut(synchronizer, next, 800);
    EXPECT_EQ(cut.result, srMatchAfter);
    EXPECT_EQ(next[cut.offset], PositionSample(5500));

    // Setup starts over.
    ASSERT_TRUE(synchronizer.Setup(1));
    EXPECT_EQ(Cut(synchronizer, Samples(0, kBlock), 0).result, srNoReference);
    EXPECT_EQ(synchronizer.GetHeld(), 588);
}

TEST(Synchronizer, FindsWhereTheDriveReallyStarted)
{
    struct Case {
        int late; // samples by which the drive's data starts after the asked address
        TSyncResult result;
        int offset;
    };
    const Case cases[] = {
        {0, srMatchAfter, kSkip},          {3, srMatchBefore, kSkip - 3}, // found at 1761: 3 samples fewer are skipped
        {-3, srMatchAfter, kSkip + 3},                                    // found at 1767: 3 more
        {-700, srMatchAfter, kSkip + 700}, {1764, srMatchBefore, 1176},   // the reference is the block's first samples
        {1765, srNoMatch, kSkip},      // its first sample was not read: the nominal skip
        {-11759, srMatchAfter, 14699}, // the farthest candidate the 11 760 steps reach
        {-11760, srNoMatch, kSkip},    // one more would deliver nothing; it is not tried
    };
    for (const Case& c : cases) {
        TSynchronizer synchronizer;
        ASSERT_TRUE(synchronizer.Setup(2));
        Cut(synchronizer, Samples(0, kBlock), 0);
        const std::vector<std::uint32_t> block = Samples(kNextRead + c.late, kBlock);
        const TCut cut = Cut(synchronizer, block, kSkip);
        EXPECT_EQ(cut.result, c.result) << c.late;
        EXPECT_EQ(cut.offset, c.offset) << c.late;
        if (c.result != srNoMatch) { // the delivered audio continues the previous block exactly
            EXPECT_EQ(block[cut.offset], PositionSample(kBlock)) << c.late;
        }
        // The new block's end is the next reference, matched or not.
        EXPECT_EQ(synchronizer.GetHeld(), 1176);
        const std::vector<std::uint32_t> following = Samples(kNextRead + c.late + kNextRead, kBlock);
        EXPECT_EQ(Cut(synchronizer, following, kSkip).result, srMatchAfter) << c.late;
    }
}

TEST(Synchronizer, SearchesOutwardsTakingTheLaterCandidateAtEqualDistance)
{
    // A one-sample reference X, expected at 9 in a block of 20 with a skip of 10. The search
    // takes max(20 - 10, 9) = 10 steps: candidates 9..18 after, 9..0 before.
    constexpr std::uint32_t kX = 0xABCDEF01;
    struct Case {
        std::vector<int> at; // where X occurs in the block
        TSyncResult result;
        int offset;
    };
    const Case cases[] = {
        // Two places fit the whole reference and lead on differently: the nearer is taken and
        // the spot is reported as unresolved.
        {{9}, srMatchAfter, 10}, {{7, 11}, srUnresolved, 12}, {{7}, srMatchBefore, 8}, {{8, 11}, srUnresolved, 9},
        {{0}, srMatchBefore, 1}, {{18}, srMatchAfter, 19},    {{19}, srNoMatch, 10},   {{}, srNoMatch, 10},
    };
    for (const Case& c : cases) {
        TSynchronizer synchronizer;
        ASSERT_TRUE(synchronizer.Setup(1));
        ASSERT_EQ(Cut(synchronizer, {kX}, 0).result, srNoReference);
        ASSERT_EQ(synchronizer.GetHeld(), 1);
        std::vector<std::uint32_t> block = Samples(100, 20);
        for (const int at : c.at)
            block[at] = kX;
        const TCut cut = Cut(synchronizer, block, 10);
        EXPECT_EQ(cut.result, c.result) << ::testing::PrintToString(c.at);
        EXPECT_EQ(cut.offset, c.offset) << ::testing::PrintToString(c.at);
    }
}

TEST(Synchronizer, ASkipCoveringTheBlockDeliversAllOfItAndKeepsTheReference)
{
    TSynchronizer synchronizer;
    ASSERT_TRUE(synchronizer.Setup(2));
    Cut(synchronizer, Samples(0, kBlock), 0);
    for (const int skip : {2940, 5000}) {
        const TCut cut = Cut(synchronizer, Samples(50000, 2940), skip);
        EXPECT_EQ(cut.result, srSkipTooLarge) << skip;
        EXPECT_EQ(cut.offset, 0) << skip;
    }
    int length = -1, offset = -1;
    EXPECT_EQ(synchronizer.Process(nullptr, 0, length, offset, 0), srSkipTooLarge);
    EXPECT_EQ(length, 0);
    // Still the first block's end that the next block is matched against.
    EXPECT_EQ(Cut(synchronizer, Samples(kNextRead - 2, kBlock), kSkip).offset, kSkip + 2);
}

TEST(Synchronizer, DigitalSilenceMatchesAtTheNominalSkip)
{
    const std::vector<std::uint32_t> silence(kBlock, 0);
    TSynchronizer synchronizer;
    ASSERT_TRUE(synchronizer.Setup(2));
    Cut(synchronizer, silence, 0);
    for (const int skip : {kSkip, kSkip + 300, 1176}) {
        const TCut cut = Cut(synchronizer, silence, skip);
        EXPECT_EQ(cut.result, srMatchAfter) << skip;
        EXPECT_EQ(cut.offset, skip) << skip;
    }
}

// A stream of silence with short bursts, or a tone; the samples of [first, first + count).
std::vector<std::uint32_t> Stream(std::int64_t first, int count, const std::vector<std::int64_t>& bursts,
                                  int period = 0)
{
    std::vector<std::uint32_t> samples(count, 0);
    for (int i = 0; i < count; ++i) {
        const std::int64_t at = first + i;
        if (period > 0)
            samples[i] = 0x1000u + static_cast<std::uint32_t>(at % period) * 77u;
        for (const std::int64_t b : bursts)
            if (at >= b && at < b + 10)
                samples[i] = 0x8000u + static_cast<std::uint32_t>(at - b);
    }
    return samples;
}

TEST(Synchronizer, AnAmbiguousOverlapIsReadAgainWithMoreOverlapOrReported)
{
    // One compared frame, three kept. The first block delivers [0, 3000) with a burst at 1500;
    // the next read, asked from 1800 (skip 1200), comes 40 samples late: its overlap is silent,
    // and its new audio holds another burst at 3500, so where it is cut matters.
    const std::vector<std::int64_t> bursts = {1500, 3500};
    for (const bool mayRetry : {true, false}) {
        SCOPED_TRACE(mayRetry);
        TSynchronizer synchronizer;
        ASSERT_TRUE(synchronizer.Setup(1, 3));
        ASSERT_EQ(Cut(synchronizer, Stream(0, 3000, bursts), 0).result, srNoReference);
        ASSERT_EQ(synchronizer.GetHeld(), 1764);

        TSyncOptions options;
        options.mayRetry = mayRetry;
        const std::vector<std::uint32_t> late = Stream(1840, 3000, bursts);
        int length = 0, offset = 0;
        const TSyncResult result = synchronizer.Process(late.data(), 3000, length, offset, 1200, options);
        if (!mayRetry) {
            // Nothing settles it, and the drive has never been seen to stray: the place it was
            // asked for is taken (the next test has the drive's record settle such spots).
            EXPECT_EQ(result, srMatchAfter);
            EXPECT_EQ(offset, 1200);
            continue;
        }
        EXPECT_EQ(result, srAmbiguous);
        EXPECT_EQ(synchronizer.GetHeld(), 1764) << "nothing kept from a block to be read again";

        // Read again from 1236, all the kept audio overlapping: the burst at 1500 pins it.
        for (const int jitter : {-300, 0, 40, 250}) {
            TSynchronizer again = TSynchronizer();
            ASSERT_TRUE(again.Setup(1, 3));
            Cut(again, Stream(0, 3000, bursts), 0);
            const std::vector<std::uint32_t> block = Stream(1236 + jitter, 3000, bursts);
            const TCut cut = Cut(again, block, 1764);
            EXPECT_TRUE(cut.result == srMatchAfter || cut.result == srMatchBefore) << jitter;
            EXPECT_EQ(cut.offset, 1764 - jitter) << jitter;
        }
    }
}

TEST(Synchronizer, WhatMoreOverlapCannotSettleTheDrivesStrayingDoes)
{
    // One compared frame, three kept, bursts at 1500, 2900 and 5500. The first block delivers
    // [0, 3000). The second, asked from 1800, begins `second` samples off; the burst at 2900
    // in its overlap pins it. The third, asked from 3660, begins 40 samples late and its overlap
    // is silent, with the burst at 5500 ahead: every place in the silence fits.
    const std::vector<std::int64_t> bursts = {1500, 2900, 5500};
    struct Case {
        const char* what;
        int second, third;
        TSyncResult result;
    };
    const Case cases[] = {
        // A drive that reads where it is asked: no spot to report, the audio goes on exactly.
        {"never strayed", 0, 0, srMatchAfter},
        // One that has begun a read 60 samples off: the places within twice that are rivals.
        {"strayed before", 60, 40, srUnresolved},
        {"strayed before, early", -60, 40, srUnresolved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSynchronizer synchronizer;
        ASSERT_TRUE(synchronizer.Setup(1, 3));
        ASSERT_EQ(Cut(synchronizer, Stream(0, 3000, bursts), 0).result, srNoReference);
        const TCut second = Cut(synchronizer, Stream(1800 + c.second, 3000, bursts), 1200);
        ASSERT_EQ(second.offset, 1200 - c.second);
        ASSERT_NE(second.result, srUnresolved);

        const int delivered = 1800 + c.second + 3000; // the stream position the next block goes on from
        const std::vector<std::uint32_t> third = Stream(delivered - 1200 + c.third, 3000, bursts);
        int length = 0, offset = 0;
        const TSyncResult result = synchronizer.Process(third.data(), 3000, length, offset, 1200, TSyncOptions{});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(offset, 1200);
        if (result != srUnresolved) {
            const std::vector<std::uint32_t> expected = Stream(delivered, length, bursts);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), third.begin() + offset));
        }
    }
}

TEST(Synchronizer, PlacesThatLeadOnAlikeAreNoAmbiguity)
{
    struct Case {
        const char* what;
        std::vector<std::int64_t> bursts;
        int period;
        int late;
        int wanted;
        int shift; // of the delivered audio against the stream
    };
    const Case cases[] = {
        // A tone whose period (147) divides a frame: every place a period apart gives the same.
        {"tone", {}, 147, 60, INT_MAX, 0},
        {"tone read early", {}, 147, -200, INT_MAX, 0},
        // Silence until the end of what is kept; the burst after it is not delivered.
        {"burst beyond the kept samples", {1000, 4700}, 0, 40, 1500, 0},
        // Only silence delivered so far: any place is as good as a first read elsewhere, so
        // the nominal one is taken and the audio goes on 40 samples later than it would have.
        {"nothing but silence before", {3600}, 0, 40, INT_MAX, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSynchronizer synchronizer;
        ASSERT_TRUE(synchronizer.Setup(1, 3));
        // The first block delivers [2000, 3000): the burst at 1000 lies before it.
        const TCut first = Cut(synchronizer, Stream(0, 3000, c.bursts, c.period), 2000);
        ASSERT_EQ(first.result, srNoReference);
        TSyncOptions options;
        options.wanted = c.wanted;
        const std::vector<std::uint32_t> block = Stream(1800 + c.late, 3000, c.bursts, c.period);
        int length = 0, offset = 0;
        const TSyncResult result = synchronizer.Process(block.data(), 3000, length, offset, 1200, options);
        EXPECT_TRUE(result == srMatchAfter || result == srMatchBefore) << static_cast<int>(result);
        // What is delivered up to `wanted` equals the stream from 3000 (and the shift) on.
        const std::vector<std::uint32_t> expected =
            Stream(3000 + c.shift, std::min(length, c.wanted), c.bursts, c.period);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin() + offset));
    }
}

} // namespace
} // namespace vantrel
