/*
 * Parses a lyrics file into tags, display lines and timed events, and follows the line playback
 * has reached. Load reads all @-tag lines first, so an offset or ratio written below the times
 * still applies to each one. It then strips a leading time tag from each other line and turns that
 * tag, through EventTime, into an event pointing at the line's index. SeekTimeForLine maps a line
 * back to a time, and TLyricsHighlight::Update moves its saved event index to the position.
 */
#include "lyrics/LyricsText.h"

#include <cmath>
#include <limits>

#include "support/TextUtils.h"

namespace vantrel {

namespace {

// The unsigned cast keeps bytes from 0x80 up, as in UTF-8, from counting as blank.
bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view TrimLeft(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view TrimRight(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool TwoDigits(std::string_view text, std::size_t at, int& value)
{
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return false;
    value = (a - '0') * 10 + (b - '0');
    return true;
}

// The @-tags of a file, applied in their order: the last of each name wins.
struct TagValues {
    TLyricsTags tags;
    std::optional<float> timeRatio; // "@timeratio" that parsed
    std::optional<float> timeType;  // the ratio "@timetype" names
    std::int32_t offset = 0;
};

void ApplyTag(std::string_view line, TagValues& values)
{
    const std::size_t equals = line.find('=');
    // The name is not trimmed: "@Title=Foo " gives "title" and "Foo", but "@title =x" matches no
    // name and is ignored.
    const std::string name = LowerAscii(line.substr(1, equals - 1));
    const std::string_view value = TrimRight(line.substr(equals + 1));
    if (name == "artist")
        values.tags.Artist = value;
    else if (name == "title")
        values.tags.Title = value;
    else if (name == "album")
        values.tags.Album = value;
    else if (name == "taggingby")
        values.tags.TaggingBy = value;
    else if (name == "fontname")
        values.tags.FontName = TrimControl(value);
    else if (name == "charset")
        values.tags.Charset = TrimControl(value);
    else if (name == "offset") {
        // Not a number, or one beyond 32 bits, gives 0.
        const auto ms = ParseDecimal(TrimControl(value));
        values.offset = ms && *ms >= std::numeric_limits<std::int32_t>::min() &&
                                *ms <= std::numeric_limits<std::int32_t>::max()
                            ? static_cast<std::int32_t>(*ms)
                            : 0;
    } else if (name == "timeratio") {
        // The times are divided by the ratio: one that is not a positive finite 32-bit
        // number is ignored like one that does not parse.
        const auto ratio = ParseFloat(TrimControl(value));
        // A ratio that becomes 0 or infinite as a float is refused too, leaving any earlier one in
        // place.
        if (ratio && *ratio > 0 && std::isfinite(static_cast<float>(*ratio)) && static_cast<float>(*ratio) > 0)
            values.timeRatio = static_cast<float>(*ratio);
    } else if (name == "timetype") {
        const std::string type = LowerAscii(value);
        if (type == "normal")
            values.timeType = 1.0f;
        else if (type == "winamp")
            values.timeType = 0.9953125f;
    }
}

// The event time of a tag: trunc(t * 10 / ratio) milliseconds plus the offsets, clamped at
// 0, in hundredths. None when it does not fit the 32 bits of an event's time.
std::optional<std::int32_t> EventTime(std::int32_t hundredths, float ratio, std::int64_t offsets)
{
    // 8345 hundredths, ratio 1 and offsets of -500 give 83450 ms, then 82950, then 8295
    // hundredths. The winamp ratio with no offsets gives 83843 ms and 8384.
    const double ms = std::trunc(static_cast<double>(hundredths) * 10.0 / static_cast<double>(ratio));
    if (!std::isfinite(ms) || ms > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    const std::int64_t total = static_cast<std::int64_t>(ms) + offsets;
    if (total > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(std::max<std::int64_t>(total, 0) / 10);
}

} // namespace

std::optional<TTimeTag> ParseTimeTag(std::string_view line)
{
    int mm = 0, ss = 0, cc = 0;
    // Hundredths follow a colon: "[01:23:45]" is 8345 over 10 bytes, "[01:23]" is 8300 over 7, and
    // "[01:23.45]" is no tag. Seconds are not capped at 59.
    if (line.size() < 7 || line[0] != '[' || !TwoDigits(line, 1, mm) || line[3] != ':' || !TwoDigits(line, 4, ss))
        return std::nullopt;
    if (line.size() >= 10 && line[6] == ':' && TwoDigits(line, 7, cc) && line[9] == ']')
        return TTimeTag{(mm * 60 + ss) * 100 + cc, 10};
    if (line[6] == ']')
        return TTimeTag{(mm * 60 + ss) * 100, 7};
    return std::nullopt;
}

void TLyricsText::Load(const std::vector<std::string>& fileLines, std::int32_t settingOffset)
{
    Clear();
    TagValues values;
    std::vector<std::string_view> text;
    text.reserve(fileLines.size());
    for (const std::string& line : fileLines) {
        const std::string_view stripped = TrimLeft(line);
        // A line beginning "@" without "=" stays text. Tag lines are dropped, so line indices
        // count text lines only.
        if (!stripped.empty() && stripped.front() == '@' && stripped.find('=') != std::string_view::npos)
            ApplyTag(stripped, values);
        else
            text.push_back(stripped);
    }
    tags_ = std::move(values.tags);
    ratio_ = values.timeRatio ? *values.timeRatio : values.timeType ? *values.timeType : 1.0f;
    offset_ = values.offset;

    const std::int64_t offsets = static_cast<std::int64_t>(offset_) + settingOffset;
    lines_.reserve(text.size());
    for (const std::string_view line : text) {
        const std::optional<TTimeTag> tag = ParseTimeTag(line);
        if (!tag) {
            lines_.emplace_back(line);
            continue;
        }
        // Only the first tag counts: "[00:10][00:20]x" gives an event at 1000 with text
        // "[00:20]x". A time that does not fit leaves the line without an event.
        const auto index = static_cast<std::int32_t>(lines_.size());
        lines_.emplace_back(line.substr(tag->Length));
        if (const std::optional<std::int32_t> time = EventTime(tag->Hundredths, ratio_, offsets)) {
            events_.push_back({index, *time});
            hasTimeTags_ = true;
        }
    }
}

std::optional<std::int32_t> TLyricsText::SeekTimeForLine(std::int32_t line) const
{
    std::optional<std::int32_t> time;
    for (const TTagEvent& event : events_)
        if (event.Line <= line)
            time = event.Time;
    return time;
}

bool TLyricsHighlight::Update(const TLyricsText& text, std::int32_t position)
{
    const std::vector<TTagEvent>& events = text.Events();
    const auto count = static_cast<std::int32_t>(events.size());
    if (event_ >= count)
        event_ = -1; // the list was replaced under it
    previousLine_ = currentLine_;
    // Starting from the last call's event, the walk costs only the distance moved. An event takes
    // over once position passes its time: with times 100 and 500, position 500 keeps the first,
    // 501 gives the second, and below 100 gives line -1.
    while (event_ >= 0 && position < events[static_cast<std::size_t>(event_)].Time)
        --event_;
    while (event_ + 1 < count && events[static_cast<std::size_t>(event_ + 1)].Time < position)
        ++event_;
    currentLine_ = event_ < 0 ? -1 : events[static_cast<std::size_t>(event_)].Line;
    return currentLine_ != previousLine_;
}

} // namespace vantrel
