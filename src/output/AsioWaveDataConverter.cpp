/*
 * Converts samples one at a time through a pair of plain functions chosen by SetFormats: a reader
 * turns a source sample into a Value already scaled for the target kind, and a writer stores that
 * Value as the target's bytes. Readers are picked from one table by source type and writers from
 * another by target type, where both byte orders of a target share one row. Run walks the frames
 * with a source stride, so Convert and ConvertChannel differ only in where they start and how far
 * they step. SetFormats must succeed before any conversion writes anything.
 */
#include "output/AsioWaveDataConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantrel {

// The reader fills integer for the integer kinds and real for the float kind; each writer reads
// only the member its kind uses.
struct TAsioWaveDataConverter::Value {
    std::int32_t integer = 0;
    double real = 0;
};

namespace {

// The target kinds, each with its own rule per source type.
enum : int { kInt16, kInt24, kInt32, kFloat };

using Value = TAsioWaveDataConverter::Value;
constexpr std::int32_t kInt24Min = -8388608, kInt24Max = 8388607;
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Reads through memcpy so a sample may sit at any byte offset of the buffer.
template <typename T>
T Load(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Sign-extends three little-endian bytes: FF FF FF gives 0xFFFFFF, xor 0x800000 gives 0x7FFFFF,
// minus 0x800000 gives -1.
std::int32_t Int24At(const std::uint8_t* p)
{
    const std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return (v ^ 0x800000) - 0x800000;
}

// Integer sources: the value scaled to each kind by shifts; shift is the source's width
// below 32 bits.
void FromInteger(std::int32_t v, int bits, int kind, Value& out)
{
    // Scales by moving the source's top bit to the target's: 8-bit -128 to Int16 multiplies by 2^8
    // to give -32768, and 24-bit to Int16 shifts right by 8. The Int32 case shifts as unsigned so
    // a negative value is never shifted as signed; the float case divides by 2^(bits-1), so 16-bit
    // 16384 becomes 0.5.
    const int shift16 = bits - 16, shift24 = bits - 24, shift32 = 32 - bits;
    switch (kind) {
    case kInt16:
        out.integer = shift16 >= 0 ? v >> shift16 : v * (1 << -shift16);
        break;
    case kInt24:
        out.integer = shift24 >= 0 ? v >> shift24 : v * (1 << -shift24);
        break;
    case kInt32:
        out.integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << shift32);
        break;
    default:
        out.real = std::ldexp(static_cast<double>(v), 1 - bits);
        break;
    }
}

// Eight-bit samples are unsigned with 128 as zero, so subtracting 128 centres them before scaling.
void ReadInt8(const std::uint8_t* p, int kind, Value& out) { FromInteger(p[0] - 128, 8, kind, out); }
void ReadInt16(const std::uint8_t* p, int kind, Value& out) { FromInteger(Load<std::int16_t>(p), 16, kind, out); }
void ReadInt24(const std::uint8_t* p, int kind, Value& out) { FromInteger(Int24At(p), 24, kind, out); }

// A 24-bit value held in a 32-bit word, which can carry more than 24 bits, so the integer targets
// bound it before scaling, while the float target scales it by 2^-23 unbounded.
void ReadInt24In32(const std::uint8_t* p, int kind, Value& out)
{
    const std::int32_t v = Load<std::int32_t>(p);
    switch (kind) {
    case kInt16:
        out.integer = std::clamp(v, kInt24Min, kInt24Max) >> 8;
        break;
    case kInt24:
        out.integer = std::clamp(v, kInt24Min, kInt24Max);
        break;
    case kInt32:
        out.integer = v > 8388606 ? kInt32Max : v < -8388607 ? kInt32Min : v * 256;
        break;
    default:
        out.real = std::ldexp(static_cast<double>(v), -23);  // no limit
        break;
    }
}

void ReadInt32(const std::uint8_t* p, int kind, Value& out)
{
    const std::int32_t v = Load<std::int32_t>(p);
    if (kind == kFloat)
        out.real = static_cast<double>(v) / 2147483649.0;
    else
        FromInteger(v, 32, kind, out);
}

// Float sources scale by the target's full-scale value, cut the fraction and clamp: 1.5 to Int16
// gives trunc(49150.5) = 49150, clamped to 32767. The float kind passes the value through.
void FromReal(double x, int kind, Value& out)
{
    switch (kind) {
    case kInt16:
        out.integer = static_cast<std::int32_t>(std::clamp(std::trunc(x * 32767.0), -32768.0, 32767.0));
        break;
    case kInt24:
        out.integer = static_cast<std::int32_t>(std::clamp(std::trunc(x * 8388607.0), -8388608.0, 8388607.0));
        break;
    case kInt32:
        out.integer = static_cast<std::int32_t>(std::clamp(std::trunc(x * 2147483648.0), -2147483648.0, 2147483647.0));
        break;
    default:
        out.real = x;
        break;
    }
}
void ReadFloat32(const std::uint8_t* p, int kind, Value& out) { FromReal(Load<float>(p), kind, out); }
void ReadFloat64(const std::uint8_t* p, int kind, Value& out) { FromReal(Load<double>(p), kind, out); }

void WriteInt16(const Value& v, std::uint8_t* p)
{
    const auto s = static_cast<std::int16_t>(v.integer);
    std::memcpy(p, &s, 2);
}
// Stores the low three bytes of the value, least significant first.
void WriteInt24(const Value& v, std::uint8_t* p)
{
    p[0] = static_cast<std::uint8_t>(v.integer);
    p[1] = static_cast<std::uint8_t>(v.integer >> 8);
    p[2] = static_cast<std::uint8_t>(v.integer >> 16);
}
void WriteInt32(const Value& v, std::uint8_t* p) { std::memcpy(p, &v.integer, 4); }
void WriteFloat32(const Value& v, std::uint8_t* p)
{
    const auto f = static_cast<float>(v.real);
    std::memcpy(p, &f, 4);
}
void WriteFloat64(const Value& v, std::uint8_t* p) { std::memcpy(p, &v.real, 8); }

struct SourceRow {
    TWaveDataType type;
    TAsioWaveDataConverter::Reader read;
};
// A source type without a row here makes SetFormats fail.
constexpr SourceRow kSources[] = {
    {wdInt8, ReadInt8},         {wdInt16, ReadInt16}, {wdInt24, ReadInt24},     {wdInt24In32, ReadInt24In32},
    {wdInt32, ReadInt32},       {wdFloat32, ReadFloat32}, {wdFloat64, ReadFloat64},
};

struct TargetRow {
    TAsioSampleType lsb, msb;
    int kind;
    TAsioWaveDataConverter::Writer write;
};
// Each row serves both byte orders of one target; the big-endian one is produced by reversing the
// written bytes in Run.
constexpr TargetRow kTargets[] = {
    {astInt16LSB, astInt16MSB, kInt16, WriteInt16},       {astInt24LSB, astInt24MSB, kInt24, WriteInt24},
    {astInt32LSB, astInt32MSB, kInt32, WriteInt32},       {astFloat32LSB, astFloat32MSB, kFloat, WriteFloat32},
    {astFloat64LSB, astFloat64MSB, kFloat, WriteFloat64},
};

}  // namespace

// Clears both routines first so a refused pair leaves HasRoutine false instead of keeping the
// previous pair. The target matches a row by either its little- or big-endian type, and which one
// matched sets bigEndian_.
bool TAsioWaveDataConverter::SetFormats(TWaveDataType source, TAsioSampleType target)
{
    read_ = nullptr;
    write_ = nullptr;
    const SourceRow* from = std::find_if(std::begin(kSources), std::end(kSources),
                                         [source](const SourceRow& row) { return row.type == source; });
    const TargetRow* to = std::find_if(std::begin(kTargets), std::end(kTargets), [target](const TargetRow& row) {
        return row.lsb == target || row.msb == target;
    });
    if (from == std::end(kSources) || to == std::end(kTargets))
        return false;
    read_ = from->read;
    write_ = to->write;
    targetKind_ = to->kind;
    bigEndian_ = to->msb == target;
    sourceBytes_ = GetDataBytes(source);
    targetBytes_ = AsioSampleBytes(target);
    return true;
}

void TAsioWaveDataConverter::Run(std::size_t frames, const std::uint8_t* source, std::size_t stride,
                                 std::uint8_t* target) const
{
    // Without a routine the target is left untouched.
    if (!read_)
        return;
    Value value;
    for (std::size_t i = 0; i < frames; ++i, source += stride, target += targetBytes_) {
        read_(source, targetKind_, value);
        write_(value, target);
        // The row's writer produces the little-endian type's bytes; reversing each sample's bytes
        // gives the big-endian type.
        if (bigEndian_)
            std::reverse(target, target + targetBytes_);
    }
}

void TAsioWaveDataConverter::Convert(std::size_t frames, const void* source, void* target) const
{
    // A single-channel source is contiguous, so the stride is one source sample.
    Run(frames, static_cast<const std::uint8_t*>(source), static_cast<std::size_t>(sourceBytes_),
        static_cast<std::uint8_t*>(target));
}

void TAsioWaveDataConverter::ConvertChannel(std::size_t frames, const void* interleaved, int channel, void* target) const
{
    // Starts at the channel's sample in the first frame and steps a whole frame: two Int16
    // channels, channel 1, start at byte 2 and step 4 bytes.
    const auto* first = static_cast<const std::uint8_t*>(interleaved) + static_cast<std::size_t>(channel * sourceBytes_);
    Run(frames, first, static_cast<std::size_t>(channels_ * sourceBytes_), static_cast<std::uint8_t*>(target));
}

}  // namespace vantrel
