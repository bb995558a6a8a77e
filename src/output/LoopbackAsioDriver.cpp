#include "output/LoopbackAsioDriver.h"

#include <chrono>

namespace vantrel {

std::vector<std::vector<std::uint8_t>> TLoopbackAsioSetup::Recorded() const
{
    // Returns a copy taken under the lock, because Run appends to recorded from the driver thread.
    std::scoped_lock lock(mutex);
    return recorded;
}

TLoopbackAsioDriver::TLoopbackAsioDriver(std::shared_ptr<TLoopbackAsioSetup> setup) : setup_(std::move(setup)) {}

TLoopbackAsioDriver::~TLoopbackAsioDriver()
{
    Stop();
}

bool TLoopbackAsioDriver::Init()
{
    initialised_ = true;
    return true;
}

void TLoopbackAsioDriver::Exit()
{
    Stop();
    initialised_ = false;
}

bool TLoopbackAsioDriver::GetChannels(int& inputs, int& outputs)
{
    inputs = 0;
    outputs = static_cast<int>(setup_->channelTypes.size());
    return initialised_;
}

bool TLoopbackAsioDriver::GetBufferSize(TAsioBufferSizes& sizes)
{
    sizes = setup_->sizes;
    return initialised_;
}

bool TLoopbackAsioDriver::SetSampleRate(double rate)
{
    if (!initialised_ || rate <= 0)
        return false;
    rate_ = rate;
    return true;
}

bool TLoopbackAsioDriver::CreateBuffers(std::vector<TAsioBufferInfo>& infos, long bufferSize,
                                        const TAsioCallbacks& callbacks)
{
    if (!initialised_ || bufferSize <= 0 || !callbacks.bufferSwitch)
        return false;
    const int outputs = static_cast<int>(setup_->channelTypes.size());
    channels_.clear();
    halves_.clear();
    for (TAsioBufferInfo& info : infos) {
        if (info.channel < 0 || info.channel >= outputs)
            return false;
        // Each half holds bufferSize frames of the channel's own sample type, so 512 frames of a
        // 4-byte type give two halves of 2048 bytes each.
        const std::size_t bytes = static_cast<std::size_t>(bufferSize) *
                                  static_cast<std::size_t>(AsioSampleBytes(setup_->channelTypes[static_cast<std::size_t>(info.channel)]));
        channels_.push_back(info.channel);
        halves_.emplace_back(bytes);
        halves_.emplace_back(bytes);
    }
    // The host's buffer i gets halves 2i and 2i+1, and Run reads them back through the same
    // indexing.
    for (std::size_t i = 0; i < infos.size(); ++i) {
        infos[i].buffers[0] = halves_[2 * i].data();
        infos[i].buffers[1] = halves_[2 * i + 1].data();
    }
    bufferSize_ = bufferSize;
    callbacks_ = callbacks;
    setup_->bufferSize = bufferSize;
    std::scoped_lock lock(setup_->mutex);
    // One empty record per offered output, not per created buffer, so Run can index it by channel
    // number and channels without buffers stay empty.
    setup_->recorded.assign(static_cast<std::size_t>(outputs), {});
    return true;
}

bool TLoopbackAsioDriver::DisposeBuffers()
{
    Stop();
    channels_.clear();
    halves_.clear();
    return true;
}

bool TLoopbackAsioDriver::GetLatencies(long& input, long& output)
{
    input = 0;
    output = bufferSize_;
    return initialised_;
}

bool TLoopbackAsioDriver::GetChannelInfo(TAsioChannelInfo& info)
{
    if (!initialised_ || info.channel < 0 || info.channel >= static_cast<int>(setup_->channelTypes.size()))
        return false;
    info.type = setup_->channelTypes[static_cast<std::size_t>(info.channel)];
    info.name = "loopback " + std::to_string(info.channel + 1);
    return true;
}

bool TLoopbackAsioDriver::Start()
{
    if (!initialised_ || halves_.empty())
        return false;
    // A second Start while running keeps the one thread rather than starting another.
    if (running_)
        return true;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool TLoopbackAsioDriver::Stop()
{
    // While HangStop(true) holds, Stop spins here before it even signals the thread, so the thread
    // keeps switching until released.
    while (setup_->stopHangs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    running_ = false;
    if (thread_.joinable())
        thread_.join();
    return true;
}

void TLoopbackAsioDriver::Run()
{
    using Clock = std::chrono::steady_clock;
    // Seconds per half-buffer. For example, 512 frames at 44100 Hz and speed 1 give about 11.6 ms,
    // and speed 2 halves that.
    const auto period = std::chrono::duration<double>(static_cast<double>(bufferSize_) / rate_ / setup_->speed);
    auto next = Clock::now();
    long half = 0;
    while (running_) {
        // Checked before the freeze so a frozen driver still delivers the request. The exchange
        // clears the flag, so each RequestReset yields at most one message.
        if (setup_->resetWanted.exchange(false) && callbacks_.asioMessage)
            callbacks_.asioMessage(kAsioResetRequest, 0, callbacks_.context);
        if (setup_->frozen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // The host fills the half named by the index, alternating 0, 1, 0, and the bytes of that
        // half are then recorded for its channel.
        callbacks_.bufferSwitch(half, callbacks_.context);
        {
            std::scoped_lock lock(setup_->mutex);
            for (std::size_t i = 0; i < channels_.size(); ++i) {
                const std::vector<std::uint8_t>& taken = halves_[2 * i + static_cast<std::size_t>(half)];
                auto& into = setup_->recorded[static_cast<std::size_t>(channels_[i])];
                into.insert(into.end(), taken.begin(), taken.end());
            }
        }
        ++setup_->switches;
        half ^= 1;
        next += std::chrono::duration_cast<Clock::duration>(period);
        // The deadline advances from the previous one, not from now, so a late iteration does not
        // push later ones back. When next is already past, no sleep happens until the pace catches
        // up.
        std::this_thread::sleep_until(next);
    }
}

}  // namespace vantrel
