/*
 * Pure conversions between the player's state and the values of the desktop media-control
 * interface, keeping no state of their own. Play order with repeat maps to loop status and shuffle
 * and back, and volume steps map to a fraction and back. CD frames and hundredths of a second
 * convert to microseconds, rounded so that a frame survives the round trip, and a drive letter
 * with a track number becomes an object path.
 */
#include "app/MprisMapping.h"

#include <cmath>
#include <limits>

namespace vantrel {

namespace {
constexpr int kRandomOrder = 2;
constexpr std::int64_t kFramesPerSecond = 75;
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
} // namespace

std::string LoopStatusOf(TPlayOrder current)
{
    if (!current.repeat)
        return "None";
    // Random order with repeat also reads as "Playlist".
    return current.order == 0 ? "Track" : "Playlist";
}

bool ShuffleOf(TPlayOrder current)
{
    return current.order == kRandomOrder;
}

std::optional<TPlayOrder> OrderForLoopStatus(std::string_view status, TPlayOrder current)
{
    if (status == "None")
        return TPlayOrder{current.order, false};
    if (status == "Track")
        return TPlayOrder{0, true};
    if (status == "Playlist")
        return TPlayOrder{current.order == 0 ? 1 : current.order, true};
    return std::nullopt;
}

TPlayOrder OrderForShuffle(bool shuffle, TPlayOrder current)
{
    if (shuffle)
        return {kRandomOrder, current.repeat};
    // Leaving shuffle falls back to list order; a single or list order is kept.
    return {current.order == kRandomOrder ? 1 : current.order, current.repeat};
}

double VolumeOfStep(int step)
{
    const int held = step < kLoudestStep ? kLoudestStep : step > kSilentStep ? kSilentStep : step;
    return static_cast<double>(kSilentStep - held) / kSilentStep;
}

std::optional<int> StepOfVolume(double volume)
{
    if (std::isnan(volume))
        return std::nullopt;
    if (volume >= 1.0)
        return kLoudestStep;
    if (volume <= 0.0)
        return kSilentStep;
    // lround rounds halves away from zero, so 0.5 gives 7.5, rounded to 8, which is step 7.
    return kSilentStep - static_cast<int>(std::lround(volume * kSilentStep));
}

std::int64_t MicrosecondsOfFrames(std::int64_t frames)
{
    if (frames <= 0)
        return 0;
    // Rounded up: frames beyond what fits are held rather than overflowed.
    constexpr std::int64_t kMaxFrames = std::numeric_limits<std::int64_t>::max() / kMicrosecondsPerSecond;
    if (frames > kMaxFrames)
        frames = kMaxFrames;
    // For 1 frame this is (1,000,000 + 74) / 75 = 13,334 microseconds.
    return (frames * kMicrosecondsPerSecond + kFramesPerSecond - 1) / kFramesPerSecond;
}

std::int64_t FramesOfMicroseconds(std::int64_t microseconds)
{
    if (microseconds <= 0)
        return 0;
    // Whole seconds and the remainder convert apart, so the full count is never multiplied by 75,
    // which could overflow. For example, 1,013,334 gives 75 + 1 = 76 frames, the value
    // MicrosecondsOfFrames(76) came from.
    return microseconds / kMicrosecondsPerSecond * kFramesPerSecond +
           microseconds % kMicrosecondsPerSecond * kFramesPerSecond / kMicrosecondsPerSecond;
}

std::int32_t HundredthsOfMicroseconds(std::int64_t microseconds)
{
    if (microseconds <= 0)
        return 0;
    const std::int64_t hundredths = microseconds / 10'000;
    return hundredths > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                 : static_cast<std::int32_t>(hundredths);
}

std::string TrackObjectPath(std::string_view driveLetter, std::int32_t trackNumber)
{
    // An object path element takes letters, digits and "_" only.
    std::string drive;
    for (char c : driveLetter) {
        // Only the part before the first colon counts, so "E:" gives "E". Each other byte outside
        // A-Z, a-z and 0-9 becomes "_".
        if (c == ':')
            break;
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        drive += plain ? c : '_';
    }
    if (drive.empty())
        drive = "_";
    // A negative track number is written as 0.
    return "/org/vantrel/track/" + drive + "/" + std::to_string(trackNumber < 0 ? 0 : trackNumber);
}

} // namespace vantrel
