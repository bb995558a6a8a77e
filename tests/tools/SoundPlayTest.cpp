// Playing a disc through the sound device from end to end: emulated drive, player
// component, digital engine, ALSA's pulse device and a private PulseAudio daemon whose
// null sink's monitor is recorded. What is heard must be the track, sample for sample.
#include <gtest/gtest.h>

#include <future>

#include "DiscSession.h"
#include "session/Ripper.h"
#include "common/PulseServer.h"
#include "vdrive/DiscMaker.h"

namespace vantrel {
namespace {

class SoundPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a daemon, every test here is skipped rather than failed.
        if (!server.Ready())
            GTEST_SKIP() << "no PulseAudio daemon could be started here";
        // The disc has one three-second track.
        ASSERT_NO_FATAL_FAILURE(disc.Load("disc\ntrack length=00:03:00\n"));
        // This picks ALSA's device whose PCM name is "pulse". The check below requires an index
        // above zero, so a listing without it fails.
        for (const SoundDevice& d : SoundDevices())
            if (d.pcm == "pulse")
                options.soundDevice = d.index;
        ASSERT_GT(options.soundDevice, 0) << "ALSA lists its pulse device";
    }

    testing::PulseServer server;
    testing::DiscSession disc;
    RipOptions options;
};

// Plays the disc's track and checks that the null sink heard it, sample for sample.
void ExpectTheSinkHearsTheTrack(testing::PulseServer& server, DriveSession& session, const TKsCdRom& drive,
                                const RipOptions& options)
{
    // This records the null sink's monitor into heard.raw until Stop is called.
    testing::PulseServer::Recording recording(server.File("heard.raw"));
    std::vector<RipTrackResult> results;
    std::string error;
    ASSERT_TRUE(RipTracks(session, drive, options, results, error)) << error;
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].ok) << results[0].error;
    // Audio still on its way to the sink gets time to arrive before the recording stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    recording.Stop();

    testing::ExpectTheFirstTrack(recording.Frames(), 225);
}

TEST_F(SoundPlay, TheSinkHearsTheTrackSampleForSample)
{
    ExpectTheSinkHearsTheTrack(server, disc.session, *disc.drive, options);
}

TEST_F(SoundPlay, ThroughThePulseAudioOutputTooAndItsSinksAreListed)
{
    // SoundDevices(1) lists the sinks of the PulseAudio output, with the default sink first.
    const std::vector<SoundDevice> sinks = SoundDevices(1);
    ASSERT_EQ(sinks.size(), 2u) << "the default sink and the null sink";
    EXPECT_EQ(sinks[1].pcm, "test");
    options.outputKind = 1;
    options.soundDevice = sinks[1].index;
    ExpectTheSinkHearsTheTrack(server, disc.session, *disc.drive, options);
}

// The sink is unloaded 700 ms into a three-second track. The play must report it well before the
// track would end.
TEST_F(SoundPlay, ASinkThatGoesAwayMidPlayEndsThePlayWithTheError)
{
    options.outputKind = 1;
    options.soundDevice = 0;
    std::thread unplug([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        testing::CommandSucceeds("pactl unload-module module-null-sink");
    });
    std::vector<RipTrackResult> results;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const bool ran = RipTracks(disc.session, *disc.drive, options, results, error);
    // The thread is joined before any ASSERT can return, because destroying a joinable std::thread
    // terminates the program.
    unplug.join();
    // RipTracks succeeds as a whole, and the failure appears in the track's result.
    ASSERT_TRUE(ran) << error;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_NE(results[0].error.find("sound server"), std::string::npos) << results[0].error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "well before the track's end";
}

TEST_F(SoundPlay, ADeviceThatCannotBeOpenedEndsThePlayWithItsName)
{
    ::setenv("PULSE_SERVER", ("unix:" + disc.dir.File("no-daemon-here")).c_str(), 1);
    std::vector<RipTrackResult> results;
    std::string error;
    ASSERT_TRUE(RipTracks(disc.session, *disc.drive, options, results, error)) << error;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_NE(results[0].error.find("'pulse'"), std::string::npos) << results[0].error;
}

TEST_F(SoundPlay, AServerThatHangsMidPlayEndsThePlayWithAnError)
{
    std::vector<RipTrackResult> results;
    std::string error;
    bool frozen = false;
    auto play = std::async(std::launch::async, [&] {
        return RipTracks(disc.session, *disc.drive, options, results, error, [&](int, std::int64_t done, std::int64_t) {
            // Once the progress reports 300 done, the server is frozen, but only the first time.
            if (!frozen && done >= 300) {
                server.Freeze();
                frozen = true;
            }
        });
    });
    // The test waits at most 20 s for the play to end on its own.
    const bool inTime = play.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The thaw comes before get(), so a play still waiting can finish and get() returns.
    server.Thaw();  // lets a player that waits for the server go on, so the test ends
    ASSERT_TRUE(play.get()) << error;
    // inTime shows whether the play ended by itself before the thaw.
    EXPECT_TRUE(inTime) << "the play waited for the hung server";
    EXPECT_TRUE(frozen);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_NE(results[0].error.find("sound device 'pulse'"), std::string::npos) << results[0].error;
}

}  // namespace
}  // namespace vantrel
