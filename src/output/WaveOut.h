// Sound through ALSA in the waveOut manner: a fixed ring of buffers written in order,
// a counting semaphore of free buffers that paces the writer, and a device thread of
// ours that hands each buffer to the PCM and frees it when the device has taken it.
// No call waits without limit for the device: one that stops taking sound (a sound
// server that hangs) makes the output fail, with the reason in GetLastError.
#pragma once

#include <alsa/asoundlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "output/AudioOut.h"

namespace vantrel {

class TWaveOut : public TAudioOut {
public:
    struct TDevInfo {
        std::string name;  // shown to the user
        std::string pcm;   // the ALSA PCM name
    };
    // What the device was actually opened with.
    struct TOpenedFormat {
        snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
        unsigned channels = 0;
        unsigned rate = 0;
    };

    TWaveOut();
    ~TWaveOut() override;

    bool SetFormat(int channels, int bits, int sampleRate) override;
    bool SetFormatEx(TWaveDataType type, bool extensible, int sampleRate, int channels,
                     std::uint32_t channelMask) override;
    bool SetBuffer(unsigned lengthMs, std::uint8_t count) override;
    unsigned GetBufferBytes() const override { return bufBytes_; }
    unsigned GetBufferFrames() const override;
    void SetTimeout(unsigned milliseconds) override { timeoutMs_ = milliseconds; }
    // Index 0 is "default" (the system's choice); then the PCM devices ALSA lists. An
    // index beyond the list selects 0.
    bool SetDevice(int index) override;
    // A PCM by its ALSA name ("pulse", "hw:0,0", "null"), for tests and the command line.
    bool SetDevice(const std::string& pcm) override;
    bool Open() override;
    bool Close() override;
    bool Write(const void* data, std::size_t bytes) override;
    bool Reset() override;
    bool Pause() override;
    bool Restart() override;
    int GetNumDevs() override;
    std::string GetDevName(int index) override;

    const TWaveFormat& Format() const { return format_; }
    const TOpenedFormat& Opened() const { return opened_; }
    const std::string& DevicePcm() const { return pcm_; }

    // The sample layout ALSA calls a format record; UNKNOWN for one no PCM takes.
    static snd_pcm_format_t AlsaFormat(const TWaveFormat& format);
    // AC-3/DTS frames to be passed through, and the devices that can take them.
    static bool IsPassThrough(const TWaveFormat& format);
    static bool TakesPassThrough(const std::string& pcm);

private:
    struct Buffer {
        std::vector<std::uint8_t> data;
        std::size_t bytes = 0;
    };
    // What the device thread works on, shared with it. The thread makes every PCM call
    // that may wait for the device, closing included; an output whose device does not
    // come back goes on without it, and the thread is joined once it returns (Retire).
    struct Device {
        enum class Action { None, Hold, Release, Drop };  // PCM calls the thread makes for us
        explicit Device(std::uint8_t count) : free(count) {}
        void Run();
        void Loop();
        void Carry(std::unique_lock<std::mutex>& lock);
        void PlayOut();
        void Fail(const std::string& why);  // with mutex held
        void FreeAll();                     // with mutex held

        snd_pcm_t* handle = nullptr;
        std::string pcm;
        std::size_t frameBytes = 0;
        std::vector<Buffer> ring;
        std::counting_semaphore<255> free;  // buffers the writer may fill
        std::mutex mutex;                   // guards everything below
        std::condition_variable cv;
        std::deque<std::size_t> queued;  // ring slots waiting for the device, oldest first
        Action action = Action::None;
        bool busy = false;  // the thread is writing a slot
        bool paused = false, stop = false, failed = false;
        bool ended = false;  // the PCM is closed and the thread about to return
        std::string error;  // why it failed
    };

    void Recompute();
    // All with device_->mutex held through lock.
    // Waits up to limit for done; a device that does not get there in time has failed.
    bool AwaitDevice(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds limit,
                     const std::function<bool()>& done);
    // Has the device thread make a PCM call, waiting a bounded time for it.
    bool Ask(std::unique_lock<std::mutex>& lock, Device::Action action);
    bool Failed();  // and, if so, the reason in lastError_
    bool AcquireBuffer();
    std::chrono::milliseconds QueuedAudio() const;  // the ring's length in time
    static void Retire(std::thread thread, std::shared_ptr<Device> device);

    TWaveFormat format_;
    unsigned bufLengthMs_ = 1000;
    std::uint8_t numBuffers_ = 2;
    unsigned bufBytes_ = 0;
    unsigned timeoutMs_ = 0;
    std::vector<TDevInfo> devices_;
    std::string pcm_ = "default";
    TOpenedFormat opened_;

    snd_pcm_t* handle_ = nullptr;  // while open
    std::size_t next_ = 0;         // the ring slot the next write fills
    std::shared_ptr<Device> device_;
    std::thread thread_;
};

}  // namespace vantrel
