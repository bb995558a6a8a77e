/*
 * Keeps a row's start and end frames within its limits and apart from each other. Converts frame
 * counts to and from plain frame text and minutes:seconds:frames text at 75 frames a second.
 */
#include "app/TrackPosition.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace vantrel {

namespace {

int TwoDigits(const std::string& text, std::size_t at)
{
    int value = 0;
    for (std::size_t i = at; i < at + 2; ++i)
        value = value * 10 + (i < text.size() && text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0);
    return value;
}

} // namespace

TTrackPosition::TTrackPosition(std::int64_t start, std::int64_t end, std::int64_t lower, std::int64_t upper)
    : start_(start), end_(end), lower_(lower), upper_(upper)
{
}

void TTrackPosition::SetStart(std::int64_t frames)
{
    // With lower 150 and end 3000, 5000 becomes 3000 and 0 becomes 150.
    start_ = std::max(lower_, std::min(frames, end_));
}

void TTrackPosition::SetEnd(std::int64_t frames)
{
    end_ = std::min(upper_, std::max(frames, start_));
}

std::int64_t TTrackPosition::ParseFrames(const std::string& text, std::int64_t old)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12x", a leading "+" or an overflowing value keeps old.
    return error == std::errc() && end == text.data() + text.size() ? value : old;
}

std::int64_t TTrackPosition::ParseMsf(const std::string& text)
{
    // "02:30:10" gives 2*4500 + 30*75 + 10 = 11260; minutes are not capped.
    return TwoDigits(text, 0) * 4500 + std::min(TwoDigits(text, 3), 59) * 75 + std::min(TwoDigits(text, 6), 74);
}

std::string TTrackPosition::FramesText(std::int64_t frames)
{
    char text[64];
    // The precision pads to seven digits: 11260 gives "0011260".
    std::snprintf(text, sizeof text, "%.7lld", static_cast<long long>(frames));
    return text;
}

std::string TTrackPosition::MsfText(std::int64_t frames)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(frames / 4500),
                  static_cast<long long>(frames / 75 % 60), static_cast<long long>(frames % 75));
    return text;
}

} // namespace vantrel
