// The PulseAudio output against a private daemon whose null sink's monitor is recorded:
// what the sink hears must be what was written, frame for frame.
#include "output/DirectSoundOut.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/PulseServer.h"
#include "output/StreamFrames.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::Played;
using testing::Stream;
using testing::WriteAll;

// The manager's end of play: zero-length writes until the output says it has drained.
int Drain(TDirectSoundOut& out)
{
    // Returns how many zero-length writes were accepted before the first refusal, so 0 means the
    // very first one already reported the queue drained; the cap of 100 stops an output that never
    // refuses from hanging the test.
    int writes = 0;
    while (out.Write(nullptr, 0) && writes < 100)
        ++writes;
    return writes;
}

// Played turns the recorded frames back into stream indices, so a dropped, repeated or reordered
// frame fails at its position; the count is checked first so a short recording fails before
// indexing.
void ExpectInOrder(const std::vector<std::int64_t>& played, std::size_t count)
{
    ASSERT_EQ(played.size(), count);
    for (std::size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], static_cast<std::int64_t>(i)) << "frame " << i;
}

class DirectSoundOutPulse : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test in the fixture is skipped rather than failed when no private daemon starts;
        // the 250 ms buffer set here is what the pacing test divides its one-second stream by.
        if (!server.Ready())
            GTEST_SKIP() << "no PulseAudio daemon could be started here";
        ASSERT_TRUE(out.SetBuffer(250, 2));
    }
    // Declared before out, so the daemon is constructed before the output and destroyed after it.
    testing::PulseServer server;
    TDirectSoundOut out;
};

TEST_F(DirectSoundOutPulse, TheMonitorHearsEverySampleInOrderAndTheDrainEndsThePlay)
{
    // The recording starts before Open so the monitor captures the very first frames.
    testing::PulseServer::Recording recording(server.File("played.raw"));
    ASSERT_TRUE(out.SetDevice(0));
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    // Before any audio has been written, even the first zero-length write is refused.
    EXPECT_FALSE(out.Write(nullptr, 0)) << "nothing written, nothing to drain";
    ASSERT_TRUE(WriteAll(out, Stream(0, 44100 + 1000)));  // ends with a short block
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(Drain(out), 0) << "the first zero-length write plays out the queue";
    // A lower bound of 100 ms shows the drain blocked until the queued audio played, instead of
    // returning at once.
    EXPECT_GT(std::chrono::steady_clock::now() - before, 100ms) << "the drain waits for the queued audio";
    ASSERT_TRUE(out.Close());
    // The pause lets the last audio reach the monitor before the recording stops.
    std::this_thread::sleep_for(200ms);
    recording.Stop();
    ExpectInOrder(Played(recording.Frames()), 44100 + 1000);
}

TEST_F(DirectSoundOutPulse, WritesArePacedByTheSegmentsTheServerHolds)
{
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    const auto start = std::chrono::steady_clock::now();
    // 44100 frames at 44100 Hz is one second, four 250 ms segments; with only two held by the
    // server, the writer must wait for at least one to play.
    ASSERT_TRUE(WriteAll(out, Stream(0, 44100)));  // four segments of 250 ms, two held
    EXPECT_GT(std::chrono::steady_clock::now() - start, 300ms) << "the writer waits for room";
    // Reset discards what is queued, so the following zero-length write has nothing to drain and
    // is refused.
    ASSERT_TRUE(out.Reset());
    EXPECT_FALSE(out.Write(nullptr, 0)) << "after a reset there is nothing to drain";
    EXPECT_TRUE(out.Close());
}

TEST_F(DirectSoundOutPulse, PauseAndRestartNeitherDropNorRepeat)
{
    testing::PulseServer::Recording recording(server.File("paused.raw"));
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    // 33075 frames are 750 ms; the second half continues at index 33075, so a gap or repeat around
    // the 400 ms pause breaks the 0..66149 sequence.
    ASSERT_TRUE(WriteAll(out, Stream(0, 33075)));
    ASSERT_TRUE(out.Pause());
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(out.Restart());
    ASSERT_TRUE(WriteAll(out, Stream(33075, 33075)));
    Drain(out);
    ASSERT_TRUE(out.Close());
    std::this_thread::sleep_for(200ms);
    recording.Stop();
    ExpectInOrder(Played(recording.Frames()), 66150);
}

TEST_F(DirectSoundOutPulse, ASinkThatGoesAwayFailsTheWritesWithoutHanging)
{
    // The null sink is chosen by its name, so the error after unloading can name it.
    ASSERT_TRUE(out.SetDevice(std::string("test")));
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    ASSERT_TRUE(WriteAll(out, Stream(0, 22050)));
    // Unloading the module removes the sink from under the open stream.
    ASSERT_TRUE(testing::CommandSucceeds("pactl unload-module module-null-sink"));
    bool written = true;
    const auto start = std::chrono::steady_clock::now();
    // At most 20 writes of 11025 frames (250 ms each), and the 5 s bound below turns a blocking
    // write into a failure instead of a hang.
    for (int i = 0; i < 20 && written; ++i)
        written = WriteAll(out, Stream(0, 11025));
    EXPECT_FALSE(written);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(out.GetLastError().find("sink 'test'"), std::string::npos) << out.GetLastError();
    // After the failure the drain ends at once and Close still succeeds.
    EXPECT_EQ(Drain(out), 0);
    EXPECT_TRUE(out.Close());
}

TEST_F(DirectSoundOutPulse, DeviceZeroIsTheDefaultSinkThenTheSinksByDescription)
{
    // The daemon has only the null sink, so the list is the default entry plus that sink.
    const int count = out.GetNumDevs();
    ASSERT_EQ(count, 2) << "the default sink and the null sink";
    EXPECT_EQ(out.GetDevName(0), "Default sink");
    EXPECT_FALSE(out.GetDevName(1).empty());
    EXPECT_NE(out.GetDevName(1), "test") << "the description, not the name";
    // An index past the list gives an empty name rather than failing.
    EXPECT_EQ(out.GetDevName(2), "");
    ASSERT_TRUE(out.SetDevice(1));
    EXPECT_EQ(out.DeviceSink(), "test");
    // SetDevice accepts an index past the list; DeviceSink is then empty, which selects the
    // default sink.
    ASSERT_TRUE(out.SetDevice(7));
    EXPECT_EQ(out.DeviceSink(), "") << "beyond the list: the default sink";
}

TEST(DirectSoundOut, WithoutAServerOpenFailsAndSaysSo)
{
    // PULSE_SERVER points at a socket path in an empty directory, where nothing listens.
    testing::TempDir dir;
    ::setenv("PULSE_SERVER", ("unix:" + dir.File("none")).c_str(), 1);
    TDirectSoundOut out;
    // Enumeration still reports the default entry with no server.
    EXPECT_EQ(out.GetNumDevs(), 1) << "only the default entry";
    EXPECT_FALSE(out.Open());
    EXPECT_NE(out.GetLastError().find("sound server"), std::string::npos) << out.GetLastError();
    // With nothing open, Write and Close both fail.
    EXPECT_FALSE(out.Write("abcd", 4));
    EXPECT_FALSE(out.Close());
    ::unsetenv("PULSE_SERVER");
}

TEST(DirectSoundOut, FormatsTheServerLacksAreRefusedBeforeConnecting)
{
    TDirectSoundOut out;
    // Float64 has no PulseAudio sample format, so Open fails on the format check before any
    // connection is tried.
    ASSERT_TRUE(out.SetFormatEx(wdFloat64, false, 44100, 2, 3));
    EXPECT_EQ(TDirectSoundOut::PulseFormat(out.Format()), PA_SAMPLE_INVALID);
    EXPECT_FALSE(out.Open());
    EXPECT_NE(out.GetLastError().find("sample format"), std::string::npos) << out.GetLastError();
    // Packed 24-bit maps to S24LE, and 32-bit float to FLOAT32LE.
    ASSERT_TRUE(out.SetFormatEx(wdInt24, true, 44100, 2, 3));
    EXPECT_EQ(TDirectSoundOut::PulseFormat(out.Format()), PA_SAMPLE_S24LE);
    ASSERT_TRUE(out.SetFormatEx(wdFloat32, false, 48000, 2, 3));
    EXPECT_EQ(TDirectSoundOut::PulseFormat(out.Format()), PA_SAMPLE_FLOAT32LE);
    // No SetBuffer here, so the default 1000 ms at 48000 Hz gives 48000 frames; two 4-byte float
    // samples make 8 bytes per frame.
    EXPECT_EQ(out.GetBufferBytes(), 48000u * 8) << "1000 ms segments of 8-byte frames";
}

}  // namespace
}  // namespace vantrel
