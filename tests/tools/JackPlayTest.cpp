// Playing a disc through the JACK output from end to end: emulated drive, player component,
// digital engine, the ASIO output on its JACK driver and a private JACK server on the dummy
// backend, where a second client records our ports. What it hears must be the track.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DiscSession.h"
#include "session/Ripper.h"
#include "common/JackServer.h"
#include "vdrive/DiscMaker.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

class JackPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.Ready())
            GTEST_SKIP() << "no JACK server could be started here";
        ASSERT_NO_FATAL_FAILURE(disc.Load("disc\ntrack length=00:03:00\n"));
        options.outputKind = 2;
        options.soundDevice = -1;
        for (const SoundDevice& d : SoundDevices(2))
            if (d.name == "JACK")
                options.soundDevice = d.index;
        ASSERT_GE(options.soundDevice, 0) << "the JACK driver is listed";
    }
    // Plays the track while a recorder connects our ports out_1 .. out_N to its inputs as
    // soon as the output registers them.
    bool Play(testing::JackRecorder& recorder, int ports, std::vector<RipTrackResult>& results,
              std::string& error)
    {
        bool connected = false;
        std::thread connect([&] { connected = recorder.ConnectPortsWhenThere("vantrel", ports, 5s); });
        const bool ran = RipTracks(disc.session, *disc.drive, options, results, error);
        connect.join();
        EXPECT_TRUE(connected) << "our ports appeared";
        return ran;
    }

    testing::JackServer server;
    testing::DiscSession disc;
    RipOptions options;
};

class JackPlayShifted : public JackPlay, public ::testing::WithParamInterface<int> {};

// With a channel shift of N the first N ports stay silent and left and right come out of
// the next two.
TEST_P(JackPlayShifted, ASecondClientHearsTheTrackSampleForSample)
{
    const int shift = GetParam();
    options.asioChannelShift = shift;
    testing::JackRecorder recorder(shift + 2, 44100 * 6);
    ASSERT_TRUE(recorder.Active()) << "status " << recorder.Status();
    std::vector<RipTrackResult> results;
    std::string error;
    ASSERT_TRUE(Play(recorder, shift + 2, results, error)) << error;
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].ok) << results[0].error;

    for (int silent = 1; silent <= shift; ++silent)
        for (const float v : recorder.Samples(silent))
            ASSERT_EQ(v, 0.0f) << "port " << silent << " before the shifted ones";
    testing::ExpectTheFirstTrack(recorder.Frames(shift + 1, shift + 2), 225);
}

INSTANTIATE_TEST_SUITE_P(ChannelShift, JackPlayShifted, ::testing::Values(0, 2));

TEST_F(JackPlay, AServerThatStopsMidPlayEndsThePlayWithTheError)
{
    std::thread stop([this] {
        std::this_thread::sleep_for(700ms);
        server.Stop();
    });
    std::vector<RipTrackResult> results;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const bool ran = RipTracks(disc.session, *disc.drive, options, results, error);
    stop.join();
    ASSERT_TRUE(ran) << error;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_NE(results[0].error.find("JACK"), std::string::npos) << results[0].error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << "well before the track's end";
}

}  // namespace
}  // namespace vantrel
