// The ASIO output on its JACK driver, against a private JACK server on the dummy backend:
// a second client records our ports, and what it hears must be what was written.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "common/JackServer.h"
#include "output/AsioOut.h"
#include "output/StreamFrames.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// Each test gets a private server; every test is skipped if it cannot start.
class JackOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.Ready())
            GTEST_SKIP() << "no JACK server could be started here";
        // Device 0 is the JACK driver; 24-bit samples in 32-bit words, stereo, 100 ms buffers.
        ASSERT_EQ(out.GetDevName(0), "JACK");
        ASSERT_TRUE(out.SetDevice(0));
        ASSERT_TRUE(out.SetFormatEx(wdInt24In32, false, 44100, 2, 3));
        ASSERT_TRUE(out.SetBuffer(100, 2));
    }
    // The stream's frames as the output manager hands them over: planar, 16-bit samples
    // on the 24-bit scale.
    bool WriteStream(std::uint32_t first, std::uint32_t count)
    {
        // Each stream frame packs left in its low 16 bits and right in its high 16 bits; the cast
        // to int16 restores the sign and ×256 lifts it to 24 bits, e.g. 0xFFFF → −1 → −256.
        const std::vector<std::uint32_t> frames = testing::Stream(first, count);
        const std::size_t per = out.GetBufferFrames();
        std::vector<std::int32_t> left(per), right(per);
        // Whole buffers of GetBufferFrames go out as planar blocks; the last block takes only what
        // remains, and the two channel vectors are reused between blocks.
        for (std::size_t at = 0; at < frames.size(); at += per) {
            const std::size_t n = std::min(per, frames.size() - at);
            for (std::size_t i = 0; i < n; ++i) {
                left[i] = static_cast<std::int16_t>(frames[at + i] & 0xFFFF) * 256;
                right[i] = static_cast<std::int16_t>(frames[at + i] >> 16) * 256;
            }
            const void* const channels[2] = {left.data(), right.data()};
            if (!out.WritePlanar(channels, n))
                return false;
        }
        return true;
    }
    // Opens the output while the recorder connects to its first ports as they appear, the
    // way a patchbay does; the output waits for that before it plays.
    bool OpenHeardBy(testing::JackRecorder& recorder, int ports)
    {
        // The recorder must start waiting before Open, because Open waits for the connection;
        // get() then waits for the recorder, and both results must be true.
        auto connected = std::async(std::launch::async,
                                    [&] { return recorder.ConnectPortsWhenThere("vantrel", ports, 5s); });
        const bool opened = out.Open();
        return connected.get() && opened;
    }
    testing::JackServer server;
    TAsioOut out;
};

TEST_F(JackOut, ASecondClientHearsEverySampleExactly)
{
    // Two ports with room for three seconds at 44100 Hz.
    testing::JackRecorder recorder(2, 44100 * 3);
    ASSERT_TRUE(recorder.Active());
    ASSERT_TRUE(OpenHeardBy(recorder, 2)) << out.GetLastError();
    // The driver's buffer follows the server's 512-frame period, not the 100 ms setting.
    EXPECT_EQ(out.AsioBufferSize(), 512) << "the server's period";
    ASSERT_TRUE(WriteStream(0, 44100 + 1002));  // ends with a short block
    // The zero-length write drains the queue before Close, so the tail reaches the recorder.
    ASSERT_TRUE(out.Write(nullptr, 0));
    ASSERT_TRUE(out.Close());
    const std::vector<std::int64_t> played = testing::Played(recorder.Frames(1, 2));
    for (std::size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], static_cast<std::int64_t>(i)) << "frame " << i << " of " << played.size();
    // The length is checked after the loop, so the first wrong frame is reported before any length
    // mismatch.
    ASSERT_EQ(played.size(), 44100u + 1002);
}

TEST_F(JackOut, TheChannelShiftMovesTheAudioToTheNextPorts)
{
    // Four outputs: the first two silent, then source channels 0 and 1, so the audio moves to
    // ports 3 and 4 and ports 1 and 2 must be all zeros.
    const int shifted[] = {-1, -1, 0, 1};
    ASSERT_TRUE(out.SetChannelMap(2, 4, shifted));
    testing::JackRecorder recorder(4, 44100 * 2);
    ASSERT_TRUE(recorder.Active());
    ASSERT_TRUE(OpenHeardBy(recorder, 4)) << out.GetLastError();
    ASSERT_TRUE(WriteStream(0, 22050));
    ASSERT_TRUE(out.Write(nullptr, 0));
    ASSERT_TRUE(out.Close());
    for (const int silent : {1, 2})
        for (const float v : recorder.Samples(silent))
            ASSERT_EQ(v, 0.0f) << "port " << silent;
    const std::vector<std::int64_t> played = testing::Played(recorder.Frames(3, 4));
    for (std::size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], static_cast<std::int64_t>(i)) << "frame " << i << " of " << played.size();
    ASSERT_EQ(played.size(), 22050u);
}

TEST_F(JackOut, AServerThatStopsFailsTheWritesWithoutHanging)
{
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    ASSERT_TRUE(WriteStream(0, 8820));
    // The server stops mid-play; up to 100 writes of 4410 frames, with a 10 s bound, must end in
    // failure and not a hang.
    server.Stop();
    const auto start = std::chrono::steady_clock::now();
    bool written = true;
    for (int i = 0; i < 100 && written; ++i)
        written = WriteStream(0, 4410);
    EXPECT_FALSE(written);
    EXPECT_NE(out.GetLastError().find("JACK"), std::string::npos) << out.GetLastError();
    EXPECT_TRUE(out.Close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(JackOutNoServer, OpenFailsAndSaysWhichDriver)
{
    ::setenv("JACK_DEFAULT_SERVER", "vantrel-no-such-server", 1);
    TAsioOut out;
    ASSERT_TRUE(out.SetDevice(0));
    EXPECT_FALSE(out.Open());
    EXPECT_NE(out.GetLastError().find("JACK"), std::string::npos) << out.GetLastError();
    EXPECT_EQ(out.GetState(), TAsioOut::kClosed);
    EXPECT_FALSE(out.WritePlanar(nullptr, 10));
}

}  // namespace
}  // namespace vantrel
