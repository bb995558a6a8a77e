#include "output/WaveOut.h"

#include "output/AlsaApi.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace vantrel {

namespace {

// How long ALSA's own buffer is: short, so that our ring does the pacing and a pause or
// reset takes effect soon.
constexpr unsigned kAlsaBufferUs = 200000, kAlsaPeriodUs = 50000;
// The device thread never blocks in the PCM for longer than a slice, so it always comes
// back to see a pause, a reset or the end.
constexpr int kSliceMs = 50;
// A device that takes nothing for this long beyond its own buffer, or does not answer a
// pause, reset or close within it, has stopped (a sound server that hangs): the output fails.
constexpr auto kAnswerLimit = std::chrono::milliseconds(2000);
// Closing plays out what ALSA's buffer holds, waiting no longer than that lasts and a margin.
constexpr auto kPlayOutLimit = std::chrono::milliseconds(kAlsaBufferUs / 1000) + kAnswerLimit;

// ALSA prints its own complaints to standard error; ours carry the device name instead.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The library, loaded and silenced on first use; null when it cannot be loaded.
const TAlsaApi* QuietAlsaLibrary()
{
    static const TAlsaApi* library = [] {
        const TAlsaApi& alsa = Alsa();
        if (!alsa.loaded)
            return static_cast<const TAlsaApi*>(nullptr);
        alsa.snd_lib_error_set_handler(QuietAlsa);
        return &alsa;
    }();
    return library;
}

std::string Hint(void* hint, const char* id)
{
    char* value = Alsa().snd_device_name_get_hint(hint, id);
    std::string text = value ? value : "";
    std::free(value);
    return text;
}

}  // namespace

bool TWaveOut::IsPassThrough(const TWaveFormat& format)
{
    const std::uint32_t tag = format.formatTag == kWaveFormatExtensible ? format.subFormat.data1 : format.formatTag;
    return tag == 0x0092 || tag == 0x0240 || tag == 0x0008;
}

bool TWaveOut::TakesPassThrough(const std::string& pcm)
{
    // Only the digital outputs carry encoded frames; anything else would play them as noise.
    for (const char* prefix : {"iec958", "hdmi", "spdif"})
        if (pcm.rfind(prefix, 0) == 0)
            return true;
    return false;
}

TWaveOut::TWaveOut()
{
    name_ = "TWaveOut";
    format_ = MakePcmFormat(2, 16, 44100);
    Recompute();
}

TWaveOut::~TWaveOut()
{
    Reset();
    Close();
}

void TWaveOut::Recompute()
{
    bufBytes_ = BufferFramesFor(static_cast<int>(format_.samplesPerSec), bufLengthMs_) * format_.blockAlign;
}

unsigned TWaveOut::GetBufferFrames() const
{
    return format_.blockAlign ? bufBytes_ / format_.blockAlign : 0;
}

bool TWaveOut::SetFormat(int channels, int bits, int sampleRate)
{
    if (handle_)
        return false;
    format_ = MakePcmFormat(channels, bits, sampleRate);
    Recompute();
    return true;
}

bool TWaveOut::SetFormatEx(TWaveDataType type, bool extensible, int sampleRate, int channels, std::uint32_t channelMask)
{
    if (handle_)
        return false;
    format_ = MakeFormatEx(type, extensible, sampleRate, channels, channelMask);
    Recompute();
    return true;
}

bool TWaveOut::SetBuffer(unsigned lengthMs, std::uint8_t count)
{
    if (handle_ || count == 0)
        return false;
    bufLengthMs_ = lengthMs;
    numBuffers_ = count;
    Recompute();
    return true;
}

int TWaveOut::GetNumDevs()
{
    devices_.clear();
    devices_.push_back({"default", "default"});
    void** hints = nullptr;
    if (QuietAlsaLibrary() && Alsa().snd_device_name_hint(-1, "pcm", &hints) == 0) {
        for (void** h = hints; *h; ++h) {
            const std::string name = Hint(*h, "NAME");
            const std::string io = Hint(*h, "IOID");
            if (name.empty() || name == "default" || io == "Input")
                continue;
            std::string description = Hint(*h, "DESC");
            std::replace(description.begin(), description.end(), '\n', ' ');
            devices_.push_back({description.empty() ? name : description, name});
        }
        Alsa().snd_device_name_free_hint(hints);
    }
    return static_cast<int>(devices_.size());
}

std::string TWaveOut::GetDevName(int index)
{
    return index >= 0 && index < static_cast<int>(devices_.size()) ? devices_[static_cast<std::size_t>(index)].name
                                                                    : std::string();
}

bool TWaveOut::SetDevice(int index)
{
    if (handle_)
        return false;
    GetNumDevs();
    pcm_ = devices_[index >= 0 && index < static_cast<int>(devices_.size()) ? static_cast<std::size_t>(index) : 0].pcm;
    return true;
}

bool TWaveOut::SetDevice(const std::string& pcm)
{
    if (handle_ || pcm.empty())
        return false;
    pcm_ = pcm;
    return true;
}

snd_pcm_format_t TWaveOut::AlsaFormat(const TWaveFormat& format)
{
    struct Row {
        TSampleLayout layout;
        snd_pcm_format_t alsa;
    };
    static constexpr Row kRows[] = {
        {kWaveFormatPcm, 8, 8, SND_PCM_FORMAT_U8},
        {kWaveFormatPcm, 16, 16, SND_PCM_FORMAT_S16_LE},
        {kWaveFormatPcm, 24, 24, SND_PCM_FORMAT_S24_3LE},
        {kWaveFormatPcm, 24, 32, SND_PCM_FORMAT_S24_LE},
        {kWaveFormatPcm, 32, 32, SND_PCM_FORMAT_S32_LE},
        {kWaveFormatIeeeFloat, 32, 32, SND_PCM_FORMAT_FLOAT_LE},
        {kWaveFormatIeeeFloat, 64, 64, SND_PCM_FORMAT_FLOAT64_LE},
        {0x0092, 16, 16, SND_PCM_FORMAT_S16_LE},  // AC-3/DTS frames in S/PDIF words
    };
    const TSampleLayout layout = SampleLayoutOf(format);
    for (const Row& row : kRows)
        if (row.layout == layout)
            return row.alsa;
    return SND_PCM_FORMAT_UNKNOWN;
}

bool TWaveOut::Open()
{
    if (handle_)
        return false;
    lastError_.clear();
    const snd_pcm_format_t alsaFormat = AlsaFormat(format_);
    if (alsaFormat == SND_PCM_FORMAT_UNKNOWN || bufBytes_ == 0) {
        lastError_ = "sound device '" + pcm_ + "': no such sample format";
        return false;
    }
    if (IsPassThrough(format_) && !TakesPassThrough(pcm_)) {
        lastError_ = "sound device '" + pcm_ + "' cannot take AC-3/DTS pass-through (use an iec958 or hdmi device)";
        return false;
    }
    const TAlsaApi* library = QuietAlsaLibrary();
    if (!library) {
        lastError_ = "cannot open sound device '" + pcm_ + "': " + Alsa().error;
        return false;
    }
    const TAlsaApi& alsa = *library;
    int error = alsa.snd_pcm_open(&handle_, pcm_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0) {
        handle_ = nullptr;
        lastError_ = "cannot open sound device '" + pcm_ + "': " + alsa.snd_strerror(error);
        return false;
    }
    snd_pcm_hw_params_t* params = nullptr;
    if (alsa.snd_pcm_hw_params_malloc(&params) < 0) {
        lastError_ = "sound device '" + pcm_ + "': out of memory";
        alsa.snd_pcm_close(handle_);
        handle_ = nullptr;
        return false;
    }
    const std::unique_ptr<snd_pcm_hw_params_t, decltype(alsa.snd_pcm_hw_params_free)> ownParams(
        params, alsa.snd_pcm_hw_params_free);
    unsigned rate = format_.samplesPerSec, bufferUs = kAlsaBufferUs, periodUs = kAlsaPeriodUs;
    int dir = 0;
    if ((error = alsa.snd_pcm_hw_params_any(handle_, params)) < 0 ||
        (error = alsa.snd_pcm_hw_params_set_access(handle_, params, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (error = alsa.snd_pcm_hw_params_set_format(handle_, params, alsaFormat)) < 0 ||
        (error = alsa.snd_pcm_hw_params_set_channels(handle_, params, format_.channels)) < 0 ||
        (error = alsa.snd_pcm_hw_params_set_rate(handle_, params, rate, 0)) < 0 ||
        (error = alsa.snd_pcm_hw_params_set_buffer_time_near(handle_, params, &bufferUs, &dir)) < 0 ||
        (error = alsa.snd_pcm_hw_params_set_period_time_near(handle_, params, &periodUs, &dir)) < 0 ||
        (error = alsa.snd_pcm_hw_params(handle_, params)) < 0) {
        lastError_ = "sound device '" + pcm_ + "' refuses the format: " + alsa.snd_strerror(error);
        alsa.snd_pcm_close(handle_);
        handle_ = nullptr;
        return false;
    }
    alsa.snd_pcm_hw_params_get_format(params, &opened_.format);
    alsa.snd_pcm_hw_params_get_channels(params, &opened_.channels);
    alsa.snd_pcm_hw_params_get_rate(params, &opened_.rate, &dir);

    device_ = std::make_shared<Device>(numBuffers_);
    device_->handle = handle_;
    device_->pcm = pcm_;
    device_->frameBytes = format_.blockAlign;
    device_->ring.assign(numBuffers_, Buffer{std::vector<std::uint8_t>(bufBytes_), 0});
    next_ = 0;
    try {
        thread_ = std::thread([device = device_] { device->Run(); });
    } catch (const std::system_error&) {
        lastError_ = "sound device '" + pcm_ + "': no thread to play it";
        device_.reset();
        alsa.snd_pcm_close(handle_);
        handle_ = nullptr;
        return false;
    }
    return true;
}

// ---- the device thread ----

void TWaveOut::Device::Run()
{
    Loop();
    // Every call that may wait for the device is made here, closing too (it drops what
    // the PCM still holds), so that the owner can go on without a device that hangs.
    bool playOut = false;
    {
        std::scoped_lock lock(mutex);
        playOut = !failed;
    }
    if (playOut)
        PlayOut();
    Alsa().snd_pcm_close(handle);
    std::scoped_lock lock(mutex);
    ended = true;
    cv.notify_all();
}

void TWaveOut::Device::PlayOut()
{
    // What the device still holds is played before it closes, but never waited for longer
    // than it lasts: a device that stops meanwhile is closed all the same.
    const auto limit = std::chrono::steady_clock::now() + kPlayOutLimit;
    snd_pcm_sframes_t delay = 0;
    while (Alsa().snd_pcm_state(handle) == SND_PCM_STATE_RUNNING && Alsa().snd_pcm_delay(handle, &delay) == 0 && delay > 0 &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void TWaveOut::Device::Loop()
{
    const auto stallLimit = std::chrono::microseconds(kAlsaBufferUs) + kAnswerLimit;
    std::unique_lock lock(mutex);
    for (;;) {
        cv.wait(lock, [this] { return stop || action != Action::None || (!paused && !queued.empty()); });
        if (action != Action::None) {
            Carry(lock);
            continue;
        }
        if (stop && (queued.empty() || failed))
            break;
        const std::size_t slot = queued.front();
        busy = true;
        const Buffer& buffer = ring[slot];
        std::size_t done = 0;
        auto lastTaken = std::chrono::steady_clock::now();
        // In short pieces, so that a pause or reset asked for meanwhile comes soon.
        const std::size_t piece = std::max<std::size_t>(frameBytes, buffer.bytes / 8 / frameBytes * frameBytes);
        while (done < buffer.bytes && !paused && !failed && !stop) {
            lock.unlock();
            const std::size_t bytes = std::min(piece, buffer.bytes - done);
            snd_pcm_sframes_t n = Alsa().snd_pcm_writei(handle, buffer.data.data() + done, bytes / frameBytes);
            if (n == -EAGAIN) {  // full: wait for room, a slice at most
                Alsa().snd_pcm_wait(handle, kSliceMs);
                n = 0;
            } else if (n < 0) {
                n = Alsa().snd_pcm_recover(handle, static_cast<int>(n), 1);  // an underrun after a pause
            }
            lock.lock();
            const auto now = std::chrono::steady_clock::now();
            if (n < 0) {
                Fail(Alsa().snd_strerror(static_cast<int>(n)));
            } else if (n > 0) {
                done += static_cast<std::size_t>(n) * frameBytes;
                lastTaken = now;
            } else if (now - lastTaken > stallLimit) {
                Fail("takes no more sound");
            }
        }
        busy = false;
        if (done < buffer.bytes && !failed) {
            // Paused (or told to stop) in the middle: keep the rest for later.
            Buffer& rest = ring[slot];
            std::memmove(rest.data.data(), rest.data.data() + done, rest.bytes - done);
            rest.bytes -= done;
            cv.notify_all();
            continue;
        }
        queued.pop_front();
        free.release();  // the buffer is the writer's again
        if (failed)
            FreeAll();
        cv.notify_all();
    }
}

void TWaveOut::Device::Carry(std::unique_lock<std::mutex>& lock)
{
    const Action what = action;
    lock.unlock();
    switch (what) {
    case Action::Hold:
        // Hold what the device still has where it can; otherwise it plays out and the next
        // write recovers from the underrun, so nothing is lost or repeated either way.
        if (Alsa().snd_pcm_state(handle) == SND_PCM_STATE_RUNNING)
            Alsa().snd_pcm_pause(handle, 1);
        break;
    case Action::Release:
        if (Alsa().snd_pcm_state(handle) == SND_PCM_STATE_PAUSED)
            Alsa().snd_pcm_pause(handle, 0);
        break;
    case Action::Drop:
        Alsa().snd_pcm_drop(handle);
        Alsa().snd_pcm_prepare(handle);
        break;
    case Action::None:
        break;
    }
    lock.lock();
    action = Action::None;
    cv.notify_all();
}

void TWaveOut::Device::Fail(const std::string& why)
{
    if (!failed)
        error = "sound device '" + pcm + "': " + why;
    failed = true;
}

void TWaveOut::Device::FreeAll()
{
    // Every queued buffer goes back to the writer; the device thread is not inside one.
    for (std::size_t i = 0; i < queued.size(); ++i)
        free.release();
    queued.clear();
}

// ---- the owner's side ----

bool TWaveOut::AwaitDevice(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit,
                           const std::function<bool()>& done)
{
    if (device_->cv.wait_for(lock, limit, done))
        return true;
    device_->Fail("does not answer");
    return false;
}

bool TWaveOut::Ask(std::unique_lock<std::mutex>& lock, Device::Action action)
{
    Device& d = *device_;
    d.action = action;
    d.cv.notify_all();
    return AwaitDevice(lock, kAnswerLimit, [&d] { return d.action == Device::Action::None && !d.busy; });
}

bool TWaveOut::Failed()
{
    if (!device_->failed)
        return false;
    lastError_ = device_->error;
    return true;
}

std::chrono::milliseconds TWaveOut::QueuedAudio() const
{
    return std::chrono::milliseconds(std::size_t{bufLengthMs_} * numBuffers_);
}

bool TWaveOut::AcquireBuffer()
{
    Device& d = *device_;
    if (timeoutMs_ != 0)
        return d.free.try_acquire_for(std::chrono::milliseconds(timeoutMs_));
    // No time-out of its own: a buffer comes back once the device has played one, so the
    // wait is bounded by the queued audio; a device that returns none by then has stopped.
    const auto limit = std::chrono::steady_clock::now() + QueuedAudio() + kAnswerLimit;
    while (!d.free.try_acquire_for(std::chrono::milliseconds(kSliceMs))) {
        std::scoped_lock lock(d.mutex);
        if (d.failed)
            return false;
        if (std::chrono::steady_clock::now() > limit) {
            d.Fail("does not answer");
            return false;
        }
    }
    return true;
}

bool TWaveOut::Write(const void* data, std::size_t bytes)
{
    if (!handle_)
        return false;
    if (bytes == 0)
        return true;
    Device& d = *device_;
    {
        std::scoped_lock lock(d.mutex);
        if (Failed())
            return false;
    }
    const bool acquired = AcquireBuffer();
    std::scoped_lock lock(d.mutex);
    if (Failed() || !acquired) {
        if (acquired)
            d.free.release();
        return false;
    }
    Buffer& buffer = d.ring[next_];
    buffer.bytes = std::min<std::size_t>(bytes, buffer.data.size());
    std::memcpy(buffer.data.data(), data, buffer.bytes);
    d.queued.push_back(next_);
    next_ = (next_ + 1) % d.ring.size();
    d.cv.notify_all();
    return true;
}

bool TWaveOut::Reset()
{
    if (!handle_)
        return false;
    Device& d = *device_;
    std::unique_lock lock(d.mutex);
    const bool wasPaused = d.paused;
    d.paused = true;  // the device thread leaves the buffer it is in
    if (Failed() || !Ask(lock, Device::Action::Drop)) {
        Failed();
        return false;
    }
    d.FreeAll();
    d.paused = wasPaused;
    next_ = 0;
    d.cv.notify_all();
    return true;
}

bool TWaveOut::Pause()
{
    if (!handle_)
        return false;
    Device& d = *device_;
    std::unique_lock lock(d.mutex);
    d.paused = true;
    if (Failed() || !Ask(lock, Device::Action::Hold)) {
        Failed();
        return false;
    }
    return true;
}

bool TWaveOut::Restart()
{
    if (!handle_)
        return false;
    Device& d = *device_;
    std::unique_lock lock(d.mutex);
    if (Failed() || !Ask(lock, Device::Action::Release)) {
        Failed();
        return false;
    }
    d.paused = false;
    d.cv.notify_all();
    return true;
}

bool TWaveOut::Close()
{
    if (!handle_)
        return false;
    Device& d = *device_;
    bool ended = false, failed = false;
    {
        std::unique_lock lock(d.mutex);
        if (d.paused && AwaitDevice(lock, kAnswerLimit, [&d] { return !d.busy; }))
            d.FreeAll();  // nothing would ever play: give the queue back
        // The queue plays out first; the device thread takes at most a slice to see a failure.
        AwaitDevice(lock, QueuedAudio() + kAnswerLimit, [&d] { return d.failed || (d.queued.empty() && !d.busy); });
        d.stop = true;
        d.cv.notify_all();
        ended = d.cv.wait_for(lock, kPlayOutLimit + kAnswerLimit, [&d] { return d.ended; });
        if (!ended)
            d.Fail("does not answer");
        failed = Failed();
    }
    if (ended)
        thread_.join();
    else
        Retire(std::move(thread_), device_);  // it closes the PCM once it returns
    handle_ = nullptr;
    device_.reset();
    return !failed;
}

void TWaveOut::Retire(std::thread thread, std::shared_ptr<Device> device)
{
    // Device threads that did not come back: each is joined once it has returned (it closes
    // its PCM itself), at the latest when the program ends.
    struct Retired {
        std::mutex mutex;
        std::vector<std::pair<std::thread, std::shared_ptr<Device>>> threads;
        ~Retired()
        {
            for (auto& [t, d] : threads)
                t.join();
        }
    };
    static Retired retired;
    std::vector<std::pair<std::thread, std::shared_ptr<Device>>> returned;
    {
        std::scoped_lock lock(retired.mutex);
        auto& all = retired.threads;
        const auto firstReturned = std::partition(all.begin(), all.end(), [](const auto& entry) {
            std::scoped_lock deviceLock(entry.second->mutex);
            return !entry.second->ended;
        });
        std::move(firstReturned, all.end(), std::back_inserter(returned));
        all.erase(firstReturned, all.end());
        all.emplace_back(std::move(thread), std::move(device));
    }
    for (auto& [t, d] : returned)
        t.join();
}

}  // namespace vantrel
