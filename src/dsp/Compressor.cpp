/*
 * Compresses stereo audio in place, one block of frames at a time. For each block, a level is
 * measured over both channels: the peak, the mean magnitude, or the mean of the top share of
 * magnitudes. GainFor turns that level into one gain against avgVolume times the type's full
 * scale, and the gain is applied to every sample of the block. Settings are atomics read once per
 * block, so SetParams from another thread takes effect at the next block. Init must run first to
 * choose the per-type routine; until then, or while disabled, Process leaves the audio unchanged.
 */
#include "dsp/Compressor.h"
#include "dsp/SampleAccess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

namespace vantrel {
namespace {

constexpr std::array<float, kPcmWaveDataTypes> kFullScale{127.0f, 32767.0f, 8388607.0f, 8388607.0f, 2147483648.0f,
                                                          1.0f,   1.0f,     32767.0f,   32767.0f};

using dsp_detail::TFormat;
using dsp_detail::TValue;

// Integer samples are measured as 64-bit values (|-2^31| fits) and scaled as an integer times
// a float gain is in C: in float, so 1000 at the limit 1.8 gives 1800 and not 1799.99995.
// Scaling limits to the range the type holds.
template <TWaveDataType T> struct TIntSample {
    using Value = std::int64_t;
    static constexpr Value kLo = TFormat<T>::kMin;
    static constexpr Value kHi = TFormat<T>::kMax;
    static Value Load(const std::byte* p) { return TFormat<T>::Load(p); }
    static void Store(std::byte* p, Value v) { TFormat<T>::Store(p, static_cast<TValue<T>>(v)); }
    // A 64-bit value negates even the most negative 32-bit sample without overflow.
    static Value Magnitude(Value v) { return v < 0 ? -v : v; }
    static Value Scale(Value v, float g)
    {
        // float(kHi) may round up to 2^31: limiting against it first keeps the cast in range.
        float t = static_cast<float>(v) * g;
        // For 16-bit samples, 30000 at gain 1.5 gives 45000, which is limited to 32767; -30000
        // gives -45000, which is raised to -32768.
        if (t >= static_cast<float>(kHi))
            return kHi;
        t = t > static_cast<float>(kLo) ? t : static_cast<float>(kLo);
        return static_cast<Value>(t); // truncates toward zero
    }
};
template <TWaveDataType T> struct TFloatSample {
    using Value = TValue<T>;
    static Value Load(const std::byte* p) { return TFormat<T>::Load(p); }
    static void Store(std::byte* p, Value v) { TFormat<T>::Store(p, v); }
    static Value Magnitude(Value v) { return std::abs(v); }
    // Float samples are not limited, so their results may exceed full scale.
    static Value Scale(Value v, float g) { return v * static_cast<Value>(g); }
};

template <TWaveDataType T> using TSample = std::conditional_t<dsp_detail::kIsFloat<T>, TFloatSample<T>, TIntSample<T>>;

} // namespace

TCompressor::TCompressor() = default;

float TCompressor::FullScale(TWaveDataType type)
{
    // Types past the table get 0 here, and Init rejects them.
    return type < kPcmWaveDataTypes ? kFullScale[type] : 0.0f;
}

void TCompressor::SetParams(int blockMs, float avgVolume, float ratio1, float ratio2, float maxAmp, float gain,
                            bool avgFromPeak, float topShare)
{
    // Each field is atomic on its own, so a block read during a concurrent SetParams may mix old
    // and new values.
    blockMs_.store(blockMs, std::memory_order_relaxed);
    avgVolume_.store(avgVolume, std::memory_order_relaxed);
    ratio1_.store(ratio1, std::memory_order_relaxed);
    ratio2_.store(ratio2, std::memory_order_relaxed);
    maxAmp_.store(maxAmp, std::memory_order_relaxed);
    gain_.store(gain, std::memory_order_relaxed);
    avgFromPeak_.store(avgFromPeak, std::memory_order_relaxed);
    topShare_.store(topShare, std::memory_order_relaxed);
    UpdateBlockFrames();
}

void TCompressor::UpdateBlockFrames()
{
    // 44100 Hz at 50 ms gives 2205 frames. The clamp to at least 1 keeps the loop in Run advancing
    // when blockMs is 0 or negative.
    const std::int64_t frames =
        std::int64_t{sampleRate_.load(std::memory_order_relaxed)} * blockMs_.load(std::memory_order_relaxed) / 1000;
    blockFrames_.store(static_cast<int>(std::clamp<std::int64_t>(frames, 1, std::numeric_limits<int>::max())),
                       std::memory_order_relaxed);
}

bool TCompressor::Init(TWaveDataType dataType, int sampleRate)
{
    // The float types of either scale share a routine; only the full scale differs.
    static constexpr TRoutine kRoutines[kPcmWaveDataTypes] = {
        &TCompressor::Run<wdInt8>,       &TCompressor::Run<wdInt16>,      &TCompressor::Run<wdInt24>,
        &TCompressor::Run<wdInt24In32>,  &TCompressor::Run<wdInt32>,      &TCompressor::Run<wdFloat32S16>,
        &TCompressor::Run<wdFloat64S16>, &TCompressor::Run<wdFloat32S16>, &TCompressor::Run<wdFloat64S16>,
    };
    sampleRate_.store(sampleRate, std::memory_order_relaxed);
    // Recomputed here because the block length depends on both the rate and blockMs.
    UpdateBlockFrames();
    dataType_ = dataType;
    fullScale_ = FullScale(dataType);
    // An unknown type leaves routine_ null, so Process does nothing.
    routine_ = dataType < kPcmWaveDataTypes ? kRoutines[dataType] : nullptr;
    return routine_ != nullptr;
}

TCompressor::TSettings TCompressor::Settings() const
{
    constexpr auto relaxed = std::memory_order_relaxed;
    return {blockFrames_.load(relaxed), avgVolume_.load(relaxed), ratio1_.load(relaxed),      ratio2_.load(relaxed),
            maxAmp_.load(relaxed),      gain_.load(relaxed),      avgFromPeak_.load(relaxed), topShare_.load(relaxed)};
}

float TCompressor::GainFor(float level, const TSettings& s) const
{
    // For 16-bit with avgVolume 0.25, the target is about 8192. A level of 16000 with ratio1 0.5
    // gives g of about 0.756; ratio 1 gives g = 1, and ratio 0 brings the level exactly to the
    // target.
    const float target = s.avgVolume * fullScale_;
    float g;
    if (level == 0.0f) {
        // Silence keeps gain 1 and so avoids dividing by zero.
        g = 1.0f;
    } else if (level > target) {
        g = (target + (level - target) * s.ratio1) / level;
    } else {
        g = (level + (target - level) * s.ratio2) / level;
        // maxAmp caps only the upward gain; cutting a level above the target is never capped.
        if (g > s.maxAmp)
            g = s.maxAmp;
    }
    g *= s.gain;
    return g == g ? g : 1.0f; // a NaN setting (or a NaN sample level) leaves the audio as it is
}

void TCompressor::Process(void* const* channels, std::size_t frames)
{
    if (routine_ != nullptr && IsEnabled())
        (this->*routine_)(channels, frames);
}

template <TWaveDataType T> void TCompressor::Run(void* const* channels, std::size_t frames)
{
    using S = TSample<T>;
    using V = typename S::Value;
    constexpr std::size_t bytes = GetDataBytes(T);
    constexpr bool isFloat = std::is_floating_point_v<V>;
    // Two separate, non-interleaved channel buffers are read: left in channels[0] and right in
    // channels[1].
    auto* const left = static_cast<std::byte*>(channels[0]);
    auto* const right = static_cast<std::byte*>(channels[1]);

    std::size_t start = 0;
    while (start < frames) {
        const TSettings s = Settings();
        // The last block may be short: 1000 frames in blocks of 441 run as 441, 441 and 118.
        const std::size_t b = std::min(static_cast<std::size_t>(s.blockFrames), frames - start);
        std::byte* const l = left + start * bytes;
        std::byte* const r = right + start * bytes;
        const std::size_t count = 2 * b;

        std::size_t top = count;
        if (!s.avgFromPeak) {
            // For example, 882 samples with topShare 0.1 give 88.2, which truncates to 88. A share
            // of 1 or more takes the plain mean.
            const double wanted = static_cast<double>(count) * static_cast<double>(s.topShare);
            top = wanted >= static_cast<double>(count) ? count
                  : wanted >= 1.0                      ? static_cast<std::size_t>(wanted)
                                                       : 1; // NaN too
        }

        float level;
        if (s.avgFromPeak) {
            V peak = 0;
            for (std::size_t i = 0; i < b; ++i)
                peak = std::max({peak, S::Magnitude(S::Load(l + i * bytes)), S::Magnitude(S::Load(r + i * bytes))});
            level = static_cast<float>(peak);
        } else if (top == count) {
            V sum = 0;
            for (std::size_t i = 0; i < b; ++i)
                sum += S::Magnitude(S::Load(l + i * bytes)) + S::Magnitude(S::Load(r + i * bytes));
            // For integer types this division truncates.
            level = static_cast<float>(sum / static_cast<V>(count));
        } else {
            // Only the sum of the `top` largest magnitudes matters, not their order.
            auto& magnitudes = *[this] {
                if constexpr (isFloat)
                    return &floatMagnitudes_;
                else
                    return &intMagnitudes_;
            }();
            // The scratch vector is a member that only grows, so later blocks reuse its storage.
            if (magnitudes.size() < count)
                magnitudes.resize(count);
            for (std::size_t i = 0; i < b; ++i) {
                magnitudes[2 * i] = S::Magnitude(S::Load(l + i * bytes));
                magnitudes[2 * i + 1] = S::Magnitude(S::Load(r + i * bytes));
            }
            const auto first = magnitudes.begin();
            const auto nth = first + static_cast<std::ptrdiff_t>(top);
            // With greater<>, the `top` largest magnitudes end up in [first, nth), in no
            // particular order.
            std::nth_element(first, nth - 1, first + static_cast<std::ptrdiff_t>(count), std::greater<>());
            V sum = 0;
            for (auto it = first; it != nth; ++it)
                sum += static_cast<V>(*it);
            level = static_cast<float>(sum / static_cast<V>(top));
        }

        // One gain for the whole block and both channels keeps the stereo balance.
        const float g = GainFor(level, s);
        for (std::size_t i = 0; i < b; ++i) {
            S::Store(l + i * bytes, S::Scale(S::Load(l + i * bytes), g));
            S::Store(r + i * bytes, S::Scale(S::Load(r + i * bytes), g));
        }
        start += b;
    }
}

} // namespace vantrel
