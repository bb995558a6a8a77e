/*
 * Makes a JACK client look like an ASIO-style driver. Init opens a client without starting a
 * server, and CreateBuffers registers one output port with two halves per requested channel, then
 * activates. Start lets each JACK period call the host's bufferSwitch to fill the current half,
 * and Process copies it out and flips halves. Stop waits until a running Process has left.
 * OnShutdown marks the server as gone, so later teardown skips calls to it, and asks the host for
 * a reset.
 */
#include "output/JackAsioDriver.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace vantrel {

namespace {
// The JACK library prints its own complaints; ours reach the user through the output.
void QuietJack(const char*) {}
void SilenceJackOnce()
{
    // A function-local static is initialized once even with several threads, so the hooks are set
    // only once.
    static const bool silenced = [] {
        Jack().jack_set_error_function(QuietJack);
        Jack().jack_set_info_function(QuietJack);
        return true;
    }();
    (void)silenced;
}
}  // namespace

TJackAsioDriver::~TJackAsioDriver() { Exit(); }

bool TJackAsioDriver::Init()
{
    if (!Jack().loaded)
        return false; // no JACK library here: the driver cannot start, as without a server
    SilenceJackOnce();
    // A second Init keeps the client already open.
    if (client_)
        return true;
    jack_status_t status{};
    client_ = Jack().jack_client_open("vantrel", JackNoStartServer, &status);
    if (!client_)
        return false;
    serverGone_ = false;
    Jack().jack_on_shutdown(client_, OnShutdown, this);
    if (Jack().jack_set_process_callback(client_, OnProcess, this) != 0) {
        Exit();
        return false;
    }
    return true;
}

void TJackAsioDriver::Exit()
{
    if (!client_)
        return;
    DisposeBuffers();
    Jack().jack_client_close(client_);
    client_ = nullptr;
}

bool TJackAsioDriver::GetChannels(int& inputs, int& outputs)
{
    inputs = 0;
    outputs = kOutputs;
    return client_ != nullptr;
}

bool TJackAsioDriver::GetBufferSize(TAsioBufferSizes& sizes)
{
    if (!client_)
        return false;
    const long size = static_cast<long>(Jack().jack_get_buffer_size(client_));
    // The server's one period size fills the first three fields, and the last is 0.
    sizes = {size, size, size, 0};
    return size > 0;
}

bool TJackAsioDriver::SetSampleRate(double rate)
{
    // The rate cannot be set; this succeeds only when it already equals the server's.
    return client_ && static_cast<double>(Jack().jack_get_sample_rate(client_)) == rate;
}

bool TJackAsioDriver::CreateBuffers(std::vector<TAsioBufferInfo>& infos, long bufferSize,
                                    const TAsioCallbacks& callbacks)
{
    // Process copies whole halves, so the size must equal the server's period.
    if (!client_ || active_ || bufferSize != static_cast<long>(Jack().jack_get_buffer_size(client_)) || !callbacks.bufferSwitch)
        return false;
    for (const TAsioBufferInfo& info : infos) {
        if (info.channel < 0 || info.channel >= kOutputs)
            return false;
        // Channel 0 becomes port "out_1".
        const std::string name = "out_" + std::to_string(info.channel + 1);
        jack_port_t* port = Jack().jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!port) {
            DisposeBuffers();
            return false;
        }
        ports_.push_back(port);
        portChannels_.push_back(info.channel);
        // Port i owns halves 2i and 2i+1, and infos[i] gets the same pair below.
        halves_.emplace_back(static_cast<std::size_t>(bufferSize));
        halves_.emplace_back(static_cast<std::size_t>(bufferSize));
    }
    for (std::size_t i = 0; i < infos.size(); ++i) {
        infos[i].buffers[0] = halves_[2 * i].data();
        infos[i].buffers[1] = halves_[2 * i + 1].data();
    }
    bufferSize_ = bufferSize;
    callbacks_ = callbacks;
    haveCallbacks_ = true;
    // The first period fills and plays half 0.
    half_ = 0;
    if (Jack().jack_activate(client_) != 0) {
        DisposeBuffers();
        return false;
    }
    active_ = true;
    return true;
}

bool TJackAsioDriver::DisposeBuffers()
{
    if (!client_)
        return false;
    // Stopping first means no Process is inside when the ports go.
    Stop();
    if (active_ && !serverGone_)
        Jack().jack_deactivate(client_);
    active_ = false;
    if (!serverGone_)
        for (jack_port_t* port : ports_)
            Jack().jack_port_unregister(client_, port);
    ports_.clear();
    portChannels_.clear();
    halves_.clear();
    haveCallbacks_ = false;
    return true;
}

bool TJackAsioDriver::GetLatencies(long& input, long& output)
{
    input = 0;
    output = bufferSize_;
    return client_ != nullptr;
}

bool TJackAsioDriver::GetChannelInfo(TAsioChannelInfo& info)
{
    if (!client_ || info.channel < 0 || info.channel >= kOutputs)
        return false;
    info.type = astFloat32LSB;
    info.name = "out_" + std::to_string(info.channel + 1);
    return true;
}

bool TJackAsioDriver::Start()
{
    if (!active_ || serverGone_)
        return false;
    running_ = true;
    return true;
}

bool TJackAsioDriver::Stop()
{
    running_ = false;
    // Once this returns the host may change what the buffer switch reads.
    while (inside_)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return true;
}

bool TJackAsioDriver::OutputConnected(int channel)
{
    // A channel without a port reports false.
    for (std::size_t i = 0; i < ports_.size(); ++i)
        if (portChannels_[i] == channel)
            return !serverGone_ && Jack().jack_port_connected(ports_[i]) > 0;
    return false;
}

int TJackAsioDriver::OnProcess(jack_nframes_t frames, void* self)
{
    static_cast<TJackAsioDriver*>(self)->Process(frames);
    // Returning 0 tells JACK to keep the client running.
    return 0;
}

void TJackAsioDriver::Process(jack_nframes_t frames)
{
    inside_ = true;
    // A period of another length plays silence and leaves half_ unchanged.
    const bool play = running_ && static_cast<long>(frames) == bufferSize_;
    if (play)
        callbacks_.bufferSwitch(half_, callbacks_.context);
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        auto* out = static_cast<float*>(Jack().jack_port_get_buffer(ports_[i], frames));
        if (play)
            std::memcpy(out, halves_[2 * i + static_cast<std::size_t>(half_)].data(), frames * sizeof(float));
        else
            std::memset(out, 0, frames * sizeof(float));
    }
    if (play)
        half_ ^= 1;
    inside_ = false;
}

void TJackAsioDriver::OnShutdown(void* self)
{
    auto* driver = static_cast<TJackAsioDriver*>(self);
    // Marks the server as gone so DisposeBuffers and OutputConnected no longer call it, and stops
    // playback.
    driver->serverGone_ = true;
    driver->running_ = false;
    if (driver->haveCallbacks_ && driver->callbacks_.asioMessage)
        driver->callbacks_.asioMessage(kAsioResetRequest, 0, driver->callbacks_.context);
}

}  // namespace vantrel
