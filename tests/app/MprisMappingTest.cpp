// The player's state as the desktop media-control interface reads it, and back: play order
// and repeat against loop status and shuffle, volume steps against volume, CD frames and
// hundredths of a second against microseconds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/MprisMapping.h"

namespace vantrel {
namespace {

TEST(MprisMapping, PlayOrderAndRepeatReadAsLoopStatusAndShuffle)
{
    struct Case {
        TPlayOrder order;
        const char* loop;
        bool shuffle;
    };
    const Case cases[] = {
        {{0, false}, "None", false},    {{0, true}, "Track", false},   {{1, false}, "None", false},
        {{1, true}, "Playlist", false}, {{2, false}, "None", true},    {{2, true}, "Playlist", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "order " << c.order.order << " repeat " << c.order.repeat);
        EXPECT_EQ(LoopStatusOf(c.order), c.loop);
        EXPECT_EQ(ShuffleOf(c.order), c.shuffle);
        // What a state reads as, asked for again, leaves the state as it is.
        EXPECT_EQ(OrderForLoopStatus(c.loop, c.order), c.order);
        EXPECT_EQ(OrderForShuffle(c.shuffle, c.order), c.order);
    }
}

TEST(MprisMapping, ALoopStatusOrShuffleAskedForMovesToTheNearestOrder)
{
    struct Case {
        TPlayOrder from;
        const char* loop;
        TPlayOrder wanted;
    };
    const Case loops[] = {
        {{1, true}, "None", {1, false}},     {{2, true}, "None", {2, false}},     {{0, true}, "None", {0, false}},
        {{1, false}, "Track", {0, true}},    {{2, false}, "Track", {0, true}},    {{0, false}, "Playlist", {1, true}},
        {{0, true}, "Playlist", {1, true}},  {{2, false}, "Playlist", {2, true}},
    };
    for (const Case& c : loops) {
        SCOPED_TRACE(c.loop);
        const auto wanted = OrderForLoopStatus(c.loop, c.from);
        ASSERT_TRUE(wanted.has_value());
        EXPECT_EQ(*wanted, c.wanted) << "from order " << c.from.order << " repeat " << c.from.repeat;
        EXPECT_EQ(LoopStatusOf(*wanted), c.loop);
    }
    for (const char* bad : {"", "none", "Tracks", "Playlist "})
        EXPECT_FALSE(OrderForLoopStatus(bad, {1, true}).has_value()) << "'" << bad << "'";

    EXPECT_EQ(OrderForShuffle(true, {0, true}), (TPlayOrder{2, true}));
    EXPECT_EQ(OrderForShuffle(true, {1, false}), (TPlayOrder{2, false}));
    EXPECT_EQ(OrderForShuffle(false, {2, true}), (TPlayOrder{1, true}));
    EXPECT_EQ(OrderForShuffle(false, {0, false}), (TPlayOrder{0, false}));
}

TEST(MprisMapping, VolumeStepsSpreadEvenlyFromLoudestToSilent)
{
    for (int step = 0; step <= 15; ++step) {
        const double volume = VolumeOfStep(step);
        EXPECT_NEAR(volume, (15 - step) / 15.0, 1e-12) << step;
        EXPECT_EQ(StepOfVolume(volume), step) << "step " << step << " reads back";
    }
    struct Case {
        double volume;
        int step;
    };
    const Case cases[] = {
        {1.0, 0},   {0.0, 15},  {0.5, 7},   {0.48, 8},  {0.97, 0}, {0.96, 1}, {0.03, 15},
        {0.04, 14}, {1.7, 0},   {-0.2, 15}, {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepOfVolume(c.volume), c.step) << c.volume;
    EXPECT_FALSE(StepOfVolume(std::nan("")).has_value());
    EXPECT_EQ(VolumeOfStep(-3), 1.0);
    EXPECT_EQ(VolumeOfStep(40), 0.0);
}

TEST(MprisMapping, PositionsInMicrosecondsMeetFramesAndHundredths)
{
    struct Case {
        std::int64_t frames;
        std::int64_t microseconds;
    };
    const Case cases[] = {
        {0, 0}, {1, 13'334}, {74, 986'667}, {75, 1'000'000}, {150, 2'000'000}, {18'000, 240'000'000},
        // 74:59:74, the longest audio disc
        {74 * 4500 + 59 * 75 + 74, 4'499'986'667},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MicrosecondsOfFrames(c.frames), c.microseconds) << c.frames;
        EXPECT_EQ(FramesOfMicroseconds(c.microseconds), c.frames) << c.microseconds;
    }
    // Every frame comes back as itself; a microsecond before it is the frame before.
    for (std::int64_t f = 1; f < 2000; ++f) {
        ASSERT_EQ(FramesOfMicroseconds(MicrosecondsOfFrames(f)), f);
        ASSERT_EQ(FramesOfMicroseconds(MicrosecondsOfFrames(f) - 1), f - 1);
    }
    EXPECT_EQ(MicrosecondsOfFrames(-5), 0);
    EXPECT_EQ(FramesOfMicroseconds(-1), 0);
    EXPECT_GT(MicrosecondsOfFrames(std::numeric_limits<std::int64_t>::max()), 0) << "held, not overflowed";

    EXPECT_EQ(HundredthsOfMicroseconds(30'000'000), 3000);
    EXPECT_EQ(HundredthsOfMicroseconds(9'999), 0);
    EXPECT_EQ(HundredthsOfMicroseconds(1'234'567), 123);
    EXPECT_EQ(HundredthsOfMicroseconds(-5'000'000), 0);
    EXPECT_EQ(HundredthsOfMicroseconds(std::numeric_limits<std::int64_t>::max()),
              std::numeric_limits<std::int32_t>::max());
}

TEST(MprisMapping, TrackPathsAreValidObjectPathsPerDriveAndTrack)
{
    EXPECT_EQ(TrackObjectPath("E:", 5), "/org/vantrel/track/E/5");
    EXPECT_EQ(TrackObjectPath("V:", 100), "/org/vantrel/track/V/100");
    EXPECT_EQ(TrackObjectPath("", 1), "/org/vantrel/track/_/1");
    EXPECT_EQ(TrackObjectPath("1-3:", 2), "/org/vantrel/track/1_3/2");
    EXPECT_NE(TrackObjectPath("E:", 5), TrackObjectPath("F:", 5));
}

} // namespace
} // namespace vantrel
