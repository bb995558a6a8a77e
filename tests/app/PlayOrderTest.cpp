/*
 * Checks how the play-order choosers pick the next row. A fake row list built from a check pattern
 * feeds a table of cases through the four choosers. Further tests cover random rounds, a random
 * pick tied to a known draw, auto-play for one drive, and the clamping and text forms of a track's
 * start and end. The choosers read rows only through IPlayRows, while the tests set played marks
 * and drives directly on the fake, as the player would.
 */
#include "app/PlayOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace vantrel {
namespace {

// Rows given as a check pattern like "-x-x-" (x checked).
struct Rows : IPlayRows {
    // These are parallel vectors with one entry per pattern character. Played starts all false,
    // and every row is on "D:" until a test overwrites drives.
    std::vector<bool> checked, played;
    std::vector<std::string> drives;
    explicit Rows(const std::string& pattern)
    {
        for (char c : pattern) {
            checked.push_back(c == 'x');
            played.push_back(false);
            drives.push_back("D:");
        }
    }
    int Count() const override { return static_cast<int>(checked.size()); }
    // There is no bounds check, so a chooser handing a row outside [0, Count()) would read past
    // the vectors.
    bool Checked(int row) const override { return checked[static_cast<std::size_t>(row)]; }
    bool Played(int row) const override { return played[static_cast<std::size_t>(row)]; }
    // With repeat, the random test plays nine times over three rows. Its rows only get free again
    // if the marks are cleared, and through this interface that is the only way to clear them.
    void ClearPlayed() override { std::fill(played.begin(), played.end(), false); }
    std::string DriveOf(int row) const override { return drives[static_cast<std::size_t>(row)]; }
};

enum class Command { Play, End, Next, Previous };

// In current and selected, -1 means none. In expected, -1 means play stops.
struct Case {
    const char* name;
    const char* rows;
    // The order is wide enough to carry an order no chooser knows, like the 7 in the last case.
    std::int64_t order;
    bool repeat;
    int current, selected;
    Command command;
    int expected;
};

// Two traces of the table. "--x--" with selection 3 and repeat scans rows 3 and 4, finds nothing
// checked, wraps to 0..2 and takes 2. "x---" with current 0 and Previous wraps to the bottom,
// scans upward, and comes back down to row 0 itself.
const Case kCases[] = {
    // List order.
    {"list next wraps to the first checked row with repeat", "-x-x-", poList, true, 3, -1, Command::Next, 1},
    {"list next stops after the last checked row without repeat", "-x-x-", poList, false, 3, -1, Command::Next, -1},
    {"list play from an unchecked selection wraps to row 0", "x-x--", poList, true, -1, 3, Command::Play, 0},
    {"list play from an unchecked selection without repeat stops", "x-x--", poList, false, -1, 3, Command::Play, -1},
    {"list play takes the first checked row from the selection", "xx-xx", poList, false, -1, 2, Command::Play, 3},
    {"list play wraps only to rows before the selection", "--x--", poList, true, -1, 3, Command::Play, 2},
    {"list end goes on to the next checked row", "xx-xx", poList, false, 1, 1, Command::End, 3},
    {"list end of the only row with repeat plays it again", "x", poList, true, 0, 0, Command::End, 0},
    {"list end of the only row without repeat stops", "x", poList, false, 0, 0, Command::End, -1},
    {"list end with no checked row stops even with repeat", "---", poList, true, 1, 1, Command::End, -1},
    {"list previous takes the checked row above", "xx-x", poList, false, 3, 3, Command::Previous, 1},
    {"list previous on the first row wraps to the last with repeat", "xx-x", poList, true, 0, 0, Command::Previous, 3},
    {"list previous on the first row stops without repeat", "xx-x", poList, false, 0, 0, Command::Previous, -1},
    {"list previous wraps down to the current row at most", "x---", poList, true, 0, 0, Command::Previous, 0},
    // Single order.
    {"single play takes the checked selection", "xxx", poSingle, false, -1, 1, Command::Play, 1},
    {"single play refuses an unchecked selection", "x-x", poSingle, false, -1, 1, Command::Play, -1},
    {"single end stops without repeat", "xxx", poSingle, false, 1, 1, Command::End, -1},
    {"single end replays the row with repeat", "xxx", poSingle, true, 1, 1, Command::End, 1},
    {"single end with repeat refuses an unchecked row", "x-x", poSingle, true, 1, 1, Command::End, -1},
    {"single next with no selection and current row 0 stops", "xxx", poSingle, false, 0, -1, Command::Next, -1},
    {"single next with no selection takes current row 1", "xxx", poSingle, false, 1, -1, Command::Next, 1},
    {"single next takes the checked selection", "xxx", poSingle, false, 0, 2, Command::Next, 2},
    {"single next with an unchecked selection stops", "xx-", poSingle, false, 0, 2, Command::Next, -1},
    {"single previous with the current row below the selection replays it", "xxx", poSingle, false, 0, 2, Command::Previous, 0},
    {"single previous with nothing current takes the selection", "xxx", poSingle, false, -1, 2, Command::Previous, 2},
    // Another order value finds nothing.
    {"unknown order finds nothing", "xxx", 7, true, 0, 0, Command::Next, -1},
};

// The -2 can only come from a value outside the four commands. It differs from -1, so such a value
// cannot pass as a stop.
int RunCommand(Command command, Rows& rows, const TOrderState& state, TPlayRandom& random)
{
    switch (command) {
    case Command::Play: return ChooseForPlay(rows, state, random);
    case Command::End: return ChooseAtEnd(rows, state, random);
    case Command::Next: return ChooseNext(rows, state, random);
    case Command::Previous: return ChoosePrevious(rows, state, random);
    }
    return -2;
}

TEST(PlayOrderTest, ChoosesTheRowEachOrderPrescribes)
{
    // One generator serves every case. No case uses poRandom, so its seed has no bearing on the
    // expected rows.
    TPlayRandom random(1);
    for (const Case& c : kCases) {
        Rows rows(c.rows);
        // The brace order is order, repeat, current, selected.
        const TOrderState state{c.order, c.repeat, c.current, c.selected};
        EXPECT_EQ(RunCommand(c.command, rows, state, random), c.expected) << c.name;
    }
}

// The player marks a track played when it starts it; here the loop plays what is chosen.
std::vector<int> PlayRandomly(Rows& rows, bool repeat, int plays, TPlayRandom& random)
{
    std::vector<int> played;
    // Play starts with nothing current and row 0 selected, so the first row comes from
    // ChooseForPlay.
    TOrderState state{poRandom, repeat, -1, 0};
    int row = ChooseForPlay(rows, state, random);
    // The loop ends when a chooser returns -1 or when the requested number of plays is reached,
    // whichever comes first.
    while (row >= 0 && static_cast<int>(played.size()) < plays) {
        played.push_back(row);
        // Each row is marked played before the next choice, just as starting a track marks it in
        // the player.
        rows.played[static_cast<std::size_t>(row)] = true;
        state.current = row;
        row = ChooseAtEnd(rows, state, random);
    }
    return played;
}

TEST(PlayOrderTest, RandomRoundsPlayEveryCheckedRowOnceBeforeAnyRepeats)
{
    // Rows 0, 2 and 3 are checked. With repeat, nine plays make three rounds, and each group of
    // three must hold all three rows whatever the seed.
    for (unsigned seed = 0; seed < 20; ++seed) {
        TPlayRandom random(seed);
        Rows rows("x-xx-");
        const std::vector<int> played = PlayRandomly(rows, true, 9, random);
        ASSERT_EQ(played.size(), 9u);
        for (std::size_t round = 0; round < 3; ++round) {
            const std::set<int> inRound(played.begin() + 3 * round, played.begin() + 3 * round + 3);
            EXPECT_EQ(inRound, (std::set<int>{0, 2, 3})) << "seed " << seed << " round " << round;
        }
        // Without repeat the round ends the play.
        Rows once("x-xx-");
        // This run continues the same generator after the repeat run, so the draws differ from
        // those of a fresh seed.
        const std::vector<int> single = PlayRandomly(once, false, 9, random);
        EXPECT_EQ(std::set<int>(single.begin(), single.end()), (std::set<int>{0, 2, 3}));
        EXPECT_EQ(single.size(), 3u);
    }
}

TEST(PlayOrderTest, RandomChoiceWalksTheQualifyingRowsByTheDrawnNumber)
{
    // n = draw mod count + 1 picks the n-th qualifying row: with a generator whose draws
    // are known, the rows come out in that order.
    Rows rows("xx-x");
    TPlayRandom random(5);
    // A generator with the same seed produces the same first draw. Drawing it here shows what the
    // tested one is about to draw. For example, a draw of 7 gives 7 % 3 = 1, so the second
    // qualifying row, row 1.
    TPlayRandom copy(5);
    const unsigned draw = copy();
    const int expected[] = {0, 1, 3};
    EXPECT_EQ(PickRandomTrack(rows, false, random), expected[draw % 3]);
    // Played rows and unchecked rows never qualify.
    rows.played = {true, true, false, false};
    // Rows 0 and 1 are played and row 2 is unchecked, so row 3 is the only one that qualifies.
    EXPECT_EQ(PickRandomTrack(rows, false, random), 3);
    rows.played[3] = true;
    EXPECT_EQ(PickRandomTrack(rows, false, random), -1);
}

TEST(PlayOrderTest, AutoPlayTakesTheInsertedDrivesRow)
{
    Rows rows("x-xx");
    rows.drives = {"D:", "E:", "E:", "E:"};
    TPlayRandom random(3);
    // Row 0 is on "D:" and row 1 is unchecked, so in list order the first checked row on "E:" is
    // row 2. No row is on "F:".
    EXPECT_EQ(ChooseForAutoPlay(rows, poList, "E:", random), 2);
    EXPECT_EQ(ChooseForAutoPlay(rows, poSingle, "F:", random), -1);
    for (int i = 0; i < 10; ++i) {
        const int row = ChooseForAutoPlay(rows, poRandom, "E:", random);
        EXPECT_TRUE(row == 2 || row == 3) << row;
    }
}

} // namespace
} // namespace vantrel

#include "app/TrackPosition.h"

namespace vantrel {
namespace {

// The arguments are the start, the end, the lower limit and the upper limit, all in frames. The
// end is clamped to at least the start, and the start to at most the end. Both stay within the
// limits, and steps at a limit do nothing. The length works out as end minus start: 4499 − 150 =
// 4349.
TEST(TrackPositionTest, StartAndEndStayWithinTheLimitsAndNeverCross)
{
    // A row from 00:10:00 to 00:40:00 that may move between 00:02:00 and 01:00:00.
    TTrackPosition p(750, 3000, 150, 4500);
    p.SetEnd(600);
    EXPECT_EQ(p.End(), 750) << "an end before the start becomes the start";
    p.SetEnd(3000);
    p.SetStart(TTrackPosition::ParseMsf("99:59:74"));
    EXPECT_EQ(p.Start(), 3000) << "a start past the end becomes the end";
    p.SetStart(0);
    EXPECT_EQ(p.Start(), 150);
    p.StepStart(-1);
    EXPECT_EQ(p.Start(), 150);
    p.SetEnd(4500);
    p.StepEnd(+1);
    EXPECT_EQ(p.End(), 4500);
    p.StepEnd(-1);
    EXPECT_EQ(p.End(), 4499);
    EXPECT_EQ(p.Length(), 4349);
}

TEST(TrackPositionTest, TextsAreReadAtTheirPlacesAndWrittenWithLeadingZeros)
{
    // A colon-separated time reads as minutes × 4500 + seconds × 75 + frames. Seconds are capped
    // at 59 and frames at 74. A lone "0" reads as zero frames.
    EXPECT_EQ(TTrackPosition::ParseMsf("01:02:03"), 4500 + 150 + 3);
    EXPECT_EQ(TTrackPosition::ParseMsf("00:75:99"), 59 * 75 + 74) << "seconds and frames are capped";
    EXPECT_EQ(TTrackPosition::ParseMsf("0"), 0);
    // ParseFrames returns its second argument when the text is not all digits. FramesText pads to
    // seven digits.
    EXPECT_EQ(TTrackPosition::ParseFrames("0001234", 7), 1234);
    EXPECT_EQ(TTrackPosition::ParseFrames("12a", 7), 7) << "not a number keeps the old value";
    EXPECT_EQ(TTrackPosition::FramesText(1234), "0001234");
    EXPECT_EQ(TTrackPosition::MsfText(4500 + 150 + 3), "01:02:03");
}

} // namespace
} // namespace vantrel
