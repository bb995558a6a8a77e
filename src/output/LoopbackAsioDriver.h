// A driver that plays nothing and keeps everything: it offers the channels, sample types
// and buffer sizes it is given, pulls half-buffers from the host at the pace of its sample
// rate once started, and records the bytes of every half-buffer per channel. The ASIO
// output's conversions and ring buffers are checked through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "output/AsioDriver.h"

namespace vantrel {

// What a loopback driver offers and what it has been given; shared between the driver and
// whoever looks at it.
struct TLoopbackAsioSetup {
    std::vector<TAsioSampleType> channelTypes{astInt16LSB, astInt16LSB};  // one per output channel
    TAsioBufferSizes sizes{64, 2048, 512, -1};
    bool outputReady = true;
    // Half-buffers per second as a multiple of real time.
    double speed = 1.0;

    // Filled by the driver. Per output channel, the bytes of every half-buffer it took.
    std::vector<std::vector<std::uint8_t>> Recorded() const;
    int BufferSwitches() const { return switches.load(); }
    long BufferSize() const { return bufferSize.load(); }
    // Makes the running driver ask the host for a reset, as a driver whose device went away.
    void RequestReset() { resetWanted = true; }
    // Makes the running driver stop taking half-buffers without a word, as one whose server
    // was killed before it could tell its clients.
    void Freeze() { frozen = true; }
    // Makes the driver's Stop hang until released, as a driver stuck in its device.
    void HangStop(bool hang) { stopHangs = hang; }

    mutable std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> recorded;
    std::atomic<int> switches{0};
    std::atomic<long> bufferSize{0};
    std::atomic<bool> resetWanted{false};
    std::atomic<bool> frozen{false};
    std::atomic<bool> stopHangs{false};
};

class TLoopbackAsioDriver : public TAsioDriver {
public:
    explicit TLoopbackAsioDriver(std::shared_ptr<TLoopbackAsioSetup> setup);
    ~TLoopbackAsioDriver() override;

    bool Init() override;
    void Exit() override;
    bool GetChannels(int& inputs, int& outputs) override;
    bool GetBufferSize(TAsioBufferSizes& sizes) override;
    bool SetSampleRate(double rate) override;
    bool SetInputMonitor(bool) override { return false; }
    bool OutputReady() override { return setup_->outputReady; }
    bool CreateBuffers(std::vector<TAsioBufferInfo>& infos, long bufferSize, const TAsioCallbacks& callbacks) override;
    bool DisposeBuffers() override;
    bool GetLatencies(long& input, long& output) override;
    bool GetChannelInfo(TAsioChannelInfo& info) override;
    bool Start() override;
    bool Stop() override;

private:
    void Run();

    std::shared_ptr<TLoopbackAsioSetup> setup_;
    bool initialised_ = false;
    double rate_ = 44100;
    long bufferSize_ = 0;
    TAsioCallbacks callbacks_;
    std::vector<int> channels_;                      // output channel of each created buffer
    std::vector<std::vector<std::uint8_t>> halves_;  // two per created buffer
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace vantrel
