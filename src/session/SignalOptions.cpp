/*
 * Hands a SignalOptions value to the player component one stage at a time. Each stage is set, and
 * where the component has a getter, the value is read back. A value the component refuses or
 * changes ends the call with a message naming the option. The stages run in a fixed order, and the
 * first refusal returns at once, so the stages before it stay applied.
 */
#include "session/SignalOptions.h"

#include <cmath>

#include "engine/KsCdPlayer.h"

namespace vantrel {

bool ApplySignalOptions(TKsCdPlayer& player, int driveIndex, const SignalOptions& options, std::string& error)
{
    // Writes the message into error and yields false, so each check can return its result
    // directly.
    const auto refused = [&](const std::string& what) {
        error = "the player refused " + what;
        return false;
    };
    // The engine de-emphasises a track only when this is set and the track is flagged.
    player.DeEmphasize = options.deEmphasis;
    if (!player.SetVolume(options.volumeLeft, options.volumeRight))
        return refused("--volume");
    player.SetStereoMode(options.stereo);
    if (player.GetStereoMode() != options.stereo)
        return refused("--stereo");

    if (options.eqEnabled) {
        for (int band = 0; band < TEqualizer::kBands; ++band) {
            // Decibels become a linear factor 10^(dB/20): 20 dB gives 10, 0 dB gives exactly 1, -6
            // dB about 0.5.
            const auto gain = static_cast<float>(std::pow(10.0, options.eqGainsDb[band] / 20.0));
            player.SetEqParams(band, gain, TEqualizer::kDefaultQ, TEqualizer::kDefaultFreqs[band]);
        }
        player.SetEqLevel(static_cast<float>(std::pow(10.0, options.eqLevelDb / 20.0)));
        player.SetEqBalance(options.eqBalance);
        // Reading the state back after the bands, level and balance are all set catches a
        // component that would not switch the equalizer on.
        player.SetEqEnabled(true);
        if (!player.GetEqEnabled())
            return refused("the equalizer options");
    }

    if (options.speedRangeSet) {
        player.SetMinSpeed(options.speedMin);
        player.SetMaxSpeed(options.speedMax);
    }
    if (options.speedInterval > 0)
        player.SetSpeedChangeInterval(options.speedInterval);
    if (options.speed == kSpeedFree) {
        if (!player.SetSpeedEx(options.speedRatio))
            return refused("--speed-ratio");
        player.SetSpeed(kSpeedFree); // leaves the fixed steps for the ratio just set
    } else if (options.speed != 0) {
        player.SetSpeed(options.speed);
        if (player.GetSpeed() != options.speed)
            return refused("--speed");
    }
    player.SetReverse(options.reverse);
    if (player.GetReverse() != options.reverse)
        return refused("--reverse");

    if (options.norm.enabled) {
        const TNormParams& n = options.norm;
        // Sets the normalizer flag in drive driveIndex's own settings as well as passing the
        // parameters; with norm disabled, neither the flag nor the parameters are touched.
        player.EditDriveSettings(driveIndex, [](TDriveSettings& d) { d.UseNormalizer = true; });
        player.SetNormParams(true, n.blockSizeMilli, n.avgVolume, n.compRatio1, n.compRatio2, n.maxComp, n.gain,
                             n.avgVolFromPeak, n.avgVolFromVal);
    }
    return true;
}

} // namespace vantrel
