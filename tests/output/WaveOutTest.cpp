/*
 * Checks TWaveOut first against a PulseAudio daemon that the fixture starts, then against named
 * ALSA devices that need no daemon. The pulse tests write a stream whose frames name their own
 * positions and read back the server's recording, so a lost, repeated or moved frame shows as an
 * index that differs from its place. Each of these tests starts recording before Open and stops it
 * only after Close and a short wait. The other tests cover write timeouts around a reset and a
 * frozen server, the mapping from format records to ALSA formats, the refusal of pass-through on a
 * non-digital device, and how device indices resolve.
 */
#include "output/WaveOut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "common/PulseServer.h"
#include "output/StreamFrames.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::Played;
using testing::Stream;
using testing::WriteAll;

// Skips each test when no daemon can be started. Otherwise it points the output at the 'pulse'
// device with buffers of 250 ms each, since the tests below count 20 buffers as 5 s and 40 as 10
// s.
class WaveOutPulse : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.Ready())
            GTEST_SKIP() << "no PulseAudio daemon could be started here";
        ASSERT_TRUE(out.SetDevice(std::string("pulse")));
        ASSERT_TRUE(out.SetBuffer(250, 4));
    }
    // Declared before out, so the output is destroyed before the daemon it talks to.
    testing::PulseServer server;
    TWaveOut out;
};

TEST_F(WaveOutPulse, TheMonitorHearsEverySampleInOrder)
{
    // Recording begins before Open so that the first frames written are captured too.
    testing::PulseServer::Recording recording(server.File("played.raw"));
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    // Two seconds at 44100 frames per second gives 88200 frames, named 0 to 88199.
    const std::vector<std::uint32_t> frames = Stream(0, 44100 * 2);
    ASSERT_TRUE(WriteAll(out, frames));
    ASSERT_TRUE(out.Close());
    // Lets the last frames that Close drained reach the recording before it stops.
    std::this_thread::sleep_for(200ms);
    recording.Stop();
    const std::vector<std::int64_t> played = Played(recording.Frames());
    // Played skips silence, so the count matches only if no frame was lost or repeated; the loop
    // then proves the order.
    ASSERT_EQ(played.size(), frames.size());
    for (std::size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], static_cast<std::int64_t>(i)) << "frame " << i;
}

TEST_F(WaveOutPulse, PauseAndRestartNeitherDropNorRepeat)
{
    testing::PulseServer::Recording recording(server.File("paused.raw"));
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    ASSERT_TRUE(WriteAll(out, Stream(0, 44100)));
    ASSERT_TRUE(out.Pause());
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(out.Restart());
    // The second piece continues at 44100, so the recording must still read 0 to 88199 with no
    // break; the silence heard during the 400 ms pause is skipped by Played.
    ASSERT_TRUE(WriteAll(out, Stream(44100, 44100)));
    ASSERT_TRUE(out.Close());
    std::this_thread::sleep_for(200ms);
    recording.Stop();
    const std::vector<std::int64_t> played = Played(recording.Frames());
    ASSERT_EQ(played.size(), 88200u);
    for (std::size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], static_cast<std::int64_t>(i)) << "frame " << i;
}

TEST_F(WaveOutPulse, ResetGivesEveryBufferBack)
{
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    // With a timeout set, a Write that finds no free buffer returns false instead of waiting, and
    // that ends the filling loop below.
    out.SetTimeout(100);
    const std::vector<std::uint32_t> buffer = Stream(0, out.GetBufferFrames());
    int written = 0;
    while (written < 20 && out.Write(buffer.data(), buffer.size() * 4))
        ++written;
    EXPECT_GE(written, 4);
    EXPECT_LT(written, 20) << "a real-time device cannot take 5 s of audio at once";
    // The four writes that follow succeed only if Reset handed every queued buffer back.
    ASSERT_TRUE(out.Reset());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(out.Write(buffer.data(), buffer.size() * 4)) << "buffer " << i;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(out.Close());
    // Four 250 ms buffers drain in about 1 s, so 5 s leaves a wide margin.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "closing drains, then returns";
}

TEST_F(WaveOutPulse, AServerThatHangsFailsTheOutputInsteadOfBlockingItsCalls)
{
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    const std::vector<std::uint32_t> buffer = Stream(0, out.GetBufferFrames());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(out.Write(buffer.data(), buffer.size() * 4));
    server.Freeze();
    // What a playback thread does with the output: writes until it fails, then pauses,
    // resets and closes. Each must come back although the server never answers again.
    std::promise<void> done;
    // Each flag starts true, so a call that never returns leaves its flag true and fails the
    // checks below.
    bool wrote = true, paused = true, reset = true, closed = true;
    std::thread player([&] {
        // Stops at the first failed write, so at most 40 buffers are tried.
        for (int i = 0; i < 40 && wrote; ++i)  // 10 s of sound
            wrote = out.Write(buffer.data(), buffer.size() * 4);
        paused = out.Pause();
        reset = out.Reset();
        closed = out.Close();
        done.set_value();
    });
    // Waits with a bound, so a blocked output fails the test instead of hanging it.
    const bool inTime = done.get_future().wait_for(15s) == std::future_status::ready;
    server.Thaw();  // lets an output that waits for the server go on, so the test ends
    // Joined only after Thaw, because a player still waiting on the server would otherwise never
    // finish.
    player.join();
    EXPECT_TRUE(inTime) << "the output waited for the hung server";
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(paused);
    EXPECT_FALSE(reset);
    EXPECT_FALSE(closed);
    // The error must name the device that failed.
    EXPECT_NE(out.GetLastError().find("sound device 'pulse'"), std::string::npos) << out.GetLastError();
}

// Open fails for an unknown name, and Write and Close then fail on the output that never opened.
TEST(WaveOut, AMissingDeviceFailsToOpenWithItsName)
{
    TWaveOut out;
    ASSERT_TRUE(out.SetDevice(std::string("vantrel_no_such_device")));
    EXPECT_FALSE(out.Open());
    EXPECT_NE(out.GetLastError().find("vantrel_no_such_device"), std::string::npos) << out.GetLastError();
    EXPECT_FALSE(out.Write("x", 1));
    EXPECT_FALSE(out.Close());
}

TEST(WaveOut, FormatRecordsBecomeTheseAlsaFormats)
{
    struct Case {
        TWaveDataType type;
        bool extensible;
        snd_pcm_format_t alsa;
    };
    const Case cases[] = {
        {wdInt8, false, SND_PCM_FORMAT_U8},         {wdInt16, false, SND_PCM_FORMAT_S16_LE},
        {wdInt24, false, SND_PCM_FORMAT_S24_3LE},   {wdInt32, false, SND_PCM_FORMAT_S32_LE},
        {wdFloat32, false, SND_PCM_FORMAT_FLOAT_LE}, {wdFloat64, false, SND_PCM_FORMAT_FLOAT64_LE},
        {wdInt16, true, SND_PCM_FORMAT_S16_LE},     {wdInt24, true, SND_PCM_FORMAT_S24_3LE},
        {wdInt32, true, SND_PCM_FORMAT_S32_LE},     {wdFloat32, true, SND_PCM_FORMAT_FLOAT_LE},
    };
    for (const Case& c : cases) {
        TWaveOut out;
        // Each case goes through the same 44100 Hz stereo setting, so only the sample type and the
        // extensible flag vary.
        ASSERT_TRUE(out.SetFormatEx(c.type, c.extensible, 44100, 2, 3));
        EXPECT_EQ(TWaveOut::AlsaFormat(out.Format()), c.alsa) << int(c.type) << " " << c.extensible;
        // The ALSA null device throws the audio away, so the opened format can be checked without
        // sound hardware.
        ASSERT_TRUE(out.SetDevice(std::string("null")));
        ASSERT_TRUE(out.Open()) << out.GetLastError();
        EXPECT_EQ(out.Opened().format, c.alsa) << "the format the device was set to";
        EXPECT_EQ(out.Opened().channels, 2u);
        EXPECT_EQ(out.Opened().rate, 44100u);
        EXPECT_TRUE(out.Close());
    }
}

TEST(WaveOut, PassThroughOpensOnlyOnADigitalOutput)
{
    TWaveOut out;
    ASSERT_TRUE(out.SetFormatEx(wdAc3Spdif, false, 48000, 2, 0));
    ASSERT_TRUE(out.SetDevice(std::string("null")));
    EXPECT_FALSE(out.Open()) << "encoded frames must never play as noise";
    EXPECT_NE(out.GetLastError().find("cannot take AC-3/DTS pass-through"), std::string::npos) << out.GetLastError();
    // Decided by the device name alone: iec958 and hdmi names take pass-through, and default does
    // not.
    EXPECT_TRUE(TWaveOut::TakesPassThrough("iec958:CARD=0"));
    EXPECT_TRUE(TWaveOut::TakesPassThrough("hdmi:CARD=1,DEV=0"));
    EXPECT_FALSE(TWaveOut::TakesPassThrough("default"));
    ASSERT_TRUE(out.SetFormatEx(wdInt16, false, 44100, 2, 3));
    EXPECT_FALSE(TWaveOut::IsPassThrough(out.Format()));
}

TEST(WaveOut, DeviceZeroIsTheDefaultAndAnIndexBeyondTheListTakesIt)
{
    TWaveOut out;
    const int count = out.GetNumDevs();
    ASSERT_GE(count, 1);
    EXPECT_EQ(out.GetDevName(0), "default");
    // An index one past the list has an empty name, and SetDevice with an index beyond the list
    // selects default.
    EXPECT_EQ(out.GetDevName(count), "");
    ASSERT_TRUE(out.SetDevice(count + 5));
    EXPECT_EQ(out.DevicePcm(), "default");
}

}  // namespace
}  // namespace vantrel
