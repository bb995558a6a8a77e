// The ASIO-shaped driver on a JACK server: a client named "vantrel" whose output ports
// ("out_1", ...) are registered for the channels the host creates buffers for. Samples
// are Float32; the buffer size and rate are the server's. The process callback asks the
// host for one half-buffer per period and copies it to the ports; a server that shuts
// down makes the driver ask the host for a reset.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <vector>

#include "output/AsioDriver.h"
#include "output/JackApi.h"

namespace vantrel {

class TJackAsioDriver : public TAsioDriver {
public:
    // Output channels offered; ports exist only for those that get buffers.
    static constexpr int kOutputs = 8;

    TJackAsioDriver() = default;
    ~TJackAsioDriver() override;
    TJackAsioDriver(const TJackAsioDriver&) = delete;
    TJackAsioDriver& operator=(const TJackAsioDriver&) = delete;

    bool Init() override;
    void Exit() override;
    bool GetChannels(int& inputs, int& outputs) override;
    bool GetBufferSize(TAsioBufferSizes& sizes) override;
    bool SetSampleRate(double rate) override;
    bool SetInputMonitor(bool) override { return false; }
    bool OutputReady() override { return false; }
    bool CreateBuffers(std::vector<TAsioBufferInfo>& infos, long bufferSize, const TAsioCallbacks& callbacks) override;
    bool DisposeBuffers() override;
    bool GetLatencies(long& input, long& output) override;
    bool GetChannelInfo(TAsioChannelInfo& info) override;
    bool Start() override;
    bool Stop() override;
    // True once the channel's port has a connection.
    bool OutputConnected(int channel) override;

private:
    static int OnProcess(jack_nframes_t frames, void* self);
    static void OnShutdown(void* self);
    void Process(jack_nframes_t frames);

    jack_client_t* client_ = nullptr;
    bool active_ = false;
    long bufferSize_ = 0;
    TAsioCallbacks callbacks_;
    std::vector<jack_port_t*> ports_;
    std::vector<int> portChannels_;  // the output channel of each port
    std::vector<std::vector<float>> halves_;  // two per port
    long half_ = 0;
    std::atomic<bool> haveCallbacks_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> inside_{false};  // the process callback is using the buffers
    std::atomic<bool> serverGone_{false};
};

}  // namespace vantrel
