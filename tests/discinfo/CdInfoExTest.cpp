/*
 * Tests the disc-info record helpers. The track getters give empty text for any index outside
 * their list. Clearing the tracks keeps the extra lines, while a full clear empties them and
 * resets the category. The various-artists check matches only whole texts, in ASCII, Shift_JIS and
 * UTF-8. Compilation titles split into artist and title, with " / " taking precedence over " - ".
 */
#include <gtest/gtest.h>

#include "discinfo/CdInfoEx.h"

namespace vantrel {
namespace {

TEST(CdInfoEx, GettersGiveEmptyTextOutsideTheirList)
{
    TCdInfoEx info;
    // A fresh record starts with category -1, while Clear below sets it to 0, so the two states
    // differ.
    EXPECT_EQ(info.CddbCategory, -1);
    info.TrackTitles = {"One", "Two"};
    info.TrackGenres = {"Rock"};
    EXPECT_EQ(info.GetTrackTitle(1), "Two");
    // Index 2 is past the two titles and -1 is negative, and both give empty text. The genre list
    // has one entry, so genre index 1 is outside it as well.
    EXPECT_EQ(info.GetTrackTitle(2), "");
    EXPECT_EQ(info.GetTrackTitle(-1), "");
    EXPECT_EQ(info.GetTrackGenre(1), "");
    info.ExtraLines = {"x=1"};
    info.ClearTracks();
    EXPECT_TRUE(info.TrackTitles.empty());
    EXPECT_EQ(info.ExtraLines.size(), 1u);
    info.Clear();
    EXPECT_TRUE(info.ExtraLines.empty());
    EXPECT_EQ(info.CddbCategory, 0);
}

TEST(CdInfoEx, VariousArtistsIsWholeTextOnly)
{
    const struct {
        const char* artist;
        bool various;
    } cases[] = {
        {"various", true},
        {"VARIOUS ARTISTS", true},
        {"Various Artist", true},
        {"Various Artists ", false},
        {"Various Artists & Friends", false},
        {"\x82\x75\x82\x81\x82\x92\x82\x89\x82\x8F\x82\x95\x82\x93", true}, // full-width, Shift_JIS
        {"\x82\x75\x82\x81\x82\x92\x82\x89\x82\x8F\x82\x95\x82\x93 \x82\x81\x82\x92\x82\x94\x82\x89\x82\x93\x82\x94"
         "\x82\x93",
         true},
        {"\x82\x96\x82\x81\x82\x92\x82\x89\x82\x8F\x82\x95\x82\x93", false}, // full-width lower-case v
        {"\xEF\xBC\xB6\xEF\xBD\x81\xEF\xBD\x92\xEF\xBD\x89\xEF\xBD\x8F\xEF\xBD\x95\xEF\xBD\x93", true}, // UTF-8
        {"", false},
    };
    // A trailing space, added words or empty text all make the check false, so only the exact
    // phrase in any case counts.
    for (const auto& c : cases)
        EXPECT_EQ(IsVariousArtists(c.artist), c.various) << c.artist;
}

TEST(CdInfoEx, CompilationTitlesSplitAtSlashFirst)
{
    const struct {
        const char *text, *artist, *title;
    } cases[] = {
        {"A - B / C", "A - B", "C"}, {"/ Song", "", "Song"},  {" / Song", "", "Song"},
        {"A - B", "A", "B"},         {"Song", "", "Song"},    {"A / B / C", "A", "B / C"},
        {"A/B", "", "A/B"},          {" A  /  B", " A ", " B"},
    };
    for (const auto& c : cases) {
        // The split is at the first " / " with spaces on both sides. For example, "A / B / C"
        // gives "A" and "B / C", while "A/B" is not split at all. In " A  /  B" the extra spaces
        // stay on both halves.
        const TArtistTitle split = SplitCompilationTitle(c.text);
        EXPECT_EQ(split.artist, c.artist) << c.text;
        EXPECT_EQ(split.title, c.title) << c.text;
    }
}

} // namespace
} // namespace vantrel
