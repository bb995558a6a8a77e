// Converts one channel of samples of the signal chain's types (wdInt8 .. wdFloat64) into
// a sample type an ASIO-shaped driver asks for, the big-endian types being the byte-
// reversed little-endian ones. The source is either one channel's own buffer or one
// channel of interleaved frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/WaveDataType.h"
#include "output/AsioDriver.h"

namespace vantrel {

class TAsioWaveDataConverter {
public:
    // False, and nothing is converted, for a pair without a routine (the wdFloat..S16
    // sources; the Int32 types of fewer valid bits as targets).
    bool SetFormats(TWaveDataType source, TAsioSampleType target);
    bool HasRoutine() const { return read_ != nullptr; }
    // The stride of interleaved sources, in samples (default 2).
    void SetChannels(int channels) { channels_ = channels > 0 ? channels : 1; }

    // frames samples of a single-channel source.
    void Convert(std::size_t frames, const void* source, void* target) const;
    // frames samples of channel of an interleaved source.
    void ConvertChannel(std::size_t frames, const void* interleaved, int channel, void* target) const;

    struct Value;
    using Reader = void (*)(const std::uint8_t* sample, int targetKind, Value& value);
    using Writer = void (*)(const Value& value, std::uint8_t* sample);

private:
    void Run(std::size_t frames, const std::uint8_t* source, std::size_t stride, std::uint8_t* target) const;

    Reader read_ = nullptr;
    Writer write_ = nullptr;
    int targetKind_ = 0;
    int sourceBytes_ = 0, targetBytes_ = 0;
    bool bigEndian_ = false;
    int channels_ = 2;
};

}  // namespace vantrel
