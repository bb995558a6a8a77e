// Sound through an ASIO-shaped driver (see AsioDriver.h). The driver pulls audio from its
// own thread, so the output keeps one ring per driver output channel: the playback thread
// converts each source channel into the rings of the channels the map routes it to, the
// driver's buffer switch copies half-buffers out of them without taking a lock. Driver
// set-up, start and stop run on a control thread of the output, which serves the commands
// the other calls post to it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "output/AsioDriver.h"
#include "output/AsioWaveDataConverter.h"
#include "output/AudioOut.h"
#include "platform/Event.h"
#include "platform/ThreadMessageQueue.h"

namespace vantrel {

class TAsioOut : public TAudioOut, public TAsioControls {
public:
    enum State : std::uint8_t { kClosed = 0, kOpening = 1, kPrepared = 2, kRunning = 3, kStopped = 4 };
    static constexpr int kMaxChannels = 32;
    static constexpr int kSilent = -1, kNoBuffer = -2;

    TAsioOut();
    ~TAsioOut() override;

    // Bits 8, 16, 24, 32 as wdInt8 .. wdInt32; others refused.
    bool SetFormat(int channels, int bits, int sampleRate) override;
    bool SetFormatEx(TWaveDataType type, bool extensible, int sampleRate, int channels,
                     std::uint32_t channelMask) override;
    bool SetDataType(TWaveDataType type) override;
    bool SetSampleRate(int rate) override;
    // Output channel j plays source sources[j]; -1 is silence, and a source the data does
    // not have gets no buffer at all.
    bool SetChannelMap(int sourceChannels, int outputChannels, std::span<const int> sources) override;
    bool IsAsioOut() const override { return true; }
    bool SetBuffer(unsigned lengthMs, std::uint8_t count) override;
    unsigned GetBufferBytes() const override { return bufBytes_; }
    unsigned GetBufferFrames() const override;
    void SetTimeout(unsigned milliseconds) override { timeoutMs_ = milliseconds; }
    // An index into the process's driver list; refused beyond it.
    bool SetDevice(int index) override;
    bool Open() override;
    bool Close() override;
    // A write of 0 bytes waits until the driver has played everything written.
    bool Write(const void* data, std::size_t bytes) override;
    bool WriteFrames(const void* data, std::size_t frames) override;
    bool WritePlanar(const void* const* channels, std::size_t frames) override;
    bool Reset() override;
    bool Pause() override;
    bool Restart() override;
    int GetNumDevs() override;
    std::string GetDevName(int index) override;

    bool SetAsioParams(int bufSizeStep, bool directMonitor) override;
    void SetPriority(int priority) override { priority_ = priority; }

    State GetState() const { return state_.load(); }
    // The driver buffer size and the ring capacity of the open output, in frames.
    long AsioBufferSize() const { return asioBuffer_; }
    std::size_t RingFrames() const { return ringFrames_; }
    // Output channels that got a buffer, and the source each plays.
    std::vector<int> BufferSources() const;

    // The driver buffer size for a step: the minimum when the driver has one size, else
    // minimum * 2^step (granularity -1) or minimum + step * granularity, at most the maximum.
    static long BufferSizeFor(const TAsioBufferSizes& sizes, int step);
    // A driver name as handed out: shorter than limit whole, else its first limit - 4
    // characters and "...".
    static std::string LimitName(const std::string& name, std::size_t limit);

private:
    struct Channel {
        int output = 0;  // driver output channel
        int source = 0;  // source channel, or kSilent
        TAsioBufferInfo info;
        int bytes = 0;  // per sample in the driver's type
        TAsioWaveDataConverter converter;
        std::vector<std::uint8_t> ring;
    };

    static void OnBufferSwitch(long half, void* self);
    static long OnAsioMessage(long selector, long value, void* self);
    void BufferSwitch(long half);
    void ControlThread();
    bool SetUpDriver();
    void WaitForConnections();
    bool CreateBuffers();
    bool Post(std::uint32_t message);
    bool Put(std::size_t frames, const void* interleaved, const void* const* planar);
    bool WaitForRoom(std::size_t frames);
    // Whether the running driver has made no buffer switch for the stall limit since
    // progress last saw one (lastError_ then says so); progress follows the switches.
    struct TProgress {
        std::uint64_t switches = UINT64_MAX; // none seen yet
        std::chrono::steady_clock::time_point since{};
    };
    bool Stalled(TProgress& progress);
    void DefaultMap();
    void Recompute();
    bool Closed() const { return state_.load() == kClosed && !thread_.joinable(); }
    void Release();

    TWaveDataType dataType_ = wdInt16;
    int sampleRate_ = 44100;
    int channels_ = 2;
    int mapCount_ = 2;
    int map_[kMaxChannels] = {0, 1};
    unsigned bufLengthMs_ = 500;
    std::uint8_t numBuffers_ = 2;
    unsigned bufBytes_ = 0;
    int bufSizeStep_ = 0;
    bool directMonitor_ = false;
    std::atomic<int> priority_{0};
    unsigned timeoutMs_ = 0;  // kept; the writes wait for room without limit
    int driverIndex_ = 0;

    std::thread thread_;
    platform::ThreadMessageQueue messages_;
    platform::Event ready_{platform::Event::Reset::Manual};
    platform::Event acknowledged_{platform::Event::Reset::Auto};
    platform::Event controlEnded_{platform::Event::Reset::Manual}; // set as the control thread returns
    bool closePosted_ = false;
    std::atomic<bool> startPending_{true}; // written by the control thread and the writer
    std::atomic<State> state_{kClosed};

    // The driver and what it was set up with; touched by the control thread while opening
    // and closing, read by the others in between.
    std::unique_ptr<TAsioDriver> driver_;
    std::string driverName_;
    int driverOutputs_ = 0;
    long asioBuffer_ = 0;
    bool outputReady_ = false;
    std::vector<Channel> rings_;
    std::size_t ringFrames_ = 0;
    // Frames written and frames played since the rings were last emptied: the writer moves
    // written_, the buffer switch moves played_.
    std::atomic<std::uint64_t> written_{0}, played_{0};
    std::atomic<std::uint64_t> switches_{0};  // buffer switches since Open
    std::atomic<bool> resetRequested_{false};
};

}  // namespace vantrel
