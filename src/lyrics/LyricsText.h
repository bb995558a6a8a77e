// A lyrics text as the lyrics window shows it: the @-tags set apart from the lines, the time
// tags at the start of lines turned into events, and the highlight that follows the play
// position through those events. Texts stay bytes in the file's code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// A time tag at the start of a line: "[mm:ss:cc]" (10 bytes) or "[mm:ss]" (7 bytes).
struct TTimeTag {
    std::int32_t Hundredths = 0;
    std::size_t Length = 0; // bytes of the tag; the line's text follows it
};
// The tag at the start of line, if it has one of the two forms exactly.
std::optional<TTimeTag> ParseTimeTag(std::string_view line);

// One time-tagged line: the index of its display line and its time in hundredths of a
// second after the ratio and the offsets.
struct TTagEvent {
    std::int32_t Line = -1;
    std::int32_t Time = 0;
    bool operator==(const TTagEvent&) const = default;
};

// The @-tags the window shows or uses; empty when the file has none.
struct TLyricsTags {
    std::string Artist, Title, Album, TaggingBy, FontName, Charset;
};

class TLyricsText {
public:
    // Parses a loaded lyrics file. settingOffset is the user's "Offset" in milliseconds,
    // 0 unless "UseOffset" is on. Anything already loaded is forgotten first.
    void Load(const std::vector<std::string>& fileLines, std::int32_t settingOffset);
    // Forgets everything: no lines, no events, ratio 1.0, offset 0, no tags.
    void Clear() { *this = TLyricsText(); }

    const std::vector<std::string>& Lines() const { return lines_; }
    // In file order, which need not be time order.
    const std::vector<TTagEvent>& Events() const { return events_; }
    const TLyricsTags& Tags() const { return tags_; }
    float TimeRatio() const { return ratio_; }
    std::int32_t Offset() const { return offset_; }
    bool HasTimeTags() const { return hasTimeTags_; }

    // The time a double click on display line `line` seeks to: that of the last event (in
    // list order) whose line is at or above it; none when no event qualifies.
    std::optional<std::int32_t> SeekTimeForLine(std::int32_t line) const;

private:
    std::vector<std::string> lines_;
    std::vector<TTagEvent> events_;
    TLyricsTags tags_;
    float ratio_ = 1.0f;
    std::int32_t offset_ = 0;
    bool hasTimeTags_ = false;
};

// The highlighted line, moved along the events by play positions. It walks the event list
// from where it stands, backward while the position is before the current event's time and
// forward while the next event's time is before the position, so tags out of time order are
// followed in list order, as the file has them.
class TLyricsHighlight {
public:
    // Back to the head of the list: no line.
    void Reset() { *this = TLyricsHighlight(); }
    // Moves to position (hundredths of a second); true when the current line changed.
    bool Update(const TLyricsText& text, std::int32_t position);

    std::int32_t CurrentLine() const { return currentLine_; }
    std::int32_t PreviousLine() const { return previousLine_; }

private:
    std::int32_t event_ = -1; // index into the events; -1 is the head
    std::int32_t currentLine_ = -1;
    std::int32_t previousLine_ = -1;
};

} // namespace vantrel
