/*
 * Builds WAVE format records from a channel count, bits and rate or from a data type's table,
 * turns them into the little-endian bytes a file or device takes, and derives the sample layout
 * and buffer frames the outputs check formats and size buffers with.
 */
#include "output/AudioOut.h"

#include <algorithm>

namespace vantrel {

namespace {

// Little-endian whatever the host's order, as the record's bytes require.
void Put16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value)
{
    Put16(at, static_cast<std::uint16_t>(value));
    Put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// The tags whose sub-format GUID the Windows headers define.
constexpr std::array<std::uint16_t, 5> kTagsWithGuid{kWaveFormatPcm, kWaveFormatIeeeFloat, 0x0008, 0x0092, 0x0240};

} // namespace

// Writes every field at its fixed offset of the 40-byte record; a plain format built by
// MakePcmFormat leaves the extensible fields at zero.
std::array<std::uint8_t, TWaveFormat::kBytes> TWaveFormat::Bytes() const
{
    std::array<std::uint8_t, kBytes> bytes{};
    std::uint8_t* p = bytes.data();
    Put16(p + 0, formatTag);
    Put16(p + 2, channels);
    Put32(p + 4, samplesPerSec);
    Put32(p + 8, avgBytesPerSec);
    Put16(p + 12, blockAlign);
    Put16(p + 14, bitsPerSample);
    Put16(p + 16, extraSize);
    Put16(p + 18, validBitsPerSample);
    Put32(p + 20, channelMask);
    Put32(p + 24, subFormat.data1);
    Put16(p + 28, subFormat.data2);
    Put16(p + 30, subFormat.data3);
    std::copy(subFormat.data4.begin(), subFormat.data4.end(), p + 32);
    return bytes;
}

// Tags outside the list get the all-zero GUID; the others put the tag into data1 of a fixed
// pattern.
TGuid SubFormatOfTag(std::uint16_t formatTag)
{
    if (std::find(kTagsWithGuid.begin(), kTagsWithGuid.end(), formatTag) == kTagsWithGuid.end())
        return {};
    return {formatTag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

TSampleLayout SampleLayoutOf(const TWaveFormat& format)
{
    // For the extensible form the sub-format's data1 is the tag and the valid bits, when set, are
    // the sample bits. The container is bytes per sample times 8: two channels with block align 8
    // give 32; zero channels give 0 rather than a division by zero.
    TSampleLayout layout{format.formatTag, format.bitsPerSample, 0};
    if (layout.tag == kWaveFormatExtensible) {
        layout.tag = static_cast<std::uint16_t>(format.subFormat.data1);
        layout.bits = format.validBitsPerSample ? format.validBitsPerSample : layout.bits;
    }
    layout.container = format.channels ? format.blockAlign / format.channels * 8u : 0;
    return layout;
}

TWaveFormat MakePcmFormat(int channels, int bits, int sampleRate)
{
    TWaveFormat format;
    format.formatTag = kWaveFormatPcm;
    format.channels = static_cast<std::uint16_t>(channels);
    format.samplesPerSec = static_cast<std::uint32_t>(sampleRate);
    format.bitsPerSample = static_cast<std::uint16_t>(bits);
    // Bits round down to whole bytes, so 12 bits gives a block align of one byte per channel.
    format.blockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
    format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
    return format;
}

TWaveFormat MakeFormatEx(TWaveDataType type, bool extensible, int sampleRate, int channels, std::uint32_t channelMask)
{
    TWaveFormat format;
    format.channels = static_cast<std::uint16_t>(channels);
    format.samplesPerSec = static_cast<std::uint32_t>(sampleRate);
    format.bitsPerSample = static_cast<std::uint16_t>(GetDataBits(type));
    format.blockAlign = static_cast<std::uint16_t>(channels * GetDataBytes(type));
    format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
    if (!extensible) {
        format.formatTag = GetFormatTag(type);
        return format;
    }
    format.formatTag = kWaveFormatExtensible;
    // The 22 bytes after the first 18 are valid bits, channel mask and sub-format, completing the
    // 40-byte record.
    format.extraSize = 22;
    format.validBitsPerSample = format.bitsPerSample;
    format.channelMask = channelMask;
    format.subFormat = SubFormatOfTag(GetFormatTag(type));
    return format;
}

unsigned BufferFramesFor(int sampleRate, unsigned lengthMs)
{
    if (sampleRate <= 0)
        return 0;
    // The product is taken in 64 bits so large rates and lengths cannot overflow: 44100 Hz and 500
    // ms give 22050 frames.
    return static_cast<unsigned>(static_cast<std::uint64_t>(sampleRate) * lengthMs / 1000);
}

} // namespace vantrel
