// Reading a lyrics text: time tags, @-tags with the ratio and offsets, the display lines
// and events they give, the highlight walking the events, and the seek of a double click.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lyrics/LyricsText.h"

namespace vantrel {
namespace {

using Lines = std::vector<std::string>;
using Events = std::vector<TTagEvent>;

// ParseTimeTag accepts only "[mm:ss]" (Length 7) or "[mm:ss:cc]" (Length 10), starting at the
// first byte, with each field exactly two digits. It gives (mm * 60 + ss) * 100 + cc hundredths,
// so "[01:02:50]" is (1 * 60 + 2) * 100 + 50 = 6250. A third field that is short or unclosed
// rejects the whole tag rather than falling back to the short form.
TEST(LyricsTimeTag, LongAndShortFormsOnlyAtTheStartOfTheLine)
{
    struct Case {
        const char* line;
        std::optional<std::int32_t> hundredths;
        std::size_t length;
    };
    const Case cases[] = {
        {"[01:02:50]abc", 6250, 10},
        {"[01:02]abc", 6200, 7},
        {"[01:02]", 6200, 7},
        {"[99:59:99]", (99 * 60 + 59) * 100 + 99, 10},
        {"[00:75]", 7500, 7}, // seconds are not limited to 59
        {"[1:02]abc", std::nullopt, 0},
        {"[01:02:5]abc", std::nullopt, 0},
        {"[01:02:50", std::nullopt, 0},
        {"[01-02]abc", std::nullopt, 0},
        {"[0a:02]", std::nullopt, 0},
        {" [01:02]abc", std::nullopt, 0},
        {"[01:0", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto tag = ParseTimeTag(c.line);
        // ASSERT rather than EXPECT: if a tag were found where none is expected, the lines below
        // would dereference an empty optional.
        ASSERT_EQ(tag.has_value(), c.hundredths.has_value()) << c.line;
        if (tag) {
            EXPECT_EQ(tag->Hundredths, *c.hundredths) << c.line;
            EXPECT_EQ(tag->Length, c.length) << c.line;
        }
    }
}

// Leading spaces and tabs are dropped from every line. A line starting with "@" and holding "=" is
// a tag and leaves the display, whether its name is known or not; its name matches in any case and
// its value is trimmed, while "@no equals sign" stays as text. Only the first time tag of a line
// is taken off, so "[00:02:50][00:03]two" shows "[00:03]two" with one event at 250.
TEST(LyricsText, SetsTheTagsApartAndNumbersTheDisplayLines)
{
    TLyricsText text;
    text.Load({"@artist=Someone  ", "   [00:01]one", "", "\tplain", "@no equals sign", "@Title=First",
               "@unknown=dropped", "[00:02:50][00:03]two", "[1:02]not a tag", "  @TITLE=Second \t", "[00:04]"},
              0);
    EXPECT_EQ(text.Lines(), (Lines{"one", "", "plain", "@no equals sign", "[00:03]two", "[1:02]not a tag", ""}));
    EXPECT_EQ(text.Events(), (Events{{0, 100}, {4, 250}, {6, 400}}));
    EXPECT_TRUE(text.HasTimeTags());
    EXPECT_EQ(text.Tags().Artist, "Someone");
    EXPECT_EQ(text.Tags().Title, "Second") << "the last of a name wins";

    // Clear empties the tags as well as the lines and events.
    text.Clear();
    EXPECT_TRUE(text.Lines().empty());
    EXPECT_TRUE(text.Events().empty());
    EXPECT_FALSE(text.HasTimeTags());
    EXPECT_EQ(text.Tags().Title, "");
}

TEST(LyricsText, RatioAndOffsetsGiveTheEventTimes)
{
    struct Case {
        const char* name;
        Lines tags;
        std::int32_t settingOffset;
        const char* line;
        float ratio;
        std::int32_t offset;
        std::int32_t time;
    };
    const Case cases[] = {
        {"plain", {}, 0, "[01:40:00]", 1.0f, 0, 10000},
        // 100000 ms / 0.9953125 = 100470.96 ms, truncated before the division by 10.
        {"winamp", {"@TIMETYPE=winamp"}, 0, "[01:40:00]", 0.9953125f, 0, 10047},
        {"normal", {"@timetype=Normal"}, 0, "[01:40:00]", 1.0f, 0, 10000},
        {"other type", {"@timetype=winamp", "@timetype=other"}, 0, "[00:10]", 0.9953125f, 0, 1004},
        {"ratio first", {"@timeratio=2", "@timetype=normal"}, 0, "[00:10]", 2.0f, 0, 500},
        {"ratio last", {"@timetype=winamp", "@timeratio=2"}, 0, "[00:10]", 2.0f, 0, 500},
        {"bad ratio", {"@timeratio=fast", "@timeratio=0", "@timeratio=-1"}, 0, "[00:10]", 1.0f, 0, 1000},
        {"ratio 1.5", {"@timeratio=1.5"}, 0, "[00:00:03]", 1.5f, 0, 2}, // 30 / 1.5 = 20 ms
        {"clamped", {"@offset=-500"}, 0, "[00:00:20]", 1.0f, -500, 0},
        {"positive", {"@offset=120"}, 0, "[00:01]", 1.0f, 120, 112},
        {"with setting", {"@offset=100"}, 250, "[00:10]", 1.0f, 100, 1035},
        {"negative setting", {}, -10000, "[00:15]", 1.0f, 0, 500},
        {"bad offset", {"@offset=12", "@offset=soon"}, 0, "[00:01]", 1.0f, 0, 100},
        {"offset beyond 32 bits", {"@offset=99999999999"}, 0, "[00:01]", 1.0f, 0, 100},
        {"after the text", {}, 0, "[00:01]", 1.0f, 0, 100},
    };
    for (const Case& c : cases) {
        Lines file{c.line};
        // Tags go ahead of the timed line, or after it for "after the text"; that case has no
        // tags, so it must read exactly like "plain".
        file.insert(c.name == std::string("after the text") ? file.end() : file.begin(), c.tags.begin(), c.tags.end());
        TLyricsText text;
        text.Load(file, c.settingOffset);
        // EXPECT_EQ compares the float exactly, so the stored ratio must equal these literals bit
        // for bit.
        EXPECT_EQ(text.TimeRatio(), c.ratio) << c.name;
        EXPECT_EQ(text.Offset(), c.offset) << c.name;
        EXPECT_EQ(text.Events(), (Events{{0, c.time}})) << c.name;
    }
}

TEST(LyricsText, ATimeBeyondThirtyTwoBitsLeavesTheLineWithoutAnEvent)
{
    // 1000 ms / 0.0000001 is 10^10 ms, and 60000 ms + 2147483000 passes 2^31 - 1. In both files
    // the tag is still taken off the text, but no event is made.
    const Lines files[] = {{"@timeratio=0.0000001", "[00:01]kept as text"}, {"@offset=2147483000", "[01:00]kept as text"}};
    for (const Lines& file : files) {
        TLyricsText text;
        text.Load(file, 0);
        EXPECT_EQ(text.Lines(), (Lines{"kept as text"})) << file[0];
        EXPECT_TRUE(text.Events().empty()) << file[0];
        EXPECT_FALSE(text.HasTimeTags()) << file[0];
    }
}

// The highlight after each position in turn, over tags out of time order.
TEST(LyricsHighlight, FollowsTheListOrderForwardAndBack)
{
    // The highlight steps through events in list order, not time order. Going forward, it moves on
    // only while the next event's time is strictly below the position; going back, it leaves the
    // current event while that event's time is at or above the position. Update returns whether
    // the line changed.
    TLyricsText text;
    text.Load({"intro", "[00:01]a", "[00:05]b", "[00:03]c", "between", "[00:07]d"}, 0);
    ASSERT_EQ(text.Events(), (Events{{1, 100}, {2, 500}, {3, 300}, {5, 700}}));
    struct Step {
        std::int32_t position, line;
        bool moved;
    };
    const Step steps[] = {
        {50, -1, false},  // before the first line's time
        {100, -1, false}, // equal to a tag's time: not yet
        {101, 1, true},
        {400, 1, false},  // c's time has come, but b's has not and c follows b
        {600, 3, true},   // past b, and c at once
        {700, 3, false},
        {800, 5, true},   // past the last tag
        {5000000, 5, false},
        {350, 3, true},   // back: d's time is ahead, c's is not
        {200, 1, true},   // back past c and b
        {0, -1, true},
        {-5, -1, false},
    };
    TLyricsHighlight highlight;
    for (const Step& s : steps) {
        EXPECT_EQ(highlight.Update(text, s.position), s.moved) << s.position;
        EXPECT_EQ(highlight.CurrentLine(), s.line) << s.position;
    }
    // PreviousLine is the line from before the latest Update; the -5 step did not move from -1, so
    // it is -1.
    EXPECT_EQ(highlight.PreviousLine(), -1);
    highlight.Update(text, 800);
    // Reset drops the highlight back to no line, so the next Update walks from the first event.
    highlight.Reset();
    EXPECT_EQ(highlight.CurrentLine(), -1);
    EXPECT_TRUE(highlight.Update(text, 150));
    EXPECT_EQ(highlight.CurrentLine(), 1) << "from the head again after a reset";
}

TEST(LyricsHighlight, StaysOnNoLineWithoutEventsAndSurvivesANewText)
{
    TLyricsText text;
    text.Load({"[00:01]a", "[00:02]b", "[00:03]c"}, 0);
    TLyricsHighlight highlight;
    highlight.Update(text, 1000);
    ASSERT_EQ(highlight.CurrentLine(), 2);
    // The same highlight now meets a text with no events while it stands on index 2, and Update
    // reports the move to -1.
    text.Load({"no tags"}, 0);
    EXPECT_TRUE(highlight.Update(text, 1000));
    EXPECT_EQ(highlight.CurrentLine(), -1);
}

TEST(LyricsText, DoubleClickSeeksToTheLastTagAtOrAboveTheLine)
{
    TLyricsText text;
    text.Load({"title line", "[00:04]one", "[00:02]two", "three", "[00:09]four", "five"}, 0);
    const std::pair<std::int32_t, std::optional<std::int32_t>> cases[] = {
        {-1, std::nullopt}, {0, std::nullopt}, {1, 400}, {2, 200}, {3, 200}, {4, 900}, {5, 900}, {40, 900},
    };
    for (const auto& [line, time] : cases)
        EXPECT_EQ(text.SeekTimeForLine(line), time) << line;
}

} // namespace
} // namespace vantrel
