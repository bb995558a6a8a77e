// The driver interface the ASIO output plays through, shaped after the ASIO host
// interface: a driver reports its channels, buffer sizes and per-channel sample types,
// creates two half-buffers per output channel and, once started, calls the host's buffer
// switch from its own thread whenever one half is to be filled. The process keeps one list
// of drivers; each entry creates its driver on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel {

// The ASIO numbering of sample types.
enum TAsioSampleType : int {
    astInt16MSB = 0,
    astInt24MSB = 1,
    astInt32MSB = 2,
    astFloat32MSB = 3,
    astFloat64MSB = 4,
    astInt32MSB16 = 8,
    astInt32MSB18 = 9,
    astInt32MSB20 = 10,
    astInt32MSB24 = 11,
    astInt16LSB = 16,
    astInt24LSB = 17,
    astInt32LSB = 18,
    astFloat32LSB = 19,
    astFloat64LSB = 20,
    astInt32LSB16 = 24,
    astInt32LSB18 = 25,
    astInt32LSB20 = 26,
    astInt32LSB24 = 27,
};

// Bytes of one sample of a type; 0 for a number that is no type.
int AsioSampleBytes(TAsioSampleType type);

struct TAsioBufferSizes {
    long minimum = 0, maximum = 0, preferred = 0;
    long granularity = 0;  // -1: powers of two
};

// One output channel's buffers as CreateBuffers fills them in.
struct TAsioBufferInfo {
    int channel = 0;
    void* buffers[2] = {nullptr, nullptr};
};

struct TAsioChannelInfo {
    int channel = 0;
    TAsioSampleType type = astInt16LSB;
    std::string name;
};

// Host messages a driver may send (asioMessage selectors).
enum TAsioMessage : long {
    kAsioSelectorSupported = 1,
    kAsioEngineVersion = 2,
    kAsioResetRequest = 3,
    kAsioResyncRequest = 5,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7,
    kAsioSupportsTimeCode = 8,
    kAsioOverload = 9,
};

// The host's callbacks; context is handed back to each.
struct TAsioCallbacks {
    void (*bufferSwitch)(long halfIndex, void* context) = nullptr;
    long (*asioMessage)(long selector, long value, void* context) = nullptr;
    void* context = nullptr;
};

// The operations in the order a host uses them. Each reports success; a driver that was
// never initialised refuses everything but Init.
class TAsioDriver {
public:
    virtual ~TAsioDriver() = default;
    virtual bool Init() = 0;
    virtual void Exit() = 0;
    virtual bool GetChannels(int& inputs, int& outputs) = 0;
    virtual bool GetBufferSize(TAsioBufferSizes& sizes) = 0;
    virtual bool SetSampleRate(double rate) = 0;
    // The input monitor selector of ASIOFuture; a driver without it refuses.
    virtual bool SetInputMonitor(bool on) = 0;
    // True when the driver wants OutputReady after every buffer switch.
    virtual bool OutputReady() = 0;
    virtual bool CreateBuffers(std::vector<TAsioBufferInfo>& infos, long bufferSize, const TAsioCallbacks& callbacks) = 0;
    virtual bool DisposeBuffers() = 0;
    virtual bool GetLatencies(long& input, long& output) = 0;
    virtual bool GetChannelInfo(TAsioChannelInfo& info) = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    // Whether what an output channel plays reaches anything yet. Drivers whose channels
    // are wired to a device keep this answer; a server's ports are connected by others,
    // some time after they appear.
    virtual bool OutputConnected(int /*channel*/) { return true; }
};

// The drivers of the process, in the order they were added; JACK is always the first.
class TAsioDrivers {
public:
    using Factory = std::function<std::unique_ptr<TAsioDriver>()>;
    static TAsioDrivers& Instance();

    int Count() const;
    std::string Name(int index) const;
    // A new driver of entry index; null for an index outside the list.
    std::unique_ptr<TAsioDriver> Create(int index) const;
    // Adds an entry at the end and returns its index.
    int Add(const std::string& name, Factory factory);

private:
    TAsioDrivers();
    struct Entry {
        std::string name;
        Factory factory;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace vantrel
