// The ASIO output through the loopback driver, which records every half-buffer it pulls:
// conversions to each driver sample type, the channel map, ring buffers and commands.
#include "output/AsioOut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "output/AsioWaveDataConverter.h"
#include "output/LoopbackAsioDriver.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// One loopback entry in the process's driver list, set up afresh by each test.
std::shared_ptr<TLoopbackAsioSetup>& Loopback()
{
    // The setup sits behind a static pointer that each test's SetUp replaces. The driver factory
    // below calls Loopback() when it builds a driver, so drivers built after SetUp see that test's
    // setup.
    static auto setup = std::make_shared<TLoopbackAsioSetup>();
    return setup;
}
int LoopbackIndex()
{
    // The index is a function-local static, so the loopback is added to the shared driver list
    // once per process and the index stays valid for every later test.
    static const int index = TAsioDrivers::Instance().Add("Loopback", [] {
        return std::make_unique<TLoopbackAsioDriver>(Loopback());
    });
    return index;
}

// Copies the value's bytes in host order, so the "LSB" expectations built with it are
// little-endian only on a little-endian host.
template <typename T>
void Append(std::vector<std::uint8_t>& bytes, T value)
{
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// Reverses the bytes of each sample of the given width in a copy, turning LSB data into MSB: int16
// 0x1234 stored as 34 12 becomes 12 34. The size must be a whole number of samples.
std::vector<std::uint8_t> Reversed(const std::vector<std::uint8_t>& lsb, int bytes)
{
    std::vector<std::uint8_t> msb = lsb;
    for (std::size_t at = 0; at < msb.size(); at += static_cast<std::size_t>(bytes))
        std::reverse(msb.begin() + static_cast<std::ptrdiff_t>(at), msb.begin() + static_cast<std::ptrdiff_t>(at) + bytes);
    return msb;
}

class AsioOutLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh setup per test keeps channel types, recordings and hang or freeze switches from
        // carrying over. This one has two 16-bit LSB channels and sizes that allow only a 64-frame
        // driver buffer.
        Loopback() = std::make_shared<TLoopbackAsioSetup>();
        Loopback()->channelTypes = {astInt16LSB, astInt16LSB};
        Loopback()->sizes = {64, 64, 64, 0};
        Loopback()->speed = 4;
        ASSERT_TRUE(out.SetDevice(LoopbackIndex()));
        // Internal samples are 24 bits in 32-bit words at 44100 Hz stereo, which is the width
        // every input vector below is built in.
        ASSERT_TRUE(out.SetFormatEx(wdInt24In32, false, 44100, 2, 3));
        // At 44100 Hz, 20 ms is 882 frames per software buffer, the block size that Play and the
        // longer tests write. The later SetBuffer(500, 2) gives 22050.
        ASSERT_TRUE(out.SetBuffer(20, 2));
    }
    // Writes planar left and right, drains and closes, as the output manager does.
    void Play(const std::vector<std::int32_t>& left, const std::vector<std::int32_t>& right)
    {
        ASSERT_TRUE(out.Open()) << out.GetLastError();
        // Blocks hold at most one software buffer each; the last one takes what is left.
        const std::size_t per = out.GetBufferFrames();
        for (std::size_t at = 0; at < left.size(); at += per) {
            const void* const channels[2] = {left.data() + at, right.data() + at};
            ASSERT_TRUE(out.WritePlanar(channels, std::min(per, left.size() - at))) << "block at " << at;
        }
        EXPECT_TRUE(out.Write(nullptr, 0));
        EXPECT_TRUE(out.Close());
    }
    TAsioOut out;
};

// The out-of-range values show saturation. 8388608 becomes 32767, INT32_MAX or 8388607 in the
// integer targets, while floats keep it as 1.0 and -9000000 below -1. 16-bit output drops the low
// 8 bits with an arithmetic shift, so 1 gives 0, -1 stays -1 and 0x123456 gives 0x1234. 32-bit
// output shifts left by 8, so 1 gives 256. The types Int32LSB16 through Int32MSB24 expect zero
// bytes.
TEST_F(AsioOutLoopback, EverySampleTypeReceivesTheConvertedSamplesBitForBit)
{
    // Internal 24-bit samples in 32-bit words, two of them beyond the 24-bit range.
    const std::vector<std::int32_t> values = {0, 1, -1, 0x123456, 8388607, -8388608, 8388608, -9000000};
    std::vector<std::uint8_t> int16, int24, int32, float32, float64;
    for (const std::int16_t v : {0, 0, -1, 0x1234, 32767, -32768, 32767, -32768})
        Append(int16, v);
    for (const std::int32_t v : {0, 1, -1, 0x123456, 8388607, -8388608, 8388607, -8388608})
        int24.insert(int24.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)});
    for (const std::int32_t v : {0, 256, -256, 0x12345600, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN})
        Append(int32, v);
    for (const double v : {0.0, 0x1p-23, -0x1p-23, 0x123456p-23, 0x7FFFFFp-23, -1.0, 1.0, -9000000 * 0x1p-23}) {
        Append(float32, static_cast<float>(v));
        Append(float64, v);
    }
    // Four bytes per sample, for the 32-bit container types that receive zeros.
    const std::vector<std::uint8_t> silence(values.size() * 4, 0);
    struct Case {
        TAsioSampleType type;
        int bytes;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {astInt16LSB, 2, int16},       {astInt16MSB, 2, Reversed(int16, 2)},
        {astInt24LSB, 3, int24},       {astInt24MSB, 3, Reversed(int24, 3)},
        {astInt32LSB, 4, int32},       {astInt32MSB, 4, Reversed(int32, 4)},
        {astFloat32LSB, 4, float32},   {astFloat32MSB, 4, Reversed(float32, 4)},
        {astFloat64LSB, 8, float64},   {astFloat64MSB, 8, Reversed(float64, 8)},
        {astInt32LSB16, 4, silence},   {astInt32LSB18, 4, silence},
        {astInt32LSB20, 4, silence},   {astInt32LSB24, 4, silence},
        {astInt32MSB16, 4, silence},   {astInt32MSB24, 4, silence},
    };
    std::vector<std::int32_t> right(values.rbegin(), values.rend());
    for (const Case& c : cases) {
        SCOPED_TRACE("ASIO sample type " + std::to_string(c.type));
        Loopback()->channelTypes = {c.type, c.type};
        Play(values, right);
        // Recorded holds one byte stream per driver channel. It may hold more than the eight
        // samples, since the driver records whole 64-frame half-buffers, so only the first
        // expected.size() bytes are compared.
        const auto recorded = Loopback()->Recorded();
        ASSERT_EQ(recorded.size(), 2u);
        ASSERT_GE(recorded[0].size(), c.expected.size());
        EXPECT_EQ(std::vector<std::uint8_t>(recorded[0].begin(), recorded[0].begin() + static_cast<std::ptrdiff_t>(c.expected.size())),
                  c.expected);
        // The right channel carries its own samples: the first of them is the left's last.
        EXPECT_TRUE(std::equal(recorded[1].begin(), recorded[1].begin() + c.bytes,
                               c.expected.end() - c.bytes))
            << "right channel";
    }
}

// Each input type of the signal chain into each kind of driver sample: scaled by shifts for
// integers, to full scale 1.0 for floats, and float input saturated at the integer limits.
TEST(AsioWaveDataConverter, EveryInputTypeIntoEveryKindOfSample)
{
    // Int8 input is unsigned with 128 as zero: bytes 129, 0 and 255 stand for 1, -128 and 127, so
    // 16-bit output gets 1 << 8 = 256, -32768 and 127 * 256. Integers widen by left shifts and
    // narrow by right shifts. Float input scales to the integer range: 0.5 gives 16383 in 16 bits
    // (0.5 * 32767, truncated), while -2.0 and 1.5 saturate at the integer limits yet pass
    // unchanged into float.
    struct Input {
        TWaveDataType type;
        std::vector<std::uint8_t> bytes; // three samples: a small positive, the most negative, the largest
    };
    std::vector<std::uint8_t> int8 = {128 + 1, 0, 255}, int16, int24, int32, float32, float64;
    for (const std::int16_t v : {std::int16_t(1), std::int16_t(-32768), std::int16_t(32767)})
        Append(int16, v);
    for (const std::int32_t v : {1, -8388608, 8388607})
        int24.insert(int24.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16)});
    for (const std::int32_t v : {65536, INT32_MIN, INT32_MAX})
        Append(int32, v);
    for (const double v : {0.5, -2.0, 1.5}) { // beyond full scale on both sides
        Append(float32, static_cast<float>(v));
        Append(float64, v);
    }
    const struct {
        Input input;
        std::vector<std::int32_t> int16, int24, int32;
        std::vector<double> real;
    } cases[] = {
        {{wdInt8, int8},
         {256, -32768, 127 * 256},
         {65536, -8388608, 127 * 65536},
         {1 << 24, INT32_MIN, 127 << 24},
         {1 / 128.0, -1.0, 127 / 128.0}},
        {{wdInt16, int16},
         {1, -32768, 32767},
         {256, -8388608, 32767 * 256},
         {65536, INT32_MIN, 32767 * 65536},
         {1 / 32768.0, -1.0, 32767 / 32768.0}},
        {{wdInt24, int24},
         {0, -32768, 32767},
         {1, -8388608, 8388607},
         {256, INT32_MIN, 8388607 * 256},
         {0x1p-23, -1.0, 8388607 * 0x1p-23}},
        {{wdInt32, int32},
         {1, -32768, 32767},
         {256, -8388608, 8388607},
         {65536, INT32_MIN, INT32_MAX},
         {65536 / 2147483649.0, INT32_MIN / 2147483649.0, INT32_MAX / 2147483649.0}},
        {{wdFloat32, float32},
         {16383, -32768, 32767},
         {4194303, -8388608, 8388607},
         {1073741824, INT32_MIN, INT32_MAX},
         {0.5, -2.0, 1.5}},
        {{wdFloat64, float64},
         {16383, -32768, 32767},
         {4194303, -8388608, 8388607},
         {1073741824, INT32_MIN, INT32_MAX},
         {0.5, -2.0, 1.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input type " + std::to_string(c.input.type));
        // Each target gets its own converter. SetFormats pairs the input type with the driver
        // sample type, and Convert writes three samples into out.
        const auto run = [&](TAsioSampleType target, std::size_t bytes) {
            TAsioWaveDataConverter converter;
            EXPECT_TRUE(converter.SetFormats(c.input.type, target));
            std::vector<std::uint8_t> out(3 * bytes);
            converter.Convert(3, c.input.bytes.data(), out.data());
            return out;
        };
        const auto int16s = run(astInt16LSB, 2), int24s = run(astInt24LSB, 3), int32s = run(astInt32LSB, 4),
                   floats = run(astFloat64LSB, 8);
        for (std::size_t i = 0; i < 3; ++i) {
            std::int16_t a;
            std::memcpy(&a, &int16s[i * 2], 2);
            EXPECT_EQ(a, c.int16[i]) << "16-bit, sample " << i;
            // Rebuilds the little-endian 24-bit sample and sign-extends it: bytes 00 00 80 give
            // 0x800000, and subtracting 0x1000000 gives -8388608.
            std::int32_t b = int24s[i * 3] | int24s[i * 3 + 1] << 8 | int24s[i * 3 + 2] << 16;
            if (b & 0x800000)
                b -= 0x1000000;
            EXPECT_EQ(b, c.int24[i]) << "24-bit, sample " << i;
            std::int32_t d;
            std::memcpy(&d, &int32s[i * 4], 4);
            EXPECT_EQ(d, c.int32[i]) << "32-bit, sample " << i;
            double e;
            std::memcpy(&e, &floats[i * 8], 8);
            // EXPECT_DOUBLE_EQ compares within four units in the last place rather than exactly.
            EXPECT_DOUBLE_EQ(e, c.real[i]) << "float, sample " << i;
        }
    }
}

// BufferSizeFor takes {minimum, maximum, preferred, granularity}. With granularity -1, the size is
// the minimum doubled step times (64 * 2^3 = 512); otherwise it is the minimum plus step
// granularities (64 + 5 * 32 = 224). Either way it is capped at the maximum, so 64 + 10 * 32 = 384
// becomes 256.
TEST(AsioOutBuffers, TheDriverBufferFollowsTheStepWithinTheDriversLimits)
{
    struct Case {
        TAsioBufferSizes sizes;
        int step;
        long expected;
    };
    const Case cases[] = {
        {{64, 2048, 512, -1}, 3, 512},
        {{64, 2048, 512, 32}, 5, 224},
        {{64, 256, 128, 32}, 10, 256},   // limited to the maximum
        {{64, 2048, 512, -1}, 6, 2048},  // 4096, limited
        {{256, 256, 256, 0}, 4, 256},    // a driver with one size
    };
    for (const Case& c : cases)
        EXPECT_EQ(TAsioOut::BufferSizeFor(c.sizes, c.step), c.expected) << c.step;
}

TEST_F(AsioOutLoopback, SoftwareBuffersAndTheRingAreSizedFromTheDriverBuffer)
{
    // Step 3 with granularity -1 makes a 512-frame driver buffer. 500 ms at 44100 Hz is 22050
    // software frames of 4-byte samples in two channels, and the ring holds one driver buffer plus
    // two software buffers.
    Loopback()->sizes = {64, 2048, 512, -1};
    ASSERT_TRUE(out.SetBuffer(500, 2));
    ASSERT_TRUE(out.SetAsioParams(3, false));
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    EXPECT_EQ(out.AsioBufferSize(), 512);
    EXPECT_EQ(out.GetBufferFrames(), 22050u);
    EXPECT_EQ(out.RingFrames(), 512u + 2 * 22050);
    EXPECT_EQ(out.GetBufferBytes(), 22050u * 4 * 2);
    EXPECT_FALSE(out.SetAsioParams(0, false)) << "refused while open";
    EXPECT_TRUE(out.Close());
}

TEST_F(AsioOutLoopback, TheChannelMapShiftsSourcesAndLeavesOutUnknownOnes)
{
    // Four driver channels; the map gives each output its source input, with -1 for none, so
    // outputs 0 and 1 stay silent.
    Loopback()->channelTypes.assign(4, astInt16LSB);
    const int shifted[] = {-1, -1, 0, 1};
    ASSERT_TRUE(out.SetChannelMap(2, 4, shifted));
    // In 24-bit terms these are 0x010000 and -0x020000; the 16-bit outputs carry them shifted
    // right by 8, as 0x0100 and -0x0200.
    std::vector<std::int32_t> left(300, 0x010000), right(300, -0x020000);
    Play(left, right);
    auto recorded = Loopback()->Recorded();
    ASSERT_EQ(recorded.size(), 4u);
    const auto first = [&](int channel) {
        std::int16_t v;
        std::memcpy(&v, recorded[static_cast<std::size_t>(channel)].data(), 2);
        return v;
    };
    EXPECT_EQ(first(0), 0);
    EXPECT_EQ(first(1), 0);
    EXPECT_EQ(first(2), 0x0100) << "left on the third output";
    EXPECT_EQ(first(3), -0x0200) << "right on the fourth";
    EXPECT_TRUE(std::all_of(recorded[0].begin(), recorded[0].end(), [](std::uint8_t b) { return b == 0; }));

    // Source 5 names neither of the two inputs, so that output gets kNoBuffer in BufferSources.
    const int unknown[] = {0, 1, 5};
    ASSERT_TRUE(out.SetChannelMap(2, 3, unknown));
    Loopback()->channelTypes.assign(3, astInt16LSB);
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    EXPECT_EQ(out.BufferSources(), (std::vector<int>{0, 1, TAsioOut::kNoBuffer}));
    EXPECT_TRUE(out.Close());
}

TEST_F(AsioOutLoopback, AStreamLongerThanTheRingArrivesWholeAcrossPauseAndUnderrun)
{
    const std::size_t frames = 20000;  // many times the ring of 2 x 882 + 64 frames
    std::vector<std::int32_t> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // Every 16-bit sample heard is i % 32768 + 1 and never 0, so dropping zeros at the end
        // leaves exactly what was written. This proves no frame is lost, repeated or reordered by
        // the pause or by the underrun's silence.
        left[i] = static_cast<std::int32_t>(i % 32768 + 1) << 8;
        right[i] = -left[i];
    }
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    EXPECT_TRUE(out.Pause()) << "before the first write there is nothing to pause";
    EXPECT_EQ(out.GetState(), TAsioOut::kPrepared);
    const std::size_t per = out.GetBufferFrames();
    for (std::size_t at = 0; at < frames; at += per) {
        const void* const channels[2] = {left.data() + at, right.data() + at};
        ASSERT_TRUE(out.WritePlanar(channels, std::min(per, frames - at)));
        EXPECT_EQ(out.GetState(), TAsioOut::kRunning);
        // After the eleventh block, Pause stops the driver and Restart resumes it; the writes
        // after it must still report kRunning.
        if (at == 10 * per) {
            ASSERT_TRUE(out.Pause());
            EXPECT_EQ(out.GetState(), TAsioOut::kStopped);
            std::this_thread::sleep_for(30ms);
            ASSERT_TRUE(out.Restart());
        }
        // 150 ms is far longer than the ring's 1828 frames, which last about 41 ms at 44100 Hz.
        if (at == 15 * per)
            std::this_thread::sleep_for(150ms);  // the driver runs dry: silence, then more
    }
    EXPECT_TRUE(out.Write(nullptr, 0));
    EXPECT_TRUE(out.Close());

    std::vector<std::int16_t> heard;
    const std::vector<std::uint8_t> bytes = Loopback()->Recorded()[0];
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        std::int16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        if (v != 0)
            heard.push_back(v);
    }
    ASSERT_EQ(heard.size(), frames);
    for (std::size_t i = 0; i < frames; ++i)
        ASSERT_EQ(heard[i], static_cast<std::int16_t>(i % 32768 + 1)) << "frame " << i;
}

TEST_F(AsioOutLoopback, ResetEmptiesTheRingsAndTheNextWriteStartsAgain)
{
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    std::vector<std::int32_t> block(out.GetBufferFrames(), 0x7F00);
    const void* const channels[2] = {block.data(), block.data()};
    ASSERT_TRUE(out.WritePlanar(channels, block.size()));
    // Reset drops what is queued and stops the driver, returning to kPrepared. The switch count
    // staying still over 20 ms shows no half-buffer is pulled, and the next write starts the
    // driver again.
    ASSERT_TRUE(out.Reset());
    EXPECT_EQ(out.GetState(), TAsioOut::kPrepared);
    const int switches = Loopback()->BufferSwitches();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Loopback()->BufferSwitches(), switches) << "the driver is stopped";
    ASSERT_TRUE(out.WritePlanar(channels, block.size()));
    EXPECT_EQ(out.GetState(), TAsioOut::kRunning);
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(out.GetState(), TAsioOut::kClosed);
}

TEST_F(AsioOutLoopback, ADriverAskingForAResetFailsTheWritesWithoutHanging)
{
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    std::vector<std::int32_t> block(out.GetBufferFrames(), 0x100);
    const void* const channels[2] = {block.data(), block.data()};
    ASSERT_TRUE(out.WritePlanar(channels, block.size()));
    Loopback()->RequestReset();
    // Up to 200 blocks of 882 frames is far more than the ring holds, so a write that still
    // succeeds at the end would mean the reset request went unnoticed. The error text must name
    // the driver.
    bool written = true;
    for (int i = 0; i < 200 && written; ++i)
        written = out.WritePlanar(channels, block.size());
    EXPECT_FALSE(written);
    EXPECT_NE(out.GetLastError().find("Loopback"), std::string::npos) << out.GetLastError();
    EXPECT_FALSE(out.Write(nullptr, 0)) << "nothing drains after a reset request";
    EXPECT_TRUE(out.Close());
    ASSERT_TRUE(out.Open()) << "the next open starts afresh";
    EXPECT_TRUE(out.WritePlanar(channels, block.size()));
    EXPECT_TRUE(out.Close());
}

TEST_F(AsioOutLoopback, ADriverThatStopsWithoutAWordFailsTheWritesAndTheDrainWithoutHanging)
{
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    std::vector<std::int32_t> block(out.GetBufferFrames(), 0x100);
    const void* const channels[2] = {block.data(), block.data()};
    ASSERT_TRUE(out.WritePlanar(channels, block.size()));
    // Freeze stops the half-buffer pulls with no notice. The writes must fail once the ring is
    // full, within 5 s over up to 1000 blocks, rather than waiting for space forever.
    Loopback()->Freeze();
    const auto start = std::chrono::steady_clock::now();
    bool written = true;
    for (int i = 0; i < 1000 && written; ++i)
        written = out.WritePlanar(channels, block.size());
    EXPECT_FALSE(written) << "a full ring that nothing takes";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(out.GetLastError().find("Loopback"), std::string::npos) << out.GetLastError();
    EXPECT_FALSE(out.Write(nullptr, 0)) << "the drain gives up too";
    EXPECT_TRUE(out.Close());
}

// A driver stuck in its Stop: Close gives up after its limit and says why, instead of
// hanging the player; once the driver returns, the next Open finishes the close and plays.
TEST_F(AsioOutLoopback, ADriverStuckInStopDoesNotHangClose)
{
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    std::vector<std::int32_t> block(out.GetBufferFrames(), 0x100);
    const void* const channels[2] = {block.data(), block.data()};
    ASSERT_TRUE(out.WritePlanar(channels, block.size()));
    Loopback()->HangStop(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(out.Close());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(out.GetLastError().find("does not answer"), std::string::npos) << out.GetLastError();
    // While the driver is still held in its Stop, Open is refused; after HangStop(false) the same
    // TAsioOut opens and plays.
    EXPECT_FALSE(out.Open()) << "the driver has not let go yet";
    Loopback()->HangStop(false);
    ASSERT_TRUE(out.Open()) << out.GetLastError();
    EXPECT_TRUE(out.WritePlanar(channels, block.size()));
    EXPECT_TRUE(out.Close());
}

// A TAsioOut takes a format without a device: SetFormat(channels, bits, rate) accepts 24 bits and
// refuses 20. Device index 0 is JACK, and an index equal to the count is past the list. LimitName
// keeps names under the limit: 70 characters with limit 64 become 60 plus "...", 63 characters in
// all, while 63 characters pass unchanged.
TEST(AsioOut, SettersAndTheDriverList)
{
    TAsioOut out;
    EXPECT_TRUE(out.IsAsioOut());
    EXPECT_TRUE(out.SetFormat(2, 24, 48000));
    EXPECT_EQ(out.GetBufferBytes(), 24000u * 3 * 2) << "500 ms of packed 24-bit stereo";
    EXPECT_FALSE(out.SetFormat(2, 20, 48000));
    EXPECT_GE(out.GetNumDevs(), 1);
    EXPECT_EQ(out.GetDevName(0), "JACK");
    EXPECT_EQ(out.GetDevName(out.GetNumDevs()), "");
    EXPECT_FALSE(out.SetDevice(out.GetNumDevs())) << "beyond the list";
    EXPECT_EQ(TAsioOut::LimitName(std::string(70, 'x'), 64), std::string(60, 'x') + "...");
    EXPECT_EQ(TAsioOut::LimitName(std::string(63, 'x'), 64), std::string(63, 'x'));
}

}  // namespace
}  // namespace vantrel
