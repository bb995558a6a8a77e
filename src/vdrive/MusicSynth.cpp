#include "vdrive/MusicSynth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel::vdrive {

namespace {

constexpr double kRate = 44100.0;
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

// A piece: its tempo, its key (the frequency of its first degree) and four bars of chords,
// each chord as three semitone steps from the key.
struct TPiece {
    double bpm;
    double keyHz;
    std::array<std::array<int, 3>, 4> chords;
};

constexpr TPiece kPieces[kMusicPieces] = {
    {112, 220.00, {{{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}}}},  // A minor: Am F C G
    {96, 261.63, {{{0, 4, 7}, {-3, 0, 4}, {-7, -3, 0}, {-5, -1, 2}}}}, // C major: C Am F G
    {128, 293.66, {{{0, 3, 7}, {5, 9, 12}, {0, 3, 7}, {-2, 2, 5}}}},   // D dorian: Dm G Dm C
};

// The melody's steps: a pentatonic scale over two octaves, in semitones from the key.
constexpr std::array<int, 10> kScale = {0, 2, 3, 5, 7, 12, 14, 15, 17, 19};

// A number that depends only on its arguments (a 64-bit mix).
std::uint64_t Mix(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t x = a * 0x9E3779B97F4A7C15u + b;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// Noise from -1 to 1 at sample t.
double NoiseAt(std::int64_t t, std::uint64_t salt)
{
    return static_cast<double>(Mix(static_cast<std::uint64_t>(t), salt) & 0xFFFF) / 32767.5 - 1.0;
}

double Semitones(double hz, int steps)
{
    return hz * std::pow(2.0, steps / 12.0);
}

// A soft tone with a little of its third harmonic, at `seconds` after its start.
double Voice(double hz, double seconds)
{
    const double phase = kTwoPi * hz * seconds;
    return std::sin(phase) + std::sin(3.0 * phase) / 9.0;
}

// The drums of one beat, `seconds` into it: a kick on the first and third beat of a bar, a
// snare on the others, and a hi-hat on every half beat.
double Drums(int beat, double seconds, double halfBeat, std::int64_t t, double& hat)
{
    double sum = 0.0;
    if (beat % 2 == 0) {
        // A sine falling from 165 Hz to 45 Hz within a few hundredths of a second.
        const double phase = kTwoPi * (45.0 * seconds + 120.0 * (1.0 - std::exp(-30.0 * seconds)) / 30.0);
        sum += 0.9 * std::sin(phase) * std::exp(-seconds * 9.0);
    } else {
        sum += 0.45 * NoiseAt(t, 11) * std::exp(-seconds * 22.0);
    }
    const double sinceHat = seconds >= halfBeat ? seconds - halfBeat : seconds;
    // The difference of two noises: mostly treble, as a hi-hat is.
    const double bright = NoiseAt(t, 12) - NoiseAt(t - 1, 12);
    hat = 0.12 * bright * std::exp(-sinceHat * 70.0) * (seconds >= halfBeat ? 1.0 : 0.6);
    return sum;
}

} // namespace

void MusicSample(int piece, std::int64_t t, std::int64_t total, std::int16_t& left, std::int16_t& right)
{
    const TPiece& p = kPieces[(piece >= 1 && piece <= kMusicPieces ? piece : 1) - 1];
    const double beatSeconds = 60.0 / p.bpm;
    const double now = static_cast<double>(t) / kRate;
    const auto beatIndex = static_cast<std::int64_t>(now / beatSeconds);
    const double inBeat = now - static_cast<double>(beatIndex) * beatSeconds;
    const std::int64_t bar = beatIndex / 4;
    const auto& chord = p.chords[static_cast<std::size_t>(bar % 4)];
    const double inBar = now - static_cast<double>(bar) * 4.0 * beatSeconds;
    // The third bar is the quiet one: no drums, the melody softer.
    const bool quiet = bar % 4 == 2;

    // The chord, an octave below the key, swelling in at each bar.
    double pad = 0.0;
    for (const int step : chord)
        pad += Voice(Semitones(p.keyHz / 2.0, step), inBar);
    pad *= 0.07 * std::min(1.0, inBar / 0.08);

    // The melody: a note of the scale on each half beat (every fifth one a rest), chosen from
    // the piece and the note's number, on the beat a note of the chord.
    const double halfBeat = beatSeconds / 2.0;
    const auto note = static_cast<std::int64_t>(now / halfBeat);
    const double inNote = now - static_cast<double>(note) * halfBeat;
    const std::uint64_t pick = Mix(static_cast<std::uint64_t>(piece), static_cast<std::uint64_t>(note));
    double melody = 0.0;
    if (pick % 5 != 0) {
        const int step = note % 2 == 0 ? chord[pick % 3] + 12 : kScale[pick % kScale.size()];
        const double envelope = std::min(1.0, inNote / 0.005) * std::exp(-inNote * 4.0);
        melody = (quiet ? 0.12 : 0.25) * envelope * Voice(Semitones(p.keyHz, step), inNote);
    }

    double hat = 0.0;
    const double drums = quiet ? 0.0 : Drums(static_cast<int>(beatIndex % 4), inBeat, halfBeat, t, hat);
    if (quiet)
        hat = 0.0;

    // A short fade in and a fade over the last two seconds.
    const double remaining = static_cast<double>(total - t) / kRate;
    const double level = std::clamp(std::min(now / 0.01, remaining / 2.0), 0.0, 1.0);
    const auto out = [&](double mix) {
        return static_cast<std::int16_t>(std::lround(std::tanh(mix) * 0.7 * 32767.0 * level));
    };
    left = out(drums + 1.1 * pad + 0.8 * melody + (note % 2 == 0 ? 1.3 : 0.7) * hat);
    right = out(drums + 0.9 * pad + 1.2 * melody + (note % 2 == 0 ? 0.7 : 1.3) * hat);
}

} // namespace vantrel::vdrive
