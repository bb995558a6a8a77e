// The same whole-track reading, now from the emulated drive with its read jitter: READ CD
// blocks of a generated disc whose samples name their own position, joined by the
// synchronizer, must give the disc's audio sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <memory>

#include "common/TempDir.h"
#include "common/TestDisc.h"
#include "digital/JitteredReader.h"
#include "vdrive/DiscMaker.h"
#include "vdrive/drive/VirtualDrive.h"

namespace vantrel {
namespace {

using testing::PlayTrack;
using testing::TPlayback;
using testing::TReadSettings;

constexpr std::int64_t kStart = 20, kEnd = 2020;  // sectors of the generated track

std::int64_t Position(std::uint32_t sample)
{
    return vdrive::CounterPosition(static_cast<std::int16_t>(sample & 0xFFFF), static_cast<std::int16_t>(sample >> 16));
}

class EmulatedDriveRead : public ::testing::Test {
protected:
    EmulatedDriveRead()
    {
        disc = testing::MakeTestDisc(dir, "disc\ntrack length=00:30:00\n");
    }

    TPlayback Play(const std::string& options, const TReadSettings& settings)
    {
        return Play(options, settings, kStart, kEnd);
    }

    TPlayback Play(const std::string& options, const TReadSettings& settings, std::int64_t start, std::int64_t end)
    {
        vdrive::DriveOptions parsed;
        std::string error;
        EXPECT_TRUE(vdrive::ParseDriveOptions(options, parsed, error)) << error;
        vdrive::VirtualDrive drive(parsed);
        drive.Insert(disc);
        auto source = [&drive](std::int64_t frame, int frames, std::uint8_t* out) {
            const std::uint8_t cdb[12] = {0xBE, 0, static_cast<std::uint8_t>(frame >> 24),
                                          static_cast<std::uint8_t>(frame >> 16), static_cast<std::uint8_t>(frame >> 8),
                                          static_cast<std::uint8_t>(frame), 0, 0, static_cast<std::uint8_t>(frames),
                                          0x10, 0, 0};
            const auto result = drive.Execute(cdb, sizeof cdb, vdrive::Direction::In, out,
                                              static_cast<std::size_t>(frames) * 2352);
            return result.status == vdrive::kStatusGood;
        };
        return PlayTrack(source, start, end, settings);
    }

    testing::TempDir dir;
    std::shared_ptr<vdrive::Disc> disc;
};

TEST_F(EmulatedDriveRead, JitterTheOverlapAbsorbsGivesTheDiscSampleForSample)
{
    // At 25/5/2 a read may be off the first read by (5 - 2) x 588 samples; the drive's
    // jitter is per read, so +-880 stays inside that.
    for (const char* options : {"jitter=0", "jitter=300,seed=1", "jitter=880,seed=7"}) {
        SCOPED_TRACE(options);
        const TPlayback played = Play(options, TReadSettings{});
        ASSERT_FALSE(played.readFailed);
        ASSERT_EQ(played.samples.size(), static_cast<std::size_t>(kEnd - kStart) * 588);
        const std::int64_t first = Position(played.samples.front());
        ASSERT_GE(first, 0);
        EXPECT_LE(std::abs(first - (kStart + 150) * 588), 880) << "the first read is taken as it comes";
        // Everything before the last block follows on without a repeat or a gap.
        const std::size_t checked = played.blocks.back().first;
        std::size_t breaks = 0;
        for (std::size_t i = 0; i < checked; ++i)
            breaks += Position(played.samples[i]) != first + static_cast<std::int64_t>(i);
        EXPECT_EQ(breaks, 0u);
        for (std::size_t b = 1; b + 1 < played.blocks.size(); ++b)
            EXPECT_TRUE(played.blocks[b].result == srMatchAfter || played.blocks[b].result == srMatchBefore)
                << "block " << b;
    }
}

TEST_F(EmulatedDriveRead, MoreJitterIsReportedAndAMatchNeverRepeatsOrSkips)
{
    const TPlayback played = Play("jitter=4000,seed=3", TReadSettings{});
    ASSERT_FALSE(played.readFailed);
    int unmatched = 0;
    for (std::size_t b = 1; b < played.blocks.size(); ++b) {
        const testing::TPlayedBlock& block = played.blocks[b];
        if (block.result == srNoMatch) {
            ++unmatched;
            continue;
        }
        const std::int64_t previous = Position(played.samples[block.first - 1]);
        for (int i = 0; i < block.count; ++i)
            ASSERT_EQ(Position(played.samples[block.first + static_cast<std::size_t>(i)]), previous + 1 + i)
                << "block " << b << " sample " << i;
    }
    EXPECT_GT(unmatched, 0);
}

// The index of the first sample of `played` that differs from `image` at the shift that
// matches longest (image[i] is the disc's sample at the start of `played` - margin + i),
// played.size() when one shift matches all of it.
std::size_t LongestMatch(const std::vector<std::uint32_t>& played, const std::vector<std::uint32_t>& image, int margin)
{
    std::size_t best = 0;
    for (int s = -margin; s <= margin; ++s) {
        std::size_t i = 0;
        const auto at = static_cast<std::size_t>(margin + s);
        while (i < played.size() && at + i < image.size() && played[i] == image[at + i])
            ++i;
        best = std::max(best, i);
    }
    return best;
}

class HardMaterialRead : public EmulatedDriveRead {
protected:
    HardMaterialRead()
    {
        // Tracks of 10 s at sectors 75, 825, 1575 and 2325, between two of counter audio.
        disc = testing::MakeTestDisc(dir.Path().string() + "/hard", "disc\n"
                                                                  "track length=00:01:00\n"
                                                                  "track length=00:10:00 audio=gaps\n"
                                                                  "track length=00:10:00 audio=bursts\n"
                                                                  "track length=00:10:00 audio=tone:300\n"
                                                                  "track length=00:10:00 audio=tone:75\n"
                                                                  "track length=00:01:00\n");
    }
};

TEST_F(HardMaterialRead, SilenceRunsTonesAndBurstsJoinAtOneShiftOrTheSpotIsReported)
{
    // Each track is read alone with jitter inside the overlap, under several seeds. Silence
    // runs (up to 8000 samples, longer than the overlap) and bursts are settled by reading
    // again with more overlap: they join at one shift with nothing reported. A tone is the
    // same at every period, so only where it meets the next track can its length be wrong;
    // there the spot must be reported. Nowhere may the audio slip before a reported spot.
    struct Case {
        std::int64_t sector;
        bool resolvable;
    };
    const Case tracks[] = {{75, true}, {825, true}, {1575, false}, {2325, false}};
    // A tone heard from a track's start is as good at any whole number of its periods; the
    // places compared lie up to the overlap (2940) from the expected one.
    constexpr int kMargin = 5000;
    constexpr std::size_t kTrackSamples = 750 * 588;
    for (const Case& track : tracks) {
        const TPlayback exact = Play("jitter=0", TReadSettings{}, track.sector - 10, track.sector + 760);
        ASSERT_EQ(exact.samples.size(), 770u * 588);
        // image[i] is the disc's sample at the track's start - kMargin + i.
        const std::vector<std::uint32_t> image(exact.samples.begin() + 10 * 588 - kMargin, exact.samples.end());
        for (const char* options : {"jitter=880,seed=1", "jitter=880,seed=2", "jitter=500,seed=3", "jitter=880,seed=4"}) {
            SCOPED_TRACE(::testing::Message() << "track at sector " << track.sector << ", " << options);
            const TPlayback played = Play(options, TReadSettings{}, track.sector, track.sector + 750);
            ASSERT_EQ(played.samples.size(), kTrackSamples);
            const std::size_t good = LongestMatch(played.samples, image, kMargin);
            std::size_t firstSpot = kTrackSamples;
            for (const testing::TPlayedBlock& block : played.blocks)
                if (block.result == srUnresolved) {
                    firstSpot = block.first;
                    break;
                }
            if (track.resolvable) {
                EXPECT_EQ(good, kTrackSamples);
                EXPECT_EQ(firstSpot, kTrackSamples) << "a spot reported where reading again settles it";
                EXPECT_GT(played.retries, 0);
            } else {
                EXPECT_GE(good, firstSpot) << "a slip before any reported spot";
                EXPECT_GE(firstSpot, kTrackSamples - 3 * 14700) << "a spot inside the tone, where every place leads on alike";
            }
        }
    }
}

}  // namespace
}  // namespace vantrel
