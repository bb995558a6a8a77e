// Sound through a PulseAudio server in the manner of a looping buffer of numBuffers
// segments: the stream holds at most that much audio, and a write waits until the server
// has room for it, which paces the writer. Pause corks the stream, reset flushes it, and
// the manager's zero-length writes at the end drain it. With SetDeviceQueue the stream
// holds only the time given, and the caller keeps the segments.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/AudioOut.h"
#include "output/PulseApi.h"

namespace vantrel {

// A connection to the sound server: a threaded main loop and a context on it. Every
// member but the constructor is called with the loop locked (see Lock).
class TPulseConnection {
public:
    // Connects to the server that PULSE_SERVER or the user's setup names; Connected says
    // whether that worked and Error why not.
    explicit TPulseConnection(const char* clientName);
    ~TPulseConnection();
    TPulseConnection(const TPulseConnection&) = delete;
    TPulseConnection& operator=(const TPulseConnection&) = delete;

    bool Connected() const { return connected_; }
    const std::string& Error() const { return error_; }
    pa_context* Context() const { return context_; }
    pa_threaded_mainloop* Loop() const { return loop_; }
    // Waits (loop locked) until done() holds, the context fails or timeoutMs passes (0: no
    // limit). Callbacks wake the waiter with Signal. True when done() holds.
    bool WaitFor(const std::function<bool()>& done, unsigned timeoutMs);
    // Waits for an operation of the server to finish and releases it; false when it
    // failed to start or the wait ended first.
    bool Finish(pa_operation* operation, unsigned timeoutMs);
    void Signal() { Pulse().pa_threaded_mainloop_signal(loop_, 0); }
    bool ContextAlive() const;

    // Holds the loop's lock for a scope.
    class Lock {
    public:
        explicit Lock(const TPulseConnection& connection) : loop_(connection.loop_) { Pulse().pa_threaded_mainloop_lock(loop_); }
        ~Lock() { Pulse().pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

private:
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool connected_ = false;
    std::string error_;
};

class TDirectSoundOut : public TAudioOut {
public:
    struct TDevInfo {
        std::string description;  // shown to the user
        std::string sink;         // the server's sink name; empty for the default sink
    };

    TDirectSoundOut();
    ~TDirectSoundOut() override;

    bool SetFormat(int channels, int bits, int sampleRate) override;
    bool SetFormatEx(TWaveDataType type, bool extensible, int sampleRate, int channels,
                     std::uint32_t channelMask) override;
    bool SetBuffer(unsigned lengthMs, std::uint8_t count) override;
    unsigned GetBufferBytes() const override { return segBytes_; }
    unsigned GetBufferFrames() const override;
    void SetTimeout(unsigned milliseconds) override { timeoutMs_ = milliseconds; }
    // keepMs of audio at the server (and playback starting once that much is in); 0 goes
    // back to the numBuffers segments. Refused while open.
    bool SetDeviceQueue(unsigned keepMs) override;
    // Index 0 is the server's default sink, then the sinks by description; an index beyond
    // the list selects 0. Refused while open.
    bool SetDevice(int index) override;
    // A sink by its name ("test", "alsa_output.pci-..."), for tests and the command line.
    bool SetDevice(const std::string& sink) override;
    bool Open() override;
    bool Close() override;
    // Waits until the server takes all bytes. A write of 0 bytes drains what is queued and
    // returns false once it has played (at once when nothing was written since Open or
    // Reset).
    bool Write(const void* data, std::size_t bytes) override;
    bool Reset() override;
    bool Pause() override;
    bool Restart() override;
    int GetNumDevs() override;
    std::string GetDevName(int index) override;

    const TWaveFormat& Format() const { return format_; }
    const std::string& DeviceSink() const { return sink_; }
    // The server's sample format of a format record; PA_SAMPLE_INVALID for one it lacks.
    static pa_sample_format_t PulseFormat(const TWaveFormat& format);

private:
    struct StreamDeleter {
        void operator()(pa_stream* stream) const;
    };
    void Recompute();
    bool StreamReady();
    void Fail(const std::string& what);
    void Release();

    TWaveFormat format_;
    unsigned bufLengthMs_ = 1000;
    std::uint8_t numBuffers_ = 2;
    unsigned segBytes_ = 0;
    unsigned timeoutMs_ = 0;
    unsigned keepMs_ = 0; // 0: the stream holds the numBuffers segments
    std::vector<TDevInfo> devices_;
    std::string sink_;

    std::unique_ptr<TPulseConnection> connection_;  // declared before the stream it outlives
    std::unique_ptr<pa_stream, StreamDeleter> stream_;
    bool idle_ = true;    // nothing written since Open or Reset
    bool paused_ = false;
};

}  // namespace vantrel
