/*
 * Tests TOutputManager with interleaved 16-bit stereo chunks. The manager runs them through
 * per-chunk stages, a speed stage and per-block stages, cuts them into blocks sized by the buffer
 * length, converts them and hands them to the output for the current mode. The first group drives
 * the built-in disk output and checks the WAV bytes for each conversion and after a full disk. The
 * second installs FakeOut, which records every setting and write into a test-owned OutLog, to
 * check block forming, reset, refused setters, mode fallback, pass-through, ASIO and DirectSound
 * setup and draining, and stage order. The last group holds the hand-over thread's writes with a
 * WriteGate to observe the queue.
 */
#include "output/OutputManager.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "output/WavFile.h"

namespace vantrel {
namespace {

using testing::Le32;
using testing::TempDir;

// 16-bit stereo frames, interleaved, with both extremes at the start.
std::vector<std::int16_t> RandomInput(std::size_t frames, unsigned seed)
{
    // The fixed seed makes runs repeatable; the first frame is forced to −32768 left and 32767
    // right, so every conversion meets both extremes.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<std::int16_t> input(frames * 2);
    for (auto& s : input)
        s = static_cast<std::int16_t>(sample(rng));
    input[0] = -32768;
    input[1] = 32767;
    return input;
}

// Raw bytes of a buffer, for comparing samples as they appear on disk or in writes.
std::string Bytes(const void* data, std::size_t bytes)
{
    return {static_cast<const char*>(data), bytes};
}

// Everything an output was told and given; lives in the test, the output in the manager.
struct OutLog {
    TWaveDataType type = wdInt16;
    bool extensible = false;
    int rate = 0;
    int channels = 0;
    std::uint32_t mask = 0;
    unsigned bufferMs = 0;
    int device = -1;
    std::vector<int> channelMap;
    int asioStep = 0;
    bool asioMonitor = false;
    int asioPriority = 0;
    bool open = false;
    bool refuseOpen = false;
    int zeroWritesAccepted = 0; // for the drain of the buffered outputs
    std::vector<std::string> writes;
    std::vector<std::string> planarLeft;
    int resets = 0;
    int pauses = 0;
    int restarts = 0;
};

// Implementing TAsioControls as well as TAudioOut lets the same fake receive the ASIO settings.
class FakeOut : public TAudioOut, public TAsioControls {
public:
    explicit FakeOut(OutLog& log) : log_(log) {}
    using TAudioOut::SetDevice;

    // Refuses SetFormat; only SetFormatEx records a format.
    bool SetFormat(int, int, int) override { return false; }
    bool SetFormatEx(TWaveDataType type, bool extensible, int rate, int channels, std::uint32_t mask) override
    {
        log_.type = type;
        log_.extensible = extensible;
        log_.rate = rate;
        log_.channels = channels;
        log_.mask = mask;
        return true;
    }
    bool SetChannelMap(int sourceChannels, int outputChannels, std::span<const int> sources) override
    {
        // The manager must always map from two source channels and give one source entry per
        // output channel.
        EXPECT_EQ(sourceChannels, 2);
        EXPECT_EQ(static_cast<std::size_t>(outputChannels), sources.size());
        log_.channelMap.assign(sources.begin(), sources.end());
        return true;
    }
    bool SetBuffer(unsigned lengthMs, std::uint8_t) override
    {
        log_.bufferMs = lengthMs;
        return true;
    }
    // Sizes come from the rate and length the manager set, so the fake's blocks follow the
    // manager's own settings.
    unsigned GetBufferFrames() const override { return BufferFramesFor(log_.rate, log_.bufferMs); }
    unsigned GetBufferBytes() const override
    {
        return GetBufferFrames() * static_cast<unsigned>(log_.channels * GetDataBytes(log_.type));
    }
    bool SetDevice(int index) override
    {
        log_.device = index;
        return true;
    }
    // Open succeeds unless refuseOpen is set; the assignment's value is the result.
    bool Open() override { return log_.open = !log_.refuseOpen; }
    bool Close() override
    {
        log_.open = false;
        return true;
    }
    bool Write(const void* data, std::size_t bytes) override
    {
        log_.writes.push_back(Bytes(data, bytes));
        // Every write is recorded, empty ones included; non-empty writes always succeed, while
        // empty ones succeed only while the post-decremented counter was positive: with 2, the
        // first two return true and the third false.
        return bytes > 0 || log_.zeroWritesAccepted-- > 0;
    }
    bool WritePlanar(const void* const* channels, std::size_t frames) override
    {
        // Only the left channel of each planar block is kept: frames × sample size bytes.
        log_.planarLeft.push_back(Bytes(channels[0], frames * GetDataBytes(log_.type)));
        return true;
    }
    // Each pre-incremented count is at least 1, so these always return true.
    bool Reset() override { return ++log_.resets; }
    bool Pause() override { return ++log_.pauses; }
    bool Restart() override { return ++log_.restarts; }
    int GetNumDevs() override { return 1; }
    std::string GetDevName(int) override { return {}; }

    bool SetAsioParams(int step, bool monitor) override
    {
        log_.asioStep = step;
        log_.asioMonitor = monitor;
        return true;
    }
    void SetPriority(int priority) override { log_.asioPriority = priority; }

private:
    OutLog& log_;
};

// Joins the recorded writes, so a stream split over blocks can be compared in one piece.
std::string Joined(const std::vector<std::string>& parts)
{
    std::string all;
    for (const auto& part : parts)
        all += part;
    return all;
}

// ---- The WAV file end to end ----

struct ConversionCase {
    const char* name;
    TWaveDataType internal;
    TWaveDataType output;
};

void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

// What a 16-bit sample becomes in the output type, by way of the internal type.
void AppendConverted(std::string& out, std::int16_t s, const ConversionCase& c)
{
    // Appends the first bytes of value's in-memory form; for wdInt24 that is the low three bytes
    // of the int32, which on a little-endian host matches the WAV byte order.
    auto append = [&out](const auto& value, std::size_t bytes) {
        out.append(reinterpret_cast<const char*>(&value), bytes);
    };
    switch (c.output) {
    // Worked values: −32768 → −128 + 128 = 0, 32767 → 127 + 128 = 255, −1 → −1 + 128 = 127.
    case wdInt8:
        // Unsigned bytes: integers narrow by an arithmetic shift, floats truncate
        // x / 256 + 128, which is never negative; both round toward minus infinity.
        append(static_cast<std::uint8_t>((s >> 8) + 128), 1);
        break;
    case wdInt16:
        append(s, 2);
        break;
    case wdInt24:
        // ×256 puts the 16-bit value in the top of 24 bits: 32767 → 8388352.
        append(static_cast<std::int32_t>(s) * 256, 3);
        break;
    case wdInt32:
        // ×65536 fills 32 bits: −32768 → −2147483648.
        append(static_cast<std::int32_t>(s) * 65536, 4);
        break;
    case wdFloat32:
        // Dividing by 32768 maps −32768 to exactly −1.0 and 32767 to just under 1.0.
        append(static_cast<float>(s / 32768.0), 4);
        break;
    case wdFloat64:
        append(s / 32768.0, 8);
        break;
    default:
        // FAIL only returns from this helper; the caller goes on comparing.
        FAIL() << "no expectation for output type " << int(c.output);
    }
}

class ManagerToFile : public ::testing::TestWithParam<ConversionCase> {};

// Chunks of random sizes (some empty) cut into blocks of 441 frames; Flush sends the rest.
// The file holds every frame, each sample converted exactly.
TEST_P(ManagerToFile, EverySampleArrivesConverted)
{
    const ConversionCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.File("out.wav");
    // 5000 = 11 × 441 + 149, so Flush must send a last partial block of 149 frames.
    constexpr std::size_t kFrames = 5000;
    const auto input = RandomInput(kFrames, 7);

    TOutputManager manager;
    ASSERT_TRUE(manager.SetOutputMode(omDisk));
    ASSERT_TRUE(manager.SetFileName(file));
    ASSERT_TRUE(manager.SetInternalFormat(c.internal));
    ASSERT_TRUE(manager.SetOutputFormat(c.output, 44100, false));
    // 10 ms at 44100 Hz gives the 441-frame blocks checked just below.
    ASSERT_TRUE(manager.SetBuffers(10, 2));
    ASSERT_TRUE(manager.Open()) << manager.GetLastError();
    EXPECT_EQ(manager.GetBlockFrames(), 441u);

    std::mt19937 rng(11);
    // Chunk sizes from 0 to 1200 include empty writes and writes spanning two blocks.
    std::uniform_int_distribution<std::size_t> chunk(0, 1200);
    for (std::size_t done = 0; done < kFrames;) {
        const std::size_t frames = std::min(chunk(rng), kFrames - done);
        ASSERT_TRUE(manager.Write(input.data() + 2 * done, frames));
        done += frames;
        // After each write, only the remainder past whole blocks waits: 1000 frames leave 1000 − 2
        // × 441 = 118.
        ASSERT_EQ(manager.GetFilledFrames(), done % 441);
    }
    ASSERT_TRUE(manager.Flush());
    ASSERT_TRUE(manager.Close()) << manager.GetLastError();

    std::string expected;
    for (std::int16_t s : input)
        AppendConverted(expected, s, c);
    const std::string bytes = TempDir::Read(file);
    // Float outputs get a header two bytes longer; either way the data size field sits just before
    // the data. This relies on both float types ordering at or above wdFloat32.
    const std::size_t header = c.output >= wdFloat32 ? 46 : 44;
    ASSERT_EQ(bytes.size(), header + expected.size());
    EXPECT_EQ(Le32(bytes, header - 4), expected.size());
    // EXPECT_TRUE prints only the message on failure, not both multi-kilobyte strings.
    EXPECT_TRUE(bytes.substr(header) == expected) << "sample data differs";
}

INSTANTIATE_TEST_SUITE_P(Types, ManagerToFile,
                         ::testing::Values(ConversionCase{"Int16", wdInt24In32, wdInt16},
                                           ConversionCase{"Int16ThroughInt16", wdInt16, wdInt16},
                                           ConversionCase{"Int16ThroughFloat", wdFloat32S16, wdInt16},
                                           ConversionCase{"Int8", wdInt24In32, wdInt8},
                                           ConversionCase{"Int8ThroughFloat", wdFloat64S16, wdInt8},
                                           ConversionCase{"Int24", wdInt24In32, wdInt24},
                                           ConversionCase{"Int32", wdInt24In32, wdInt32},
                                           ConversionCase{"Float32", wdInt24In32, wdFloat32},
                                           ConversionCase{"Float64", wdFloat64S16, wdFloat64}),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk in the middle of play: the write that hits it fails and says why, later ones
// fail too, Close reports the failure, and the file left behind is a valid WAV file whose
// sizes describe exactly the whole frames that reached the disk.
TEST(OutputManager, FullDiskLeavesAConsistentFile)
{
    TempDir dir;
    const std::string file = dir.File("full.wav");
    const auto input = RandomInput(3 * 441, 5);
    TOutputManager manager;
    ASSERT_TRUE(manager.SetOutputMode(omDisk));
    ASSERT_TRUE(manager.SetFileName(file));
    ASSERT_TRUE(manager.SetBuffers(10, 2));
    bool written = true;
    bool writtenAfter = true;
    bool closed = true;
    {
        // Room for the header, two blocks and a frame and a half of the third.
        testing::FileSizeLimit limit(44 + 2 * 1764 + 6);
        ASSERT_TRUE(limit.Ok());
        ASSERT_TRUE(manager.Open()) << manager.GetLastError();
        // The third block's write hits the limit and fails; the following write fails as well.
        written = manager.Write(input.data(), 3 * 441);
        writtenAfter = manager.Write(input.data(), 441);
        closed = manager.Close();
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(writtenAfter);
    EXPECT_FALSE(closed);
    EXPECT_NE(manager.GetLastError().find("full.wav"), std::string::npos) << manager.GetLastError();

    // Of the 6 bytes allowed into the third block, only one whole frame (4 bytes) counts: 2 × 441
    // + 1 = 883 frames, 3532 bytes.
    const std::size_t dataBytes = (2 * 441 + 1) * 4;
    const std::string bytes = TempDir::Read(file);
    ASSERT_EQ(bytes.size(), 44 + dataBytes);
    // The RIFF size must match the shortened file: its length minus 8.
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(Le32(bytes, 40), dataBytes);
    EXPECT_EQ(bytes.substr(44), Bytes(input.data(), dataBytes));
    if (testing::HaveSoxi()) {
        EXPECT_EQ(testing::Soxi('s', file), std::to_string(2 * 441 + 1));
    }

    // The next play starts clean.
    ASSERT_TRUE(manager.Open());
    EXPECT_TRUE(manager.GetLastError().empty());
    EXPECT_TRUE(manager.Write(input.data(), 10));
    EXPECT_TRUE(manager.Close());
}

// ---- Blocks, stages and the other outputs, through a recording output ----

class ManagerWithFakeOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake is installed as the waveOut output, which Open uses here without any
        // SetOutputMode call.
        ASSERT_TRUE(manager_.InstallOutput(omWaveOut, std::make_unique<FakeOut>(log_)));
        ASSERT_TRUE(manager_.SetBuffers(10, 2));
        ASSERT_TRUE(manager_.SetDevIndex(4));
    }

    // Interleaved 16-bit output bytes of input frames [from, from + count).
    std::string Frames(std::size_t from, std::size_t count) const { return Bytes(input_.data() + 2 * from, count * 4); }

    OutLog log_; // outlives the manager, which owns the output writing to it
    TOutputManager manager_;
    std::vector<std::int16_t> input_ = RandomInput(2000, 3);
};

TEST_F(ManagerWithFakeOut, BlocksFormAcrossChunks)
{
    ASSERT_TRUE(manager_.Open());
    // Nothing was set but buffers and device, so these are the defaults: 16-bit, 44100 Hz, stereo,
    // mask 3.
    EXPECT_EQ(log_.type, wdInt16);
    EXPECT_EQ(log_.rate, 44100);
    EXPECT_EQ(log_.channels, 2);
    EXPECT_EQ(log_.mask, 3u);
    EXPECT_EQ(log_.device, 4);
    ASSERT_EQ(manager_.GetBlockFrames(), 441u);

    ASSERT_TRUE(manager_.Write(input_.data(), 200)); // less than a block: nothing sent
    EXPECT_TRUE(log_.writes.empty());
    EXPECT_EQ(manager_.GetFilledFrames(), 200u);

    ASSERT_TRUE(manager_.Write(input_.data() + 2 * 200, 241)); // exactly the rest of the block
    ASSERT_EQ(log_.writes.size(), 1u);
    EXPECT_EQ(manager_.GetFilledFrames(), 0u);

    ASSERT_TRUE(manager_.Write(input_.data() + 2 * 441, 1000)); // two blocks and 118 frames
    ASSERT_EQ(log_.writes.size(), 3u);
    EXPECT_EQ(manager_.GetFilledFrames(), 118u);
    for (const auto& write : log_.writes)
        EXPECT_EQ(write.size(), 441u * 4);
    EXPECT_EQ(Joined(log_.writes), Frames(0, 3 * 441));

    ASSERT_TRUE(manager_.Flush()); // the partial block
    ASSERT_EQ(log_.writes.size(), 4u);
    EXPECT_EQ(log_.writes.back(), Frames(3 * 441, 118));
    ASSERT_TRUE(manager_.Close());
    EXPECT_FALSE(log_.open);
    EXPECT_EQ(log_.writes.size(), 4u) << "waveOut drains inside its own Close";
    // Once closed, Write and Flush are refused.
    EXPECT_FALSE(manager_.Write(input_.data(), 1));
    EXPECT_FALSE(manager_.Flush());
}

TEST_F(ManagerWithFakeOut, ResetDropsThePartialBlock)
{
    ASSERT_TRUE(manager_.Open());
    ASSERT_TRUE(manager_.Write(input_.data(), 300));
    // Each control call returns 1 when it reached an open output; with nothing open they return 0.
    EXPECT_EQ(manager_.Pause(), 1);
    EXPECT_EQ(manager_.Restart(), 1);
    EXPECT_EQ(manager_.Reset(), 1);
    EXPECT_EQ(log_.pauses, 1);
    EXPECT_EQ(log_.restarts, 1);
    EXPECT_EQ(log_.resets, 1);
    // Reset dropped the 300 waiting frames.
    EXPECT_EQ(manager_.GetFilledFrames(), 0u);

    ASSERT_TRUE(manager_.Flush()); // an empty block is still written, with no bytes
    ASSERT_EQ(log_.writes.size(), 1u);
    EXPECT_TRUE(log_.writes[0].empty());

    // After the reset, frame 300 starts a fresh block, so 441 frames make exactly one write.
    ASSERT_TRUE(manager_.Write(input_.data() + 2 * 300, 441));
    ASSERT_EQ(log_.writes.size(), 2u);
    EXPECT_EQ(log_.writes[1], Frames(300, 441));
}

TEST_F(ManagerWithFakeOut, SettersAreRefusedWhileOpen)
{
    ASSERT_TRUE(manager_.Open());
    // Every setter, including stage and output installs, must fail while open, as must a second
    // Open.
    const std::vector<std::pair<const char*, std::function<bool()>>> setters = {
        {"SetOutputMode", [&] { return manager_.SetOutputMode(omDisk); }},
        {"SetAc3Params", [&] { return manager_.SetAc3Params(true, true); }},
        {"SetAsioParams", [&] { return manager_.SetAsioParams(1, 1, 1, true); }},
        {"SetInputFormat", [&] { return manager_.SetInputFormat(wdInt32, 48000); }},
        {"SetInternalFormat", [&] { return manager_.SetInternalFormat(wdFloat64S16); }},
        {"SetOutputFormat", [&] { return manager_.SetOutputFormat(wdFloat32, 96000, true); }},
        {"SetBuffers", [&] { return manager_.SetBuffers(20, 3); }},
        {"SetDevIndex", [&] { return manager_.SetDevIndex(1); }},
        {"SetFileName", [&] { return manager_.SetFileName("x.wav"); }},
        {"SetDeEmphasizer", [&] { return manager_.SetDeEmphasizer(nullptr); }},
        {"SetVolumeChanger", [&] { return manager_.SetVolumeChanger(nullptr); }},
        {"SetStereoChanger", [&] { return manager_.SetStereoChanger(nullptr); }},
        {"SetSpeedChanger", [&] { return manager_.SetSpeedChanger(nullptr); }},
        {"SetCompressor", [&] { return manager_.SetCompressor(nullptr); }},
        {"SetEqualizer", [&] { return manager_.SetEqualizer(nullptr); }},
        {"InstallOutput", [&] { return manager_.InstallOutput(omDirectSound, nullptr); }},
    };
    for (const auto& [name, set] : setters)
        EXPECT_FALSE(set()) << name;
    EXPECT_FALSE(manager_.Open());
    ASSERT_TRUE(manager_.Close());

    // Nothing was changed: the next Open sets the output up as the first did.
    log_ = OutLog{};
    ASSERT_TRUE(manager_.Open());
    EXPECT_EQ(log_.type, wdInt16);
    EXPECT_EQ(log_.rate, 44100);
    EXPECT_FALSE(log_.extensible);
    EXPECT_EQ(log_.bufferMs, 10u);
    EXPECT_EQ(log_.device, 4);
    ASSERT_TRUE(manager_.Close());
    // Once closed, the same calls succeed, null stages and a null output included.
    for (const auto& [name, set] : setters)
        EXPECT_TRUE(set()) << name;
}

TEST_F(ManagerWithFakeOut, OutOfRangeModeOpensWaveOut)
{
    // The setter takes 7, but Open falls back to waveOut and reports that mode.
    ASSERT_TRUE(manager_.SetOutputMode(7));
    ASSERT_TRUE(manager_.Open());
    EXPECT_EQ(manager_.GetOutputMode(), omWaveOut);
    EXPECT_TRUE(log_.open);
}

TEST(OutputManager, OutputsThatAreMissingOrFailDoNotOpen)
{
    TOutputManager manager;
    // A fresh manager has no output installed for these modes, so each Open fails with this text.
    for (int mode : {omWaveOut, omDirectSound, omAsio}) {
        ASSERT_TRUE(manager.SetOutputMode(mode));
        EXPECT_FALSE(manager.Open());
        EXPECT_EQ(manager.GetLastError(), "output not available");
    }
    OutLog log;
    // An installed output that refuses Open leaves the manager closed with an error.
    log.refuseOpen = true;
    ASSERT_TRUE(manager.InstallOutput(omAsio, std::make_unique<FakeOut>(log)));
    EXPECT_FALSE(manager.Open());
    EXPECT_FALSE(manager.GetLastError().empty());

    // Nothing is open, so nothing else does anything.
    const std::int16_t frame[2] = {};
    EXPECT_FALSE(manager.IsOpen());
    EXPECT_FALSE(manager.Write(frame, 1));
    EXPECT_FALSE(manager.Flush());
    EXPECT_FALSE(manager.Close());
    // With nothing open, the control calls return 0.
    EXPECT_EQ(manager.Pause(), 0);
    EXPECT_EQ(manager.Restart(), 0);
    EXPECT_EQ(manager.Reset(), 0);

    // A buffer too short for one frame would never fill a block.
    ASSERT_TRUE(manager.SetOutputMode(omDisk));
    TempDir dir;
    ASSERT_TRUE(manager.SetFileName(dir.File("a.wav")));
    // SetBuffers(0, 1) is taken, but Open refuses the zero-length buffer.
    ASSERT_TRUE(manager.SetBuffers(0, 1));
    EXPECT_FALSE(manager.Open());
    EXPECT_FALSE(manager.IsOpen());
}

// Pass-through hands the disc's bytes on untouched, labelled as AC3 over S/PDIF, and no
// stage sees them.
TEST_F(ManagerWithFakeOut, PassThroughCopiesTheBytes)
{
    // Fails the test if the manager ever hands it audio.
    struct Untouchable : TChunkStage {
        bool Init(TWaveDataType, int) override { return true; }
        void Process(void* const*, std::size_t) override { ADD_FAILURE() << "stage ran in pass-through"; }
    } stage;
    ASSERT_TRUE(manager_.SetVolumeChanger(&stage));
    ASSERT_TRUE(manager_.SetAc3Params(true, true));
    ASSERT_TRUE(manager_.SetOutputFormat(wdFloat32, 44100, false));
    ASSERT_TRUE(manager_.Open());
    // Pass-through overrides the requested float output: AC3 over S/PDIF, 48000 Hz, stereo, no
    // channel mask.
    EXPECT_EQ(log_.type, wdAc3Spdif);
    EXPECT_EQ(log_.rate, 48000);
    EXPECT_EQ(log_.channels, 2);
    EXPECT_EQ(log_.mask, 0u);
    // 10 ms at 48000 Hz is 480 frames.
    ASSERT_EQ(manager_.GetBlockFrames(), 480u);

    // 300 + 700 = 1000 frames: blocks end at 480 and 960, so two writes go out and Flush sends the
    // last 40 frames, 160 bytes.
    ASSERT_TRUE(manager_.Write(input_.data(), 300));
    ASSERT_TRUE(manager_.Write(input_.data() + 2 * 300, 700));
    EXPECT_EQ(log_.writes.size(), 2u);
    ASSERT_TRUE(manager_.Flush());
    ASSERT_EQ(log_.writes.size(), 3u);
    EXPECT_EQ(log_.writes[2].size(), 40u * 4);
    EXPECT_EQ(Joined(log_.writes), Frames(0, 1000));
}

// ASIO gets the internal type whatever the output type says, a channel map for the shift,
// its own settings, planar blocks, and one empty write to drain before Close; DirectSound
// is drained with empty writes until it refuses one.
TEST(OutputManager, AsioAndDirectSoundSetUpAndDrain)
{
    OutLog asioLog;
    OutLog dsLog;
    TOutputManager manager;
    ASSERT_TRUE(manager.InstallOutput(omAsio, std::make_unique<FakeOut>(asioLog)));
    ASSERT_TRUE(manager.InstallOutput(omDirectSound, std::make_unique<FakeOut>(dsLog)));
    ASSERT_TRUE(manager.SetOutputMode(omAsio));
    ASSERT_TRUE(manager.SetAsioParams(7, 3, 2, true));
    ASSERT_TRUE(manager.SetOutputFormat(wdFloat64, 44100, false));
    ASSERT_TRUE(manager.SetBuffers(10, 2));
    ASSERT_TRUE(manager.Open());
    // Despite the Float64 output format, ASIO gets the default internal type, 24-bit samples in
    // 32-bit words.
    EXPECT_EQ(asioLog.type, wdInt24In32);
    EXPECT_EQ(asioLog.mask, 3u);
    // Three silent outputs come before the two sources, matching the 3 passed to SetAsioParams;
    // the 7 and 2 reach the output as step and priority.
    EXPECT_EQ(asioLog.channelMap, (std::vector<int>{-1, -1, -1, 0, 1}));
    EXPECT_EQ(asioLog.asioStep, 7);
    EXPECT_TRUE(asioLog.asioMonitor);
    EXPECT_EQ(asioLog.asioPriority, 2);

    const auto input = RandomInput(450, 9);
    // 450 frames make one 441-frame planar block; its left channel is each int16 sample ×256 as
    // int32, and 9 frames wait.
    ASSERT_TRUE(manager.Write(input.data(), 450));
    ASSERT_EQ(asioLog.planarLeft.size(), 1u);
    std::vector<std::int32_t> left;
    for (std::size_t i = 0; i < 441; ++i)
        left.push_back(input[2 * i] * 256);
    EXPECT_EQ(asioLog.planarLeft[0], Bytes(left.data(), left.size() * 4));
    EXPECT_TRUE(asioLog.writes.empty());
    ASSERT_TRUE(manager.Close());
    // Close sends one empty write to drain before closing.
    ASSERT_EQ(asioLog.writes.size(), 1u);
    EXPECT_TRUE(asioLog.writes[0].empty());

    // With two empty writes accepted, Close drains until the third is refused.
    dsLog.zeroWritesAccepted = 2;
    ASSERT_TRUE(manager.SetOutputMode(omDirectSound));
    ASSERT_TRUE(manager.Open());
    // DirectSound gets no channel map.
    EXPECT_TRUE(dsLog.channelMap.empty());
    ASSERT_TRUE(manager.Close());
    EXPECT_EQ(dsLog.writes, std::vector<std::string>(3)) << "two accepted empty writes, then the refused one";
}

// ---- Stages ----

struct StageLog {
    // All fake stages share one log, so the order across stages is recorded.
    std::vector<std::string> calls;
};

// A per-chunk stage on 16-bit samples: records what it saw and adds addLeft to the left
// channel.
struct FakeChunkStage : TChunkStage {
    FakeChunkStage(StageLog& log, std::string name, int addLeft = 0) : log(log), name(std::move(name)), addLeft(addLeft)
    {
    }
    bool Init(TWaveDataType type, int rate) override
    {
        // The type is logged as its number, so wdInt16 shows as 1.
        log.calls.push_back("init " + name + " " + std::to_string(type) + " " + std::to_string(rate));
        return true;
    }
    void Process(void* const* channels, std::size_t frames) override
    {
        log.calls.push_back(name + " " + std::to_string(frames));
        auto* left = static_cast<std::int16_t*>(channels[0]);
        // The left channel is recorded before the stage changes it.
        seenLeft.insert(seenLeft.end(), left, left + frames);
        for (std::size_t i = 0; i < frames; ++i)
            left[i] = static_cast<std::int16_t>(left[i] + addLeft);
    }
    StageLog& log;
    std::string name;
    int addLeft;
    std::vector<std::int16_t> seenLeft;
};

// Plays at half speed by repeating every frame.
struct FakeSpeedStage : TSpeedStage {
    explicit FakeSpeedStage(StageLog& log) : log(log) {}
    bool Init(TWaveDataType type, int rate) override
    {
        log.calls.push_back("init speed " + std::to_string(type) + " " + std::to_string(rate));
        return true;
    }
    // Writes each input frame twice into out and reports twice as many frames produced.
    std::size_t Process(const void* const* in, std::size_t frames, void* const* out) override
    {
        log.calls.push_back("speed " + std::to_string(frames));
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < frames; ++i) {
                const auto s = static_cast<const std::int16_t*>(in[c])[i];
                static_cast<std::int16_t*>(out[c])[2 * i] = s;
                static_cast<std::int16_t*>(out[c])[2 * i + 1] = s;
            }
        return 2 * frames;
    }
    StageLog& log;
};

// A per-block stage: records the frames and the right channel it saw, adds addRight to it.
struct FakeBlockStage : TBlockStage {
    FakeBlockStage(StageLog& log, std::string name, int addRight) : log(log), name(std::move(name)), addRight(addRight)
    {
    }
    bool Init(TWaveDataType type, int rate) override
    {
        log.calls.push_back("init " + name + " " + std::to_string(type) + " " + std::to_string(rate));
        return true;
    }
    void Process(void* const* channels, std::size_t frames) override
    {
        log.calls.push_back(name + " " + std::to_string(frames));
        auto* right = static_cast<std::int16_t*>(channels[1]);
        seenRight.insert(seenRight.end(), right, right + frames);
        for (std::size_t i = 0; i < frames; ++i)
            right[i] = static_cast<std::int16_t>(right[i] + addRight);
    }
    // Logs the reset, so the test can tell which block stages were reset.
    void Reset() override { log.calls.push_back("reset " + name); }
    StageLog& log;
    std::string name;
    int addRight;
    std::vector<std::int16_t> seenRight;
};

TEST_F(ManagerWithFakeOut, StagesSeeTheirFramesInOrder)
{
    StageLog log;
    FakeChunkStage deEmphasis(log, "deemph");
    FakeChunkStage volume(log, "volume", 1);
    FakeChunkStage stereo(log, "stereo");
    FakeSpeedStage speed(log);
    FakeBlockStage equalizer(log, "eq", 10);
    FakeBlockStage compressor(log, "norm", 0);
    ASSERT_TRUE(manager_.SetDeEmphasizer(&deEmphasis));
    ASSERT_TRUE(manager_.SetVolumeChanger(&volume));
    ASSERT_TRUE(manager_.SetStereoChanger(&stereo));
    ASSERT_TRUE(manager_.SetSpeedChanger(&speed));
    ASSERT_TRUE(manager_.SetEqualizer(&equalizer));
    ASSERT_TRUE(manager_.SetCompressor(&compressor));
    ASSERT_TRUE(manager_.SetInternalFormat(wdInt16));
    ASSERT_TRUE(manager_.SetInputFormat(wdInt16, 32000));
    ASSERT_TRUE(manager_.Open());
    // Init order differs from process order: stereo is initialised before volume, and the
    // normaliser before the equalizer.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"init deemph 1 32000", "init stereo 1 32000", "init volume 1 32000",
                                                   "init speed 1 32000", "init norm 1 32000", "init eq 1 32000"}));

    // 550 frames become 1100 at half speed: two blocks of 441, 218 left for Flush.
    log.calls.clear();
    // 300 frames become 600: one 441-frame block with 159 left; 250 more add 500, making 659, one
    // more block with 218 left for Flush.
    ASSERT_TRUE(manager_.Write(input_.data(), 300));
    ASSERT_TRUE(manager_.Write(input_.data() + 2 * 300, 250));
    ASSERT_TRUE(manager_.Flush());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"deemph 300", "volume 300", "stereo 300", "speed 300", "eq 441",
                                                   "norm 441", "deemph 250", "volume 250", "stereo 250", "speed 250",
                                                   "eq 441", "norm 441", "eq 218", "norm 218"}));

    std::vector<std::int16_t> left;
    std::vector<std::int16_t> expected;
    std::vector<std::int16_t> expectedRight;
    // Each input frame appears twice, with left + 1 from volume and right + 10 from the equalizer;
    // the other stages add 0.
    for (std::size_t i = 0; i < 550; ++i) {
        left.push_back(input_[2 * i]);
        for (int copy = 0; copy < 2; ++copy) {
            expectedRight.push_back(input_[2 * i + 1]);
            expected.push_back(static_cast<std::int16_t>(input_[2 * i] + 1));
            expected.push_back(static_cast<std::int16_t>(input_[2 * i + 1] + 10));
        }
    }
    EXPECT_EQ(deEmphasis.seenLeft, left);
    EXPECT_EQ(stereo.seenLeft.front(), static_cast<std::int16_t>(left.front() + 1)) << "volume runs before stereo";
    EXPECT_EQ(equalizer.seenRight, expectedRight);
    EXPECT_EQ(compressor.seenRight.front(), static_cast<std::int16_t>(expectedRight.front() + 10))
        << "the equalizer runs before the normalizer";
    EXPECT_EQ(Joined(log_.writes), Bytes(expected.data(), expected.size() * 2));

    log.calls.clear();
    EXPECT_EQ(manager_.Reset(), 1);
    // Reset reaches only the equalizer; the compressor, though also a block stage, is not reset.
    EXPECT_EQ(log.calls, std::vector<std::string>{"reset eq"});
}


// ---- Queued hand-over (outputs that leave the queue to the manager) ----

// Holds the writes of the hand-over thread while closed, and counts those that came in.
struct WriteGate {
    // Pass counts the caller in, wakes AwaitEntered, then blocks until the gate is open; Set opens
    // or closes the gate and wakes both kinds of waiter.
    std::mutex mutex;
    std::condition_variable cv;
    bool open = true;
    int entered = 0;

    void Pass()
    {
        std::unique_lock lock(mutex);
        ++entered;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    void Set(bool isOpen)
    {
        std::scoped_lock lock(mutex);
        open = isOpen;
        cv.notify_all();
    }
    void AwaitEntered(int count)
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return entered >= count; });
    }
};

// A fake output that keeps little audio of its own, as a sound server's stream does.
class QueueingOut : public FakeOut {
public:
    // SetDeviceQueue is accepted and the kept length is written into the test's variable; plain
    // FakeOut does not override it.
    QueueingOut(OutLog& log, WriteGate& gate, unsigned& keepMs, std::string failWith = {})
        : FakeOut(log), gate_(gate), keepMs_(keepMs), failWith_(std::move(failWith))
    {
    }
    bool SetDeviceQueue(unsigned keepMs) override
    {
        keepMs_ = keepMs;
        return true;
    }
    bool Write(const void* data, std::size_t bytes) override
    {
        // Only non-empty writes pass the gate, so empty drain writes are never held.
        if (bytes > 0)
            gate_.Pass();
        // With failWith set, every write, empty or not, fails with that text as the last error.
        if (!failWith_.empty()) {
            lastError_ = failWith_;
            return false;
        }
        return FakeOut::Write(data, bytes);
    }

private:
    WriteGate& gate_;
    unsigned& keepMs_;
    std::string failWith_;
};

// Adds a value to the right channel that the test may change while the hand-over runs.
struct LiveBlockStage : TBlockStage {
    bool Init(TWaveDataType, int) override { return true; }
    void Process(void* const* channels, std::size_t frames) override
    {
        auto* right = static_cast<std::int16_t*>(channels[1]);
        for (std::size_t i = 0; i < frames; ++i)
            right[i] = static_cast<std::int16_t>(right[i] + add.load());
    }
    void Reset() override { ++resets; }
    // Atomic, because the test thread changes add while the hand-over thread reads it.
    std::atomic<int> add{0};
    std::atomic<int> resets{0};
};

class ManagerQueued : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(manager_.InstallOutput(omDirectSound, std::make_unique<QueueingOut>(log_, gate_, keepMs_)));
        ASSERT_TRUE(manager_.SetOutputMode(omDirectSound));
        ASSERT_TRUE(manager_.SetInternalFormat(wdInt16));
        // 80 ms at 44100 Hz = 3528 frames per block.
        ASSERT_TRUE(manager_.SetBuffers(80, 2)); // blocks of 3528 frames, slices of 441
        ASSERT_TRUE(manager_.SetEqualizer(&equalizer_));
    }
    // Interleaved 16-bit frames [from, from + count) of the input with add on the right.
    std::string Expected(std::size_t from, std::size_t count, int add) const
    {
        std::vector<std::int16_t> frames(input_.begin() + 2 * from, input_.begin() + 2 * (from + count));
        // Odd indices are the right channel.
        for (std::size_t i = 1; i < frames.size(); i += 2)
            frames[i] = static_cast<std::int16_t>(frames[i] + add);
        return Bytes(frames.data(), frames.size() * 2);
    }

    OutLog log_;
    WriteGate gate_;
    // Starts at a value neither test expects, so the later checks show whether Open called
    // SetDeviceQueue.
    unsigned keepMs_ = 12345;
    LiveBlockStage equalizer_;
    TOutputManager manager_;
    std::vector<std::int16_t> input_ = RandomInput(3 * 3528, 5);
};

// A change of the equalizer reaches the audio that already waits in the queue: only the
// slice being handed over when it came keeps the old setting.
TEST_F(ManagerQueued, TheBlockStagesRunAsEachSliceIsHandedOver)
{
    ASSERT_TRUE(manager_.Open()) << manager_.GetLastError();
    ASSERT_TRUE(manager_.IsQueued());
    // 40 ms is half of the 80 ms buffer.
    EXPECT_EQ(keepMs_, 40u) << "the output keeps half a buffer length";
    ASSERT_EQ(manager_.GetBlockFrames(), 3528u);
    ASSERT_EQ(manager_.GetSliceFrames(), 441u);

    // With the gate closed, the hand-over thread stops at its first slice's device write.
    gate_.Set(false);
    // 2 × 3528 + 100 frames: two full blocks queue, and 100 frames wait in the partial block.
    ASSERT_TRUE(manager_.Write(input_.data(), 2 * 3528 + 100)); // two blocks fill the queue
    gate_.AwaitEntered(1); // the first slice went through the stages and waits at the device
    // The new value is set while the first slice is held at the device.
    equalizer_.add = 7;
    gate_.Set(true);
    ASSERT_TRUE(manager_.Write(input_.data() + 2 * (2 * 3528 + 100), 500));
    ASSERT_TRUE(manager_.Flush());
    ASSERT_TRUE(manager_.Close());

    // Only the first 441 frames keep add 0; the queued rest, 2 × 3528 + 600 − 441 frames in all,
    // gets 7.
    EXPECT_EQ(Joined(log_.writes), Expected(0, 441, 0) + Expected(441, 2 * 3528 + 600 - 441, 7));
    // Each write carries at most one 441-frame slice.
    for (const std::string& write : log_.writes)
        EXPECT_LE(write.size(), 441u * 4);
}

TEST_F(ManagerQueued, PauseHoldsTheQueueAndResetDropsIt)
{
    ASSERT_TRUE(manager_.Open());
    // Paused first, so the two written blocks stay queued until Reset drops them, along with one
    // equalizer reset.
    EXPECT_EQ(manager_.Pause(), 1);
    ASSERT_TRUE(manager_.Write(input_.data(), 2 * 3528)); // waits in the queue while paused
    EXPECT_EQ(manager_.Reset(), 1);
    EXPECT_EQ(manager_.Restart(), 1);
    EXPECT_EQ(equalizer_.resets.load(), 1);
    ASSERT_TRUE(manager_.Write(input_.data() + 2 * 2 * 3528, 300));
    ASSERT_TRUE(manager_.Flush());
    ASSERT_TRUE(manager_.Close());
    EXPECT_EQ(log_.pauses, 1);
    EXPECT_EQ(log_.restarts, 1);
    EXPECT_EQ(log_.resets, 1);
    // Only the 300 frames written after the reset reach the output.
    EXPECT_EQ(Joined(log_.writes), Expected(2 * 3528, 300, 0)) << "only what came after the reset";
}

TEST_F(ManagerQueued, AnOutputThatFailsForGoodFailsTheWrites)
{
    OutLog log;
    unsigned keepMs = 0;
    TOutputManager manager;
    ASSERT_TRUE(manager.InstallOutput(omDirectSound,
                                      std::make_unique<QueueingOut>(log, gate_, keepMs, "the sink went away")));
    ASSERT_TRUE(manager.SetOutputMode(omDirectSound));
    ASSERT_TRUE(manager.SetBuffers(10, 2));
    ASSERT_TRUE(manager.Open());
    bool written = true;
    // 10 ms buffers make 441-frame blocks, so each Write here is one full block.
    for (int i = 0; i < 4 && written; ++i) // two blocks fit the queue; a third waits for the failure
        written = manager.Write(input_.data(), 441);
    EXPECT_FALSE(written);
    // The output's own error text reaches the manager unchanged.
    EXPECT_EQ(manager.GetLastError(), "the sink went away");
    EXPECT_FALSE(manager.Flush());
    EXPECT_FALSE(manager.Close());
}

TEST_F(ManagerQueued, OtherOutputsAndPassThroughAreNotQueued)
{
    // The fake waveOut output cannot keep less than its buffers.
    OutLog log;
    TOutputManager manager;
    ASSERT_TRUE(manager.InstallOutput(omWaveOut, std::make_unique<FakeOut>(log)));
    ASSERT_TRUE(manager.Open());
    // Plain FakeOut does not take SetDeviceQueue, so the manager does not queue.
    EXPECT_FALSE(manager.IsQueued());
    ASSERT_TRUE(manager.Close());

    // With pass-through on, the queued output is not queued either, and its kept length is set
    // back to 0.
    ASSERT_TRUE(manager_.SetAc3Params(true, false));
    ASSERT_TRUE(manager_.Open());
    EXPECT_FALSE(manager_.IsQueued());
    EXPECT_EQ(keepMs_, 0u) << "the output keeps its own buffers again";
    ASSERT_TRUE(manager_.Close());
}

} // namespace
} // namespace vantrel
